/*
 * Runs a virtual X server and, on request, a window manager as child processes, and drives the
 * display through shell commands. Start learns the display number from a pipe and has to succeed
 * before Export or the command helpers have a display to name. Run and Output put the text of
 * _Environment in front of a command; the other helpers go through one of these two and judge the
 * exit status or parse the printed text. Spawned processes and shell commands share the home
 * directory in fHome. Stop ends both processes, and Start and the destructor call it too.
 */
#include "Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

extern char** environ;

namespace {

// True once the window manager on the display takes on a new window: the
// window lands in the root's _NET_CLIENT_LIST. openbox publishes its theme and
// client list before it handles map requests, and a window mapped in that gap
// stays unmanaged and unmapped for good, so the probe maps again until it is
// taken on.
bool window_manager_takes_windows(const std::string& display, int milliseconds)
{
	// xcb_connect returns an object even when it fails, so the error is asked for separately and
	// the failed connection still has to be disconnected.
	xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
	if (xcb_connection_has_error(connection)) {
		xcb_disconnect(connection);
		return false;
	}
	xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
	const char name[] = "_NET_CLIENT_LIST";
	// The 0 (only_if_exists) has the server create the atom if nobody has used the name yet. The
	// length leaves out the terminating NUL.
	xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection,
		xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
	xcb_atom_t clientList = atom != nullptr ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
	free(atom);
	xcb_window_t window = xcb_generate_id(connection);
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);

	bool managed = false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
	while (!managed && std::chrono::steady_clock::now() < deadline) {
		// Mapping a window that is already mapped does nothing, so it is unmapped first to make
		// the next map a new request. In the first round the unmap has no effect.
		xcb_unmap_window(connection, window);
		xcb_map_window(connection, window);
		xcb_flush(connection);
		// One mapping gets 25 looks 20 ms apart, about half a second, before the next try. The
		// deadline is checked only between rounds, so the wait can overrun by about one round.
		for (int i = 0; i < 25 && !managed; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			xcb_get_property_reply_t* list = xcb_get_property_reply(connection,
				xcb_get_property(connection, 0, screen->root, clientList, XCB_ATOM_WINDOW, 0, 4096),
				nullptr);
			if (list != nullptr) {
				const xcb_window_t* ids =
					static_cast<const xcb_window_t*>(xcb_get_property_value(list));
				// The length is in bytes: 12 bytes are three window ids. A property that does not
				// exist gives length 0 and the loop below is skipped.
				int count = xcb_get_property_value_length(list) / int(sizeof(xcb_window_t));
				for (int k = 0; k < count; k++)
					managed = managed || ids[k] == window;
				free(list);
			}
		}
	}
	xcb_destroy_window(connection, window);
	// Waiting for any reply makes sure the server has processed the destroy request before the
	// connection closes; the focus itself is of no interest.
	free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
	xcb_disconnect(connection);
	return managed;
}

// Makes text one literal word for the shell. Nothing is special inside single quotes except the
// quote itself, so that one closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string shell_quote(const std::string& text)
{
	std::string quoted = "'";
	for (char c : text) {
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	return quoted + "'";
}

// Ends a child and reaps it, so that no zombie stays. It gets about two seconds (200 times 10 ms)
// to react to SIGTERM, then SIGKILL, after which the wait may block. The check on pid matters:
// kill with 0 or -1 would signal whole groups of processes, and -1 is the value for "not running"
// here.
void end_process(pid_t pid)
{
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	for (int i = 0; i < 200; i++) {
		int status;
		pid_t result = waitpid(pid, &status, WNOHANG);
		if (result == pid || result < 0)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
}

}  // namespace

XvfbServer::XvfbServer() : fServer(-1), fWindowManager(-1) {}

XvfbServer::~XvfbServer()
{
	// The body runs before the members are destroyed, so the processes have ended while fHome
	// still exists.
	Stop();
}

pid_t XvfbServer::_Spawn(const char* const* argv, int keepFd)
{
	// The child's environment: ours with DISPLAY, the X11 display forced
	// (a Wayland session of the developer's would be chosen first) and a
	// private home.
	std::vector<std::string> variables;
	// The variables set below are left out of the copy, since a name listed twice would leave it
	// to the child which value it sees.
	for (char** entry = environ; *entry != nullptr; entry++) {
		if (strncmp(*entry, "DISPLAY=", 8) == 0 || strncmp(*entry, "HOME=", 5) == 0
			|| strncmp(*entry, "NEWSVANE_DISPLAY=", 17) == 0
			|| strncmp(*entry, "XDG_CONFIG_HOME=", 16) == 0
			|| strncmp(*entry, "XDG_CACHE_HOME=", 15) == 0
			|| strncmp(*entry, "XDG_DATA_HOME=", 14) == 0)
			continue;
		variables.push_back(*entry);
	}
	// Empty while Xvfb itself is started, as Start clears it; openbox is spawned after it has been
	// set.
	if (!fDisplay.empty())
		variables.push_back("DISPLAY=" + fDisplay);
	variables.push_back("NEWSVANE_DISPLAY=x11");
	variables.push_back("HOME=" + fHome.Path());
	variables.push_back("XDG_CONFIG_HOME=" + fHome.File(".config"));
	variables.push_back("XDG_CACHE_HOME=" + fHome.File(".cache"));
	variables.push_back("XDG_DATA_HOME=" + fHome.File(".local/share"));
	// These pointers lead into the strings of variables, which must not change or grow until the
	// spawn is done.
	std::vector<char*> envp;
	for (std::string& variable : variables)
		envp.push_back(variable.data());
	envp.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The copies made by dup2 do not inherit close-on-exec, so the child keeps its standard
	// descriptors but not this extra one.
	int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
	if (devnull >= 0) {
		posix_spawn_file_actions_adddup2(&actions, devnull, 0);
		posix_spawn_file_actions_adddup2(&actions, devnull, 1);
		if (getenv("NEWSVANE_XVFB_VERBOSE") == nullptr)
			posix_spawn_file_actions_adddup2(&actions, devnull, 2);
	}
	(void)keepFd;
	pid_t pid = -1;
	// posix_spawnp looks argv[0] up in PATH and returns an error number instead of setting errno,
	// so 0 is the only success.
	int result =
		posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (devnull >= 0)
		close(devnull);
	return result == 0 ? pid : -1;
}

bool XvfbServer::Start(int options, int width, int height)
{
	// A second Start replaces the running server instead of leaving it behind without an owner.
	Stop();
	int pipeFds[2];
	if (pipe(pipeFds) != 0) {
		fError = "pipe failed";
		return false;
	}
	// The write end must reach Xvfb: it is the only descriptor left open
	// (without close-on-exec) besides the standard ones.
	fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
	// The child inherits the descriptor under the same number, so the number can be passed as
	// text.
	std::string fd = std::to_string(pipeFds[1]);
	std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
	const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
		"-nolisten", "tcp", "-noreset", nullptr};
	fDisplay.clear();
	fServer = _Spawn(argv, pipeFds[1]);
	// With our copy closed, Xvfb holds the write end, and read reports the end of the pipe if Xvfb
	// exits early. Otherwise the loop below would wait out its 30 seconds.
	close(pipeFds[1]);
	if (fServer < 0) {
		close(pipeFds[0]);
		fError = "could not start Xvfb";
		return false;
	}
	std::string number;
	pollfd wait = {pipeFds[0], POLLIN, 0};
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (std::chrono::steady_clock::now() < deadline) {
		// Short waits of 200 ms let the loop look at the deadline; a timeout and an interrupted
		// poll both just try again.
		if (poll(&wait, 1, 200) <= 0)
			continue;
		char buffer[32];
		ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
		if (count <= 0)
			break;
		// The number may arrive in pieces, and the newline tells that it is complete: "12\n" ends
		// up as ":12".
		number.append(buffer, size_t(count));
		if (number.find('\n') != std::string::npos)
			break;
	}
	close(pipeFds[0]);
	while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
		number.pop_back();
	if (number.empty()) {
		fError = "Xvfb reported no display";
		Stop();
		return false;
	}
	fDisplay = ":" + number;

	if ((options & kWithWindowManager) != 0) {
		const char* wm[] = {"openbox", "--sm-disable", nullptr};
		fWindowManager = _Spawn(wm, -1);
		// openbox announces itself early in its start-up and only manages new
		// windows late in it, some time after it has published its theme.
		if (fWindowManager < 0
			|| !WaitForOutput("xprop -root _NET_SUPPORTING_WM_CHECK", "window id", 20000)
			|| !WaitForOutput("xprop -root _NET_CLIENT_LIST_STACKING _OB_THEME",
				"_OB_THEME(UTF8_STRING) =", 20000)
			|| !window_manager_takes_windows(fDisplay, 20000)) {
			// Stop leaves fError alone, so the message is still there for the caller.
			fError = "openbox did not start";
			Stop();
			return false;
		}
	}
	return true;
}

void XvfbServer::Stop()
{
	// The window manager goes first, while the server it is connected to still runs. Resetting
	// each pid makes a repeated Stop harmless: a reaped pid may by then belong to another process.
	end_process(fWindowManager);
	fWindowManager = -1;
	end_process(fServer);
	fServer = -1;
}

void XvfbServer::Export() const
{
	setenv("DISPLAY", fDisplay.c_str(), 1);
	// The kit in this process, and the programs it starts, open this server
	// whatever Wayland session the test runs in.
	setenv("NEWSVANE_DISPLAY", "x11", 1);
}

std::string XvfbServer::_Environment() const
{
	// Assignments in front of a command hold for that command only. The trailing space lets the
	// caller append it directly.
	return "DISPLAY=" + shell_quote(fDisplay)
		   + " NEWSVANE_DISPLAY=x11 HOME=" + shell_quote(fHome.Path())
		   + " XDG_CONFIG_HOME=" + shell_quote(fHome.File(".config")) + " ";
}

int XvfbServer::Run(const std::string& command) const
{
	// The inner sh gets the whole command as one word, so the assignments reach every part of it;
	// put straight before "a && b" they would apply to a alone.
	std::string line = _Environment() + "sh -c " + shell_quote(command) + " >/dev/null 2>&1";
	int status = system(line.c_str());
	// A command ended by a signal has no exit status and counts as -1 too. A program the shell
	// cannot find gives 127.
	if (status == -1 || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

bool XvfbServer::CloseWindow(const std::string& title, int timeoutMs) const
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	// With -F wmctrl compares the full title and case. It fails while no managed window matches,
	// which is what the loop retries on.
	std::string command = "wmctrl -F -c " + shell_quote(title);
	while (Run(command) != 0) {
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return true;
}

std::string XvfbServer::Output(const std::string& command, int* status) const
{
	std::string line = _Environment() + "sh -c " + shell_quote(command) + " 2>/dev/null";
	FILE* pipe = popen(line.c_str(), "r");
	if (pipe == nullptr) {
		if (status != nullptr)
			*status = -1;
		return "";
	}
	std::string output;
	char buffer[4096];
	size_t count;
	// Reads to the end before pclose, so a command with much output does not block on a full pipe.
	while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, count);
	int result = pclose(pipe);
	if (status != nullptr)
		*status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
	return output;
}

bool XvfbServer::WaitForOutput(const std::string& command, const std::string& needle, int timeoutMs,
	std::string* last) const
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	std::string output;
	for (;;) {
		// The command runs at least once, even with a timeout of 0, and a run in progress is not
		// cut short by the deadline.
		output = Output(command);
		if (output.find(needle) != std::string::npos) {
			if (last != nullptr)
				*last = output;
			return true;
		}
		if (std::chrono::steady_clock::now() >= deadline)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	if (last != nullptr)
		*last = output;
	return false;
}

int XvfbServer::Xdotool(const std::string& arguments) const
{
	return Run("xdotool " + arguments);
}

bool XvfbServer::Screenshot(const std::string& path) const
{
	return Run("import -window root " + shell_quote(path)) == 0;
}

std::vector<std::string> XvfbServer::VisibleWindows(const std::string& title) const
{
	// xdotool takes the name as a regular expression that may match anywhere in a title; the
	// anchors make it cover the whole title.
	std::string ids =
		Output("xdotool search --onlyvisible --name " + shell_quote("^" + title + "$"));
	std::vector<std::string> windows;
	// Each id ends with a newline: "12\n34\n" gives "12" and "34", and empty output gives an empty
	// list.
	for (size_t start = 0, end; (end = ids.find('\n', start)) != std::string::npos;
		 start = end + 1) {
		windows.push_back(ids.substr(start, end - start));
	}
	return windows;
}

WindowGeometry XvfbServer::Geometry(const std::string& window) const
{
	std::string info = Output("xwininfo -id " + shell_quote(window));
	// Finds the first place with the label and reads the number after it; atoi skips the blanks,
	// so "Width: 640" gives 640. A label that is not there gives -1.
	auto field = [&](const char* name) {
		size_t at = info.find(name);
		return at == std::string::npos ? -1 : atoi(info.c_str() + at + strlen(name));
	};
	WindowGeometry geometry;
	geometry.x = field("Absolute upper-left X:");
	geometry.y = field("Absolute upper-left Y:");
	geometry.width = field("Width:");
	geometry.height = field("Height:");
	return geometry;
}

std::string XvfbServer::ScreenPixel(int x, int y) const
{
	std::string text = Output(
		"import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " txt:-");
	// "0,0: (7710,35980,15420) ..." with 16-bit channels.
	size_t open = text.find("0,0: (");
	int red, green, blue;
	if (open == std::string::npos
		|| sscanf(text.c_str() + open, "0,0: (%d,%d,%d)", &red, &green, &blue) != 3)
		return text;
	char hex[8];
	// 65535 / 257 is 255, so dividing by 257 maps 16 bits exactly onto 8: 7710, 35980, 15420
	// become 30, 140, 60, printed as "#1E8C3C". Seven characters and the NUL fill the buffer.
	snprintf(hex, sizeof(hex), "#%02X%02X%02X", red / 257, green / 257, blue / 257);
	return hex;
}

/*
 * Runs headless sway or weston as a child process for a test and talks to it through shell tools.
 * Start writes the setup into a temporary directory, launches the process and polls until a client
 * can connect. Run, Output and Swaymsg then build command lines from the runtime directory and the
 * socket name, and the screenshots and window queries are built on those three. When the test is
 * root, sway and swaymsg are wrapped in setpriv with the ids that _FindUser stored. The output
 * geometry is computed from the options, not asked of the compositor, so Start has to come first.
 */
#include "WaylandCompositor.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <wayland-client.h>

#include "OS.h"

namespace {

// Goes unquoted into the useradd command line, so it must stay free of characters the shell treats
// specially.
const char kTestUser[] = "newsvane-test";

// The socket answers: a client connects and its first round trip returns.
bool socket_answers(const std::string& runtime, const std::string& socket)
{
	std::string path = runtime + "/" + socket;
	wl_display* display = wl_display_connect(path.c_str());
	if (display == nullptr)
		return false;
	// A connection alone proves little; a completed round trip shows that the compositor is
	// handling requests.
	bool answered = wl_display_roundtrip(display) >= 0;
	wl_display_disconnect(display);
	return answered;
}

// The first "wayland-*" socket in the directory.
std::string find_socket(const std::string& directory)
{
	std::string found;
	DIR* dir = opendir(directory.c_str());
	if (dir == nullptr)
		return found;
	while (dirent* entry = readdir(dir)) {
		std::string name = entry->d_name;
		// The lock file beside a socket shares its prefix: wayland-1 is taken, wayland-1.lock is
		// passed over.
		if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
			found = name;
			break;
		}
	}
	closedir(dir);
	return found;
}

// Makes the text one word for the shell. An inner quote closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
	std::string result = "'";
	for (char c : text) {
		if (c == '\'')
			result += "'\\''";
		else
			result += c;
	}
	return result + "'";
}

// The four numbers of a rectangle in sway's JSON ("x": 1, "y": 2, ...)
// that starts at the text's position.
bool read_rect(const std::string& json, size_t at, int values[4])
{
	const char* names[] = {"\"x\": ", "\"y\": ", "\"width\": ", "\"height\": "};
	for (int i = 0; i < 4; i++) {
		size_t found = json.find(names[i], at);
		if (found == std::string::npos)
			return false;
		values[i] = atoi(json.c_str() + found + strlen(names[i]));
		// The next key is searched from here on, so the four have to stand in the order x, y,
		// width, height.
		at = found;
	}
	return true;
}

// A P6 PPM: "P6", width, height, 255, then the pixels.
bool read_ppm(const std::string& bytes, WaylandPixels* pixels)
{
	std::istringstream in(bytes);
	std::string magic;
	int width = 0, height = 0, maximum = 0;
	in >> magic >> width >> height >> maximum;
	if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255)
		return false;
	// Exactly one whitespace byte ends the header. Pixel bytes can look like whitespace too, so no
	// more may be skipped. With "P6", "2 1" and "255" on lines of their own the header takes 11
	// bytes and the pixels 2 * 1 * 3 = 6, so 17 bytes are needed.
	in.get();
	size_t size = size_t(width) * height * 3;
	size_t offset = size_t(in.tellg());
	if (bytes.size() < offset + size)
		return false;
	pixels->width = width;
	pixels->height = height;
	pixels->rgb.assign(bytes.begin() + long(offset), bytes.begin() + long(offset + size));
	return true;
}

}  // namespace

void WaylandPixels::At(int x, int y, int* r, int* g, int* b) const
{
	// Three bytes a pixel, row by row: in a picture 1280 wide, (2, 1) begins at (1280 + 2) * 3 =
	// 3846. Nothing is checked against the size here, so the caller must keep x and y inside the
	// picture.
	size_t offset = (size_t(y) * width + x) * 3;
	*r = rgb[offset];
	*g = rgb[offset + 1];
	*b = rgb[offset + 2];
}

int WaylandPixels::CountLit(int left, int top, int right, int bottom) const
{
	int lit = 0;
	// Both edges count, hence <=. The rectangle is cut to the picture first, which keeps At in
	// range; one that lies wholly outside gives 0.
	for (int y = std::max(0, top); y <= std::min(height - 1, bottom); y++) {
		for (int x = std::max(0, left); x <= std::min(width - 1, right); x++) {
			int r, g, b;
			At(x, y, &r, &g, &b);
			lit += (r | g | b) != 0;
		}
	}
	return lit;
}

WaylandCompositor::WaylandCompositor() = default;

WaylandCompositor::~WaylandCompositor()
{
	Stop();
}

std::string WaylandCompositor::Missing(Kind kind)
{
	if (kind == kSway)
		return MissingTool({"sway", "swaymsg", "grim", "wtype", "wl-copy", "wl-paste", "setpriv"});
	return MissingTool({"weston", "weston-screenshooter", "convert"});
}

bool WaylandCompositor::_FindUser()
{
	// sway will not run as root: it and the programs it shows run as a
	// user of their own.
	if (geteuid() != 0)
		return true;
	passwd* entry = getpwnam(kTestUser);
	if (entry == nullptr) {
		std::string command = std::string("useradd --system --no-create-home --shell "
										  "/usr/sbin/nologin ")
							  + kTestUser + " >/dev/null 2>&1";
		// The second lookup confirms that the user exists now and fills entry for the ids below.
		if (system(command.c_str()) != 0 || (entry = getpwnam(kTestUser)) == nullptr) {
			fError = std::string("cannot make the user ") + kTestUser;
			return false;
		}
	}
	fUid = entry->pw_uid;
	fGid = entry->pw_gid;
	fAsOtherUser = true;
	return true;
}

bool WaylandCompositor::Start(Kind kind, const Options& options)
{
	fKind = kind;
	// Stored before the configuration is written, because OutputLeft and _OutputScale read it
	// there.
	fOptions = options;
	fRuntime = fDirectory.File("runtime");
	mkdir(fRuntime.c_str(), 0700);
	// The directory holds what the compositor reads; the runtime directory
	// must be its user's alone.
	chmod(fDirectory.Path().c_str(), 0755);
	std::string log = fDirectory.File("compositor.log");
	if (kind == kSway) {
		if (!_FindUser())
			return false;
		// Has to happen before sway starts: with mode 0700 the other user could not create a
		// socket in a directory that root still owns.
		if (fAsOtherUser && chown(fRuntime.c_str(), fUid, fGid) != 0) {
			fError = "cannot hand the runtime directory over";
			return false;
		}
		std::string config = fDirectory.File("sway.conf");
		std::string outputs;
		for (int i = 0; i < options.outputs; i++) {
			// The HEADLESS names count from 1, and each output begins where the ones before it end
			// in scaled units: of two outputs 1280 wide at scale 2, the second is placed at 640.
			outputs += "output HEADLESS-" + std::to_string(i + 1) + " resolution "
					   + std::to_string(options.width) + "x" + std::to_string(options.height)
					   + " position " + std::to_string(OutputLeft(i)) + " 0 scale "
					   + _OutputScale(i) + "\n";
		}
		WriteFile(config, outputs
							  + "for_window [app_id=\"org.newsvane.Newsvane\"] floating enable\n"
								"focus_follows_mouse no\n"
								"focus_on_window_activation focus\n");
		chmod(config.c_str(), 0644);
		fCompositor = std::make_unique<ChildProcess>(AsUser({"sway", "-c", config}),
			std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", fRuntime}, {"HOME", fRuntime},
				{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"},
				{"WLR_LIBINPUT_NO_DEVICES", "1"},
				{"WLR_HEADLESS_OUTPUTS", std::to_string(options.outputs)}, {"WAYLAND_DISPLAY", ""},
				{"DISPLAY", ""}, {"SWAYSOCK", fRuntime + "/sway-ipc.sock"}},
			log);
	} else {
		fCompositor =
			std::make_unique<ChildProcess>(std::vector<std::string>{"weston",
											   "--backend=headless-backend.so",
											   "--socket=wayland-test",
											   "--width=" + std::to_string(options.width),
											   "--height=" + std::to_string(options.height),
											   "--use-pixman", "--idle-time=0", "--debug"},
				std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", fRuntime},
					{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}},
				log);
	}
	if (fCompositor->Pid() <= 0) {
		fError = "cannot start the compositor";
		return false;
	}
	if (!_WaitForSocket()) {
		fError = "the compositor did not start: "
				 + (FileExists(log) ? ReadFile(log) : std::string("(no log)"));
		Stop();
		return false;
	}
	return true;
}

bool WaylandCompositor::_WaitForSocket()
{
	// In microseconds: the wait lasts up to 20 seconds with a look every 50 ms, and ends early
	// when the compositor exits.
	bigtime_t deadline = system_time() + 20000000;
	while (system_time() < deadline && fCompositor->Running()) {
		std::string socket = find_socket(fRuntime);
		if (!socket.empty() && socket_answers(fRuntime, socket)) {
			// Set even while sway's IPC is not ready yet; the next round searches again and
			// overwrites it.
			fSocket = socket;
			// sway answers IPC once its configuration is read.
			if (fKind != kSway || Swaymsg("-t get_outputs").find("HEADLESS") != std::string::npos)
				return true;
		}
		snooze(50000);
	}
	return false;
}

std::string WaylandCompositor::Log() const
{
	std::string log = fDirectory.File("compositor.log");
	return FileExists(log) ? ReadFile(log) : "";
}

void WaylandCompositor::Stop()
{
	// Stop may run twice, as after a failed Start and then in the destructor: resetting an empty
	// pointer does nothing.
	fCompositor.reset();
	fSocket.clear();
}

std::string WaylandCompositor::_OutputScale(int index) const
{
	// An output beyond the end of scales falls back to the common scale.
	return size_t(index) < fOptions.scales.size() ? fOptions.scales[index] : fOptions.scale;
}

int WaylandCompositor::OutputWidth(int index) const
{
	// Rounded to the nearest unit: 1280 pixels at scale 1.5 are 853.33, so 853. std::stod throws
	// when the scale's text does not begin with a number.
	return int(std::lround(fOptions.width / std::stod(_OutputScale(index))));
}

int WaylandCompositor::OutputLeft(int index) const
{
	int left = 0;
	// Adds the rounded widths, so the outputs meet without gaps. An index equal to the number of
	// outputs is valid too and gives the total, which LogicalWidth relies on.
	for (int i = 0; i < index; i++)
		left += OutputWidth(i);
	return left;
}

int WaylandCompositor::LogicalWidth() const
{
	return OutputLeft(fOptions.outputs);
}

int WaylandCompositor::LogicalHeight() const
{
	// The outputs stand side by side with their tops at 0, so the tallest decides: 800 pixels at
	// scales 1 and 2 give 800 and 400, hence 800.
	int height = 0;
	for (int i = 0; i < fOptions.outputs; i++) {
		height = std::max(height, int(std::lround(fOptions.height / std::stod(_OutputScale(i)))));
	}
	return height;
}

void WaylandCompositor::GiveToUser(const std::string& path) const
{
	if (!fAsOtherUser)
		return;
	std::string command =
		"chown -R " + std::to_string(fUid) + ":" + std::to_string(fGid) + " " + quoted(path);
	// A failure only prints a message; the caller gets no result to check.
	if (system(command.c_str()) != 0)
		fprintf(stderr, "WaylandCompositor: cannot hand %s over\n", path.c_str());
}

std::vector<std::string> WaylandCompositor::AsUser(const std::vector<std::string>& command) const
{
	if (!fAsOtherUser)
		return command;
	// Changing the uid and gid alone would leave root's supplementary groups in place, so they are
	// cleared as well. The "--" ends setpriv's options, so those of the command pass through
	// untouched.
	std::vector<std::string> wrapped = {"setpriv", "--reuid=" + std::to_string(fUid),
		"--regid=" + std::to_string(fGid), "--clear-groups", "--"};
	wrapped.insert(wrapped.end(), command.begin(), command.end());
	return wrapped;
}

std::map<std::string, std::string> WaylandCompositor::Environment() const
{
	return {{"XDG_RUNTIME_DIR", fRuntime}, {"WAYLAND_DISPLAY", fSocket}, {"DISPLAY", ""}};
}

std::string WaylandCompositor::_ShellEnvironment() const
{
	// The space at the end lets callers append their command directly.
	return "XDG_RUNTIME_DIR=" + quoted(fRuntime) + " WAYLAND_DISPLAY=" + quoted(fSocket)
		   + " DISPLAY= ";
}

int WaylandCompositor::Run(const std::string& command) const
{
	// Two shells are involved: the one that system starts splits this line, and the quoting hands
	// the command whole to the inner sh, where its pipes and redirections take effect.
	std::string line = "env " + _ShellEnvironment() + "sh -c " + quoted(command);
	int status = system(line.c_str());
	// A command ended by a signal has no exit status and gives -1, which a comparison with 0
	// treats as a failure.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WaylandCompositor::Output(const std::string& command) const
{
	std::string line = "env " + _ShellEnvironment() + "sh -c " + quoted(command);
	FILE* pipe = popen(line.c_str(), "r");
	if (pipe == nullptr)
		return "";
	std::string output;
	char buffer[4096];
	size_t count;
	while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, count);
	// The exit status is dropped, so a command that failed and one that printed nothing can look
	// alike; callers judge by the text.
	pclose(pipe);
	return output;
}

std::string WaylandCompositor::Swaymsg(const std::string& arguments) const
{
	std::string user = fAsOtherUser ? "setpriv --reuid=" + std::to_string(fUid) + " --regid="
										  + std::to_string(fGid) + " --clear-groups -- "
									: "";
	// The arguments are not quoted, so several words reach swaymsg separately, and a caller must
	// quote what the shell should leave alone.
	return Output(user + "swaymsg -s " + quoted(fRuntime + "/sway-ipc.sock") + " " + arguments
				  + " 2>/dev/null");
}

bool WaylandCompositor::Screenshot(const std::string& path) const
{
	if (fKind == kSway)
		return Run("grim " + quoted(path) + " 2>/dev/null") == 0;
	// weston's screenshooter writes into the directory it runs in.
	std::string directory = fDirectory.File("shots");
	// The shot is found by listing the directory, so earlier ones must be gone or an old picture
	// could be picked.
	RemoveTree(directory);
	mkdir(directory.c_str(), 0755);
	if (Run("cd " + quoted(directory) + " && weston-screenshooter >/dev/null 2>&1") != 0)
		return false;
	std::string shot = Output("ls " + quoted(directory) + " | head -n 1");
	// ls ends the name with a newline, which would otherwise become part of the quoted path.
	while (!shot.empty() && (shot.back() == '\n'))
		shot.pop_back();
	return !shot.empty() && Run("mv " + quoted(directory + "/" + shot) + " " + quoted(path)) == 0;
}

bool WaylandCompositor::Capture(WaylandPixels* pixels) const
{
	std::string ppm = fDirectory.File("capture.ppm");
	bool taken;
	if (fKind == kSway)
		taken = Run("grim -t ppm " + quoted(ppm) + " 2>/dev/null") == 0;
	else {
		// weston's picture takes a detour through a PNG, which convert turns into the format
		// read_ppm accepts.
		std::string png = fDirectory.File("capture.png");
		taken = Screenshot(png) && Run("convert " + quoted(png) + " " + quoted(ppm)) == 0;
	}
	return taken && FileExists(ppm) && read_ppm(ReadFile(ppm), pixels);
}

bool WaylandCompositor::WindowFrame(const std::string& title, int* x, int* y, int* width,
	int* height) const
{
	// A node's rectangles come before its name: "rect" (with the border
	// and title bar), then "window_rect" (the content, counted from it).
	std::string tree = Swaymsg("-t get_tree");
	// The quotes are part of the search, so the title News does not find a window named Newsvane.
	size_t name = tree.find("\"name\": \"" + title + "\"");
	if (name == std::string::npos)
		return false;
	size_t rect = tree.rfind("\"rect\": {", name);
	size_t content = tree.rfind("\"window_rect\": {", name);
	int outer[4], inner[4];
	// Both were searched backwards from the name, so they are the nearest before it; a window_rect
	// ahead of rect would belong to another node. With rect at 100, 50 and window_rect at 2, 20
	// the content begins at 102, 70.
	if (rect == std::string::npos || content == std::string::npos || content < rect
		|| !read_rect(tree, rect, outer) || !read_rect(tree, content, inner)) {
		return false;
	}
	*x = outer[0] + inner[0];
	*y = outer[1] + inner[1];
	*width = inner[2];
	*height = inner[3];
	// A window without area counts as not shown, though the results have been written by then.
	return *width > 0 && *height > 0;
}

bool WaylandCompositor::WindowFocused(const std::string& title) const
{
	// A node tells whether it has the focus before its name.
	std::string tree = Swaymsg("-t get_tree");
	size_t name = tree.find("\"name\": \"" + title + "\"");
	if (name == std::string::npos)
		return false;
	size_t focused = tree.rfind("\"focused\": ", name);
	// The key with its quotes, colon and space is 11 characters long, so the comparison starts at
	// the value.
	return focused != std::string::npos && tree.compare(focused + 11, 4, "true") == 0;
}

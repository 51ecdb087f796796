// The program as a desktop citizen on a real X server (ProgramXvfbFixture.h):
// a frame saved with another monitor layout, the quit signals of a session's
// end, a second start, and an install the user cannot write.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "OS.h"

#include "ProgramXvfbFixture.h"

namespace {

class DesktopXvfbTest : public ProgramXvfbFixture {
protected:
	// Stores the frame the next start opens at.
	void StoreFrame(BRect frame)
	{
		std::unique_ptr<NewsvaneSettings> settings(ReadSettingsFile(BPath(SettingsPath().c_str()),
			BPath(appDir.Path().c_str()), "2001-03-10"));
		ASSERT_TRUE(settings != nullptr);
		settings->WindowRect = frame;
		ASSERT_TRUE(WriteSettingsFile(BPath(SettingsPath().c_str()), settings.get()));
	}

	// Starts the program, returns where its ticker opened, and closes it.
	WindowGeometry OpenedAt(const std::string& log)
	{
		StartProgram(log);
		std::string window = WaitForTicker();
		EXPECT_FALSE(window.empty()) << Output(log);
		WindowGeometry geometry = GeometryOf(window);
		EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
		EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
		return geometry;
	}

	// Installs the build into prefix as a component of its own, so that the
	// build's install_manifest.txt (a real install's) stays as it is; the
	// manifest of this install, or empty.
	std::string Install(const std::string& prefix)
	{
		std::string manifest =
			std::string(NEWSVANE_BINARY_DIR) + "/install_manifest_Unspecified.txt";
		RemoveTree(manifest);
		std::string command = "cmake --install '" + std::string(NEWSVANE_BINARY_DIR)
							  + "' --component Unspecified --prefix '" + prefix + "' >/dev/null";
		return system(command.c_str()) == 0 && FileExists(manifest) ? manifest : "";
	}

	// Every installed file is in the manifest, what the desktop looks for is
	// there, and the validators (where they are installed) agree.
	void CheckInstalled(const std::string& prefix, const std::string& manifest);

	// Starts the program for the first time, takes "Apply" in the Options
	// window (which fetches), waits until the file done appears, and closes.
	void FetchOnFirstStart(const std::string& path, const std::string& log,
		const std::string& done);

	std::string ActiveWindow()
	{
		std::string line = X("xprop -root -notype _NET_ACTIVE_WINDOW");
		size_t hash = line.find("# ");
		return hash == std::string::npos
				   ? ""
				   : line.substr(hash + 2, line.find_first_of(",\n", hash) - hash - 2);
	}
};

bool SameWindow(const std::string& hex, const std::string& decimal)
{
	return !hex.empty() && !decimal.empty()
		   && std::stoul(hex, nullptr, 16) == std::stoul(decimal, nullptr, 10);
}

}  // namespace

// A frame saved with two monitors side by side opened across both of them:
// it now opens wholly on the one it overlaps most, at its size.
TEST_F(DesktopXvfbTest, AStoredFrameOpensWhollyOnOneMonitor)
{
	if (!MissingTool({"xrandr"}).empty())
		GTEST_SKIP() << "xrandr missing";
	// The 1280 x 800 screen shown on two monitors of 640 x 800.
	ASSERT_EQ(xserver.Run("xrandr --setmonitor left 640/170x800/210+0+0 screen >/dev/null"), 0);
	ASSERT_EQ(xserver.Run("xrandr --setmonitor right 640/170x800/210+640+0 none >/dev/null"), 0);

	struct Case {
		const char* what;
		BRect stored;
		int x, y;
	} cases[] = {
		{"across both, mostly on the right", BRect(500, 150, 889, 299), 640, 150},
		{"across both, mostly on the left", BRect(400, 150, 789, 299), 250, 150},
		{"below and right of the screen", BRect(3000, 2000, 3389, 2149), 890, 650},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		StoreFrame(c.stored);
		WindowGeometry geometry = OpenedAt(home.File(std::string(c.what) + ".log"));
		EXPECT_EQ(geometry.x, c.x);
		EXPECT_EQ(geometry.y, c.y);
		EXPECT_EQ(geometry.width, 390) << "moved, not resized";
		EXPECT_EQ(geometry.height, 150);
	}
}

// Ended by the session (SIGTERM) the program lost the frame it was moved to.
TEST_F(DesktopXvfbTest, ASignalDuringARunSavesTheSettings)
{
	for (int signal : {SIGTERM, SIGHUP}) {
		SCOPED_TRACE(strsignal(signal));
		const std::string log = home.File(std::string("signal-") + std::to_string(signal) + ".log");
		StartProgram(log);
		std::string window = WaitForTicker();
		ASSERT_FALSE(window.empty()) << Output(log);
		X("xdotool windowmove " + window + " 333 222");
		WindowGeometry moved;
		for (int i = 0; i < 100 && moved.x != 333; i++) {
			snooze(50000);
			moved = GeometryOf(window);
		}
		ASSERT_EQ(moved.x, 333);

		ASSERT_EQ(kill(program->Pid(), signal), 0);
		EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
		EXPECT_NE(Output(log).find("app: quit requested\n"), std::string::npos) << Output(log);
		BRect stored = StoredFrame();
		EXPECT_EQ(stored.left, moved.x);
		EXPECT_EQ(stored.top, moved.y);
	}
}

// A second start ran beside the first on the same services directory.
TEST_F(DesktopXvfbTest, ASecondStartRaisesTheFirstAndEnds)
{
	const std::string log = home.File("first.log");
	StartProgram(log);
	std::string window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(log);
	std::unique_ptr<ChildProcess> first = std::move(program);
	// Another window takes the focus from it.
	X("xdotool windowminimize --sync " + window);
	ASSERT_FALSE(SameWindow(ActiveWindow(), window));

	const std::string secondLog = home.File("second.log");
	StartProgram(secondLog);
	EXPECT_EQ(program->Wait(20 * kSecond), 0) << Output(secondLog);
	EXPECT_NE(Output(secondLog).find("Newsvane is already running with the services directory "
									 + appDir.File("Services") + "\n"),
		std::string::npos)
		<< Output(secondLog);
	EXPECT_EQ(Output(secondLog).find("First start"), std::string::npos) << "it started nothing";

	bool raised = false;
	for (int i = 0; i < 200 && !raised; i++) {
		raised = SameWindow(ActiveWindow(), window) && !xserver.VisibleWindows("Newsvane").empty();
		if (!raised)
			snooze(50000);
	}
	EXPECT_TRUE(raised) << "active " << ActiveWindow() << ", ticker " << window;
	EXPECT_TRUE(first->Running());

	program = std::move(first);
	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}

namespace {

// The files and links below root, as paths.
std::set<std::string> InstalledFiles(const std::string& root)
{
	std::set<std::string> files;
	FILE* find = popen(("find '" + root + "' ! -type d").c_str(), "r");
	if (find == nullptr)
		return files;
	char line[4096];
	while (fgets(line, sizeof(line), find) != nullptr) {
		std::string path = line;
		if (!path.empty() && path.back() == '\n')
			path.pop_back();
		files.insert(path);
	}
	pclose(find);
	return files;
}

std::set<std::string> Lines(const std::string& text)
{
	std::set<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		if (end > start)
			lines.insert(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

// Every entry below root with its kind, size and modification time.
std::string Listing(const std::string& root)
{
	std::string command = "cd '" + root + "' && find . -printf '%y %s %T@ %m %p\\n' | sort";
	FILE* find = popen(command.c_str(), "r");
	std::string listing;
	char buffer[4096];
	size_t got;
	while (find != nullptr && (got = fread(buffer, 1, sizeof(buffer), find)) > 0)
		listing.append(buffer, got);
	if (find != nullptr)
		pclose(find);
	return listing;
}

}  // namespace

void DesktopXvfbTest::CheckInstalled(const std::string& prefix, const std::string& manifest)
{
	EXPECT_EQ(InstalledFiles(prefix), Lines(ReadFile(manifest)));
	for (const char* file :
		{"bin/newsvane", "lib/newsvane/newsvane", "lib/newsvane/Services/rss.pl",
			"share/applications/newsvane.desktop", "share/icons/hicolor/scalable/apps/newsvane.svg",
			"share/icons/hicolor/48x48/apps/newsvane.png",
			"share/metainfo/org.newsvane.Newsvane.metainfo.xml", "share/man/man1/newsvane.1"})
		EXPECT_TRUE(FileExists(prefix + "/" + file)) << file;
	std::string entry = prefix + "/share/applications/newsvane.desktop";
	EXPECT_NE(ReadFile(entry).find("\nIcon=newsvane\n"), std::string::npos);
	if (MissingTool({"desktop-file-validate"}).empty()) {
		EXPECT_EQ(xserver.Run("desktop-file-validate '" + entry + "' >&2"), 0);
	}
	std::string metainfo = prefix + "/share/metainfo/org.newsvane.Newsvane.metainfo.xml";
	if (MissingTool({"appstreamcli"}).empty()) {
		EXPECT_EQ(xserver.Run("appstreamcli validate --no-net '" + metainfo + "' >&2"), 0);
	}
}

void DesktopXvfbTest::FetchOnFirstStart(const std::string& path, const std::string& log,
	const std::string& done)
{
	RemoveTree(SettingsPath());
	StartProgram(log, path);
	std::string ticker = WaitForTicker();
	ASSERT_FALSE(ticker.empty()) << Output(log);
	// The window's icon, at each of its sizes.
	std::string icon = X("xprop -id " + ticker + " _NET_WM_ICON");
	EXPECT_NE(icon.find("Icon (16 x 16)"), std::string::npos) << icon.substr(0, 200);
	EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);

	std::string options;
	WaitForWindow(
		"Options", [](const WindowGeometry& g) { return g.height > 100; }, &options);
	ASSERT_FALSE(options.empty()) << Output(log);
	X("xdotool windowactivate --sync " + options + " mousemove --window " + options
		+ " 20 20 key Return");
	EXPECT_TRUE(newsServer.WaitForRequests(1, 20000)) << Output(log);
	for (int i = 0; i < 400 && !FileExists(done); i++)
		snooze(50000);
	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	// Standard output reaches the log in full once the program has ended.
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}

// Installed where the user cannot write, every download failed: the program
// wrote its downloads and working files into the installed folder. Installed
// files were missing from the manifest, so nothing could remove them again.
TEST_F(DesktopXvfbTest, AReadOnlyInstallRunsFetchesAndWritesNothingUnderItsPrefix)
{
	TempDir prefix;
	std::string manifest = Install(prefix.Path());
	ASSERT_FALSE(manifest.empty());
	CheckInstalled(prefix.Path(), manifest);

	// As a distribution ships it, with a service of its own (on this
	// machine), then made read-only.
	std::string shipped = prefix.File("lib/newsvane/Services");
	ASSERT_EQ(xserver.Run("rm -f '" + shipped + "'/*.service"), 0);
	WriteFile(shipped + "/Local.service",
		"Local News\n" + newsServer.Url("/news") + "\nlocal.pl\n");
	WriteFile(shipped + "/local.pl", "while (<STDIN>) { print if /~/; }\n");
	ASSERT_EQ(xserver.Run("chmod -R a-w '" + prefix.Path() + "'"), 0);
	std::string before = Listing(prefix.Path());

	const std::string log = home.File("installed.log");
	std::string services = home.File("data/newsvane/Services");
	FetchOnFirstStart(prefix.File("bin/newsvane"), log, services + "/foo.out");
	EXPECT_NE(Output(log).find("Adding service Local News"), std::string::npos) << Output(log);
	ASSERT_TRUE(FileExists(services + "/headlines.txt")) << Output(log);
	EXPECT_NE(ReadFile(services + "/headlines.txt").find("HEADLINE NUMBER 7 ABOUT THE DAY"),
		std::string::npos);
	EXPECT_TRUE(FileExists(services + "/Local News-down.html"));
	EXPECT_EQ(Output(log).find("could not save"), std::string::npos) << Output(log);
	EXPECT_EQ(Listing(prefix.Path()), before) << "the program wrote under its prefix";

	// The uninstall removes exactly what was installed.
	ASSERT_EQ(xserver.Run("chmod -R u+w '" + prefix.Path() + "'"), 0);
	ASSERT_EQ(xserver.Run("rm -f '" + shipped + "/Local.service' '" + shipped + "/local.pl'"), 0);
	std::string command = "'" + std::string(NEWSVANE_SOURCE_DIR) + "/scripts/uninstall' '"
						  + manifest + "' >/dev/null";
	EXPECT_EQ(system(command.c_str()), 0);
	EXPECT_TRUE(InstalledFiles(prefix.Path()).empty());
	EXPECT_FALSE(FileExists(prefix.File("lib/newsvane")));
	EXPECT_TRUE(FileExists(services + "/headlines.txt")) << "the user's own copy stays";
	RemoveTree(manifest);
}

#pragma once

// The program itself on a real X server, for the tests that start it:
// build/newsvane copied into a temporary application directory with its own
// "headlines.txt" and one service on a local HTTP server (nothing reaches the
// network), started from a temporary home, driven with xdotool under openbox.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OS.h"
#include "Path.h"

#include "ChildProcess.h"
#include "settings/NewsvaneSettings.h"
#include "settings/SettingsFile.h"
#include "StandInBrowser.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "Xvfb.h"

inline const bigtime_t kSecond = 1000000;

// The build's artifacts/, made if need be: where the pictures the tests take
// are kept to be looked at.
inline std::string ArtifactsDirectory()
{
	std::string artifacts = std::string(NEWSVANE_BINARY_DIR) + "/artifacts";
	mkdir(artifacts.c_str(), 0755);
	return artifacts;
}

// build/newsvane copied into appDir with these lines as its "headlines.txt",
// and one service, on this machine, whose converter passes the same
// headlines through: the fetch at start-up reloads them.
inline void PrepareApplication(const TempDir& appDir, const std::string& headlines,
	TestHttpServer& newsServer)
{
	std::string program = std::string(NEWSVANE_BINARY_DIR) + "/newsvane";
	ASSERT_TRUE(FileExists(program)) << program;
	WriteFile(appDir.File("newsvane"), ReadFile(program));
	ASSERT_EQ(chmod(appDir.File("newsvane").c_str(), 0755), 0);
	WriteFile(appDir.File("Services/headlines.txt"), headlines);
	newsServer.Serve("/news", TestReply::Page(headlines));
	WriteFile(appDir.File("Services/Local.service"),
		"Local News\n" + newsServer.Url("/news") + "\nlocal.pl\n");
	WriteFile(appDir.File("Services/local.pl"), "while (<STDIN>) { print if /~/; }\n");
}

// Pixels of a window, from ImageMagick's raw RGB output.
struct Screenshot {
	int width = 0;
	int height = 0;
	std::string rgb;

	void At(int x, int y, int* r, int* g, int* b) const
	{
		size_t offset = ((size_t)y * width + x) * 3;
		*r = (uint8_t)rgb[offset];
		*g = (uint8_t)rgb[offset + 1];
		*b = (uint8_t)rgb[offset + 2];
	}
};

class ProgramXvfbFixture : public testing::Test {
protected:
	void SetUp() override
	{
		std::string missing =
			MissingTool({"Xvfb", "openbox", "xdotool", "wmctrl", "xwininfo", "xprop", "import"});
		if (!missing.empty())
			GTEST_SKIP() << missing << " missing";
		ASSERT_TRUE(xserver.Start(XvfbServer::kWithWindowManager)) << xserver.Error();
		display = xserver.Display();
		_PrepareApplication();
		InstallStandInBrowser(home, kBrowserForTextHtml);
	}

	void TearDown() override
	{
		program.reset();
		xserver.Stop();
	}

	// At the scale given, or at the server's own (none: 1) without one.
	std::map<std::string, std::string> Environment(const std::string& scale = "")
	{
		// Fontconfig keeps its caches for the life of the process, which the
		// leak checker of sanitizer builds reports when the program ends.
		WriteFile(home.File("lsan.supp"), "leak:libfontconfig.so\n");
		return {{"LSAN_OPTIONS", "suppressions=" + home.File("lsan.supp")}, {"DISPLAY", display},
			{"HOME", home.Path()}, {"XDG_CONFIG_HOME", home.File("config")},
			{"XDG_DATA_HOME", home.File("data")}, {"XDG_CONFIG_DIRS", home.File("none")},
			{"XDG_DATA_DIRS", home.File("none")}, {"NEWSVANE_BACKEND", "x11"},
			{"NEWSVANE_DISPLAY", "x11"}, {"http_proxy", ""}, {"https_proxy", ""},
			{"NEWSVANE_SCALE", scale}, {"GDK_SCALE", ""}};
	}

	std::string X(const std::string& command) { return xserver.Output(command + " 2>/dev/null"); }

	void StartProgram(const std::string& log, const std::string& path = "",
		const std::string& scale = "")
	{
		program =
			std::make_unique<ChildProcess>(std::vector<std::string>{path.empty()
																		? appDir.File("newsvane")
																		: path},
				Environment(scale), log);
		ASSERT_GT(program->Pid(), 0);
	}

	// The ticker's X window, once it is mapped.
	std::string WaitForTicker()
	{
		for (int i = 0; i < 300 && program->Running(); i++) {
			std::vector<std::string> ids = xserver.VisibleWindows("Newsvane");
			if (!ids.empty())
				return ids.front();
			snooze(100000);
		}
		return "";
	}

	// The first visible window with this title whose geometry passes the test,
	// once there is one.
	template <typename Test>
	WindowGeometry WaitForWindow(const std::string& title, Test test, std::string* id = nullptr)
	{
		for (int i = 0; i < 100; i++) {
			for (const std::string& window : xserver.VisibleWindows(title)) {
				WindowGeometry geometry = GeometryOf(window);
				if (geometry.width > 0 && test(geometry)) {
					if (id != nullptr)
						*id = window;
					return geometry;
				}
			}
			snooze(100000);
		}
		return WindowGeometry();
	}

	WindowGeometry GeometryOf(const std::string& window) { return xserver.Geometry(window); }

	Screenshot Capture(const std::string& window)
	{
		Screenshot shot;
		WindowGeometry geometry = GeometryOf(window);
		std::string path = home.File("shot.rgb");
		X("import -window " + window + " -depth 8 rgb:" + path);
		if (!FileExists(path))
			return shot;
		shot.rgb = ReadFile(path);
		shot.width = geometry.width;
		shot.height = geometry.height;
		if (shot.rgb.size() != (size_t)shot.width * shot.height * 3)
			shot = Screenshot();
		return shot;
	}

	static bool IsHover(int r, int g, int b)
	{
		return r >= 245 && std::abs(g - 120) <= 8 && std::abs(b - 120) <= 8;
	}

	std::string Output(const std::string& log) { return FileExists(log) ? ReadFile(log) : ""; }

	bool WaitForOutput(const std::string& log, const std::string& text, bigtime_t timeout)
	{
		bigtime_t deadline = system_time() + timeout;
		while (Output(log).find(text) == std::string::npos) {
			if (system_time() > deadline)
				return false;
			snooze(50000);
		}
		return true;
	}

	BRect StoredFrame()
	{
		std::unique_ptr<NewsvaneSettings> settings(ReadSettingsFile(BPath(SettingsPath().c_str()),
			BPath(appDir.Path().c_str()), "2001-03-10"));
		return settings ? settings->WindowRect : BRect();
	}

	std::string SettingsPath() { return home.File("config/Newsvane.settings"); }

	TempDir home;
	TempDir appDir;
	std::string display;
	std::set<std::string> links;
	TestHttpServer newsServer;
	XvfbServer xserver;
	std::unique_ptr<ChildProcess> program;

private:
	void _PrepareApplication()
	{
		std::string headlines;
		for (int i = 0; i < 40; i++) {
			std::string link = "https://news.example/story/" + std::to_string(i) + "?from=ticker";
			links.insert(link);
			headlines += "Example News~2001-03-11~HEADLINE NUMBER " + std::to_string(i)
						 + " ABOUT THE DAY~" + link + "\r\n";
		}
		PrepareApplication(appDir, headlines, newsServer);
		if (HasFatalFailure())
			return;

		// A normal start: settings saved before, with the frame to open at.
		NewsvaneSettings settings(BPath(appDir.Path().c_str()), "2001-03-10");
		ASSERT_TRUE(settings.isInit);
		settings.WindowRect = BRect(200, 150, 589, 299);
		settings.PollOnce = true;
		ASSERT_TRUE(WriteSettingsFile(BPath(SettingsPath().c_str()), &settings));
	}
};

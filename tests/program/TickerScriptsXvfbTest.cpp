// The ticker with headlines in Chinese, Urdu, Hindi, Thai, English and
// colour emoji on a real X server: build/newsvane in a temporary application
// directory whose "headlines.txt" (and the one service, on a local HTTP
// server, that passes them through) holds the six. Screenshots of the window
// as the headlines rise are kept under the build's artifacts/ to be looked
// at: Chinese from the CJK face, Urdu joined and right to left, Hindi with
// its conjuncts and vowel signs in place, Thai with its marks stacked, the
// emoji in their own colours, dimmed with their headline outside the band.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OS.h"
#include "Path.h"

#include "ChildProcess.h"
#include "settings/NewsvaneSettings.h"
#include "settings/SettingsFile.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "Xvfb.h"

#include "ProgramXvfbFixture.h"

namespace {

const char* kHeadlines[] = {
	"新华社~2001-03-11~北京今天下雨，气温骤降十度~https://news.example/zh",
	"جنگ~2001-03-11~پاکستان میں شدید بارش، کئی شہروں میں سیلاب~https://news.example/ur",
	"दैनिक~2001-03-11~दिल्ली में भारी बारिश से यातायात प्रभावित~https://news.example/hi",
	"Example News~2001-03-11~Markets steady as the central bank holds~https://news.example/en",
	"ไทยรัฐ~2001-03-11~กรุงเทพฯฝนตกหนักน้ำท่วมหลายพื้นที่ผู้ใหญ่บ้านสั่งอพยพ~https://news.example/th",
	("Zoo News~2001-03-11~Fox \xf0\x9f\xa6\x8a cubs born \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd, keepers "
	 "\xf0\x9f\x98\x80 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa~https://news.example/emoji"),
};

class TickerScriptsXvfbTest : public testing::Test {
protected:
	void SetUp() override
	{
		std::string missing = MissingTool({"Xvfb", "openbox", "xdotool", "xwininfo", "import"});
		if (!missing.empty())
			GTEST_SKIP() << missing << " missing";
		ASSERT_TRUE(xserver.Start(XvfbServer::kWithWindowManager)) << xserver.Error();
		std::string headlines;
		for (const char* line : kHeadlines)
			headlines += std::string(line) + "\r\n";
		PrepareApplication(appDir, headlines, newsServer);
		if (HasFatalFailure())
			return;

		NewsvaneSettings settings(BPath(appDir.Path().c_str()), "2001-03-10");
		ASSERT_TRUE(settings.isInit);
		settings.WindowRect = BRect(100, 100, 579, 249);
		settings.PollOnce = true;
		ASSERT_TRUE(
			WriteSettingsFile(BPath(home.File("config/Newsvane.settings").c_str()), &settings));
	}

	void TearDown() override
	{
		program.reset();
		xserver.Stop();
	}

	std::string X(const std::string& command) { return xserver.Output(command + " 2>/dev/null"); }

	// Pixels of the window that are not black, from ImageMagick's raw output.
	int LitPixels(const std::string& window)
	{
		WindowGeometry geometry = xserver.Geometry(window);
		std::string path = home.File("shot.gray");
		X("import -window " + window + " -depth 8 gray:" + path);
		if (!FileExists(path))
			return -1;
		std::string gray = ReadFile(path);
		if (gray.size() != size_t(geometry.width) * size_t(geometry.height))
			return -1;
		int lit = 0;
		for (char value : gray)
			lit += value != 0;
		return lit;
	}

	TempDir home;
	TempDir appDir;
	TestHttpServer newsServer;
	XvfbServer xserver;
	std::unique_ptr<ChildProcess> program;
};

}  // namespace

// At scale 1 and at scale 2 (twice the pixels, text twice as tall), each
// script's headline is drawn in the window; the pictures are kept.
TEST_F(TickerScriptsXvfbTest, HeadlinesOfEveryScriptRiseThroughTheTicker)
{
	// Fontconfig keeps its caches for the life of the process, which the
	// leak checker of sanitizer builds reports when the program ends.
	WriteFile(home.File("lsan.supp"), "leak:libfontconfig.so\n");
	std::string artifacts = ArtifactsDirectory();
	for (const char* scale : {"1", "2"}) {
		SCOPED_TRACE(std::string("scale ") + scale);
		std::string log = home.File(std::string("ticker-") + scale + ".log");
		program = std::make_unique<ChildProcess>(std::vector<std::string>{appDir.File("newsvane")},
			std::map<std::string, std::string>{{"LSAN_OPTIONS",
												   "suppressions=" + home.File("lsan.supp")},
				{"DISPLAY", xserver.Display()}, {"HOME", home.Path()},
				{"XDG_CONFIG_HOME", home.File("config")}, {"XDG_DATA_HOME", home.File("data")},
				{"NEWSVANE_BACKEND", "x11"}, {"NEWSVANE_DISPLAY", "x11"}, {"NEWSVANE_SCALE", scale},
				{"http_proxy", ""}, {"https_proxy", ""}},
			log);
		ASSERT_GT(program->Pid(), 0);
		std::string window;
		for (int i = 0; i < 300 && window.empty() && program->Running(); i++) {
			std::vector<std::string> ids = xserver.VisibleWindows("Newsvane");
			if (!ids.empty())
				window = ids.front();
			else
				snooze(100000);
		}
		ASSERT_FALSE(window.empty()) << (FileExists(log) ? ReadFile(log) : "");

		// A headline enters every 40 pixels of rise, about three seconds: by
		// the fifth picture all six have entered the window, and the first
		// four have crossed the band.
		std::string name = std::string(scale) == "1" ? "ticker-scripts-" : "ticker-scripts-scale2-";
		for (int shot = 1; shot <= 5; shot++) {
			snooze(shot == 1 ? 7 * kSecond : 3 * kSecond);
			std::string path = artifacts + "/" + name + std::to_string(shot) + ".png";
			X("import -window " + window + " " + path);
			EXPECT_TRUE(FileExists(path)) << path;
			EXPECT_GT(LitPixels(window), 1500) << "the ticker shows no headlines in " << path;
		}
		EXPECT_TRUE(program->Running()) << ReadFile(log);
		// One ticker runs per services directory: this one ends before the next.
		EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
		program->Wait(20 * kSecond);
		program.reset();
	}
}

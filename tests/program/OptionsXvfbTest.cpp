// The Options window of the real program on a real X server: a first start
// from an empty home, so the window opens by itself. The program's copy lives
// in a temporary application directory whose one service points at a local
// HTTP server, which shows when the first fetch is asked for.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "OS.h"
#include "Path.h"

#include "settings/NewsvaneSettings.h"
#include "settings/SettingsFile.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "Xvfb.h"

namespace {

const bigtime_t kSecond = 1000000;

class OptionsXvfbTest : public testing::Test {
protected:
	void SetUp() override
	{
		std::string missing =
			MissingTool({"Xvfb", "openbox", "xdotool", "wmctrl", "xwininfo", "import", "perl"});
		if (!missing.empty())
			GTEST_SKIP() << missing << " missing";
		std::string program = std::string(NEWSVANE_BINARY_DIR) + "/newsvane";
		if (!FileExists(program))
			GTEST_SKIP() << program << " not built";
		ASSERT_TRUE(fServer.Start(XvfbServer::kWithWindowManager)) << fServer.Error();

		WriteFile(fAppDir.File("newsvane"), ReadFile(program));
		ASSERT_EQ(chmod(fAppDir.File("newsvane").c_str(), 0755), 0);
		// Headlines to look at from the start, and one service whose converter
		// ignores its page and writes a headline of its own.
		std::string headlines;
		for (int i = 0; i < 30; i++) {
			headlines += "Local~2026-12-22~HEADLINE WITH A GOOD SIZE NUMBER " + std::to_string(i)
						 + "~http://127.0.0.1/" + std::to_string(i) + "\r\n";
		}
		WriteFile(fAppDir.File("Services/headlines.txt"), headlines);
		fHttp.Serve("/feed", TestReply::Page("<html>feed</html>"));
		WriteFile(fAppDir.File("Services/Local.service"),
			"Local\n" + fHttp.Url("/feed") + "\nlocal.pl\n");
		WriteFile(fAppDir.File("Services/local.pl"),
			"while (<STDIN>) {}\nprint \"Local~2026-12-22~FETCHED "
			"HEADLINE~http://127.0.0.1/x\\r\\n\";\n");
	}

	std::string X(const std::string& command) { return fServer.Output(command + " 2>/dev/null"); }

	void Start()
	{
		fProgram =
			std::make_unique<ChildProcess>(std::vector<std::string>{fAppDir.File("newsvane")},
				std::map<std::string, std::string>{{"DISPLAY", fServer.Display()},
					{"HOME", fHome.Path()}, {"XDG_CONFIG_HOME", fHome.File("config")},
					{"XDG_DATA_HOME", fHome.File("data")}, {"NEWSVANE_BACKEND", "x11"},
					{"NEWSVANE_DISPLAY", "x11"}, {"http_proxy", ""}, {"https_proxy", ""}},
				fLog);
		ASSERT_GT(fProgram->Pid(), 0);
	}

	std::string Log() { return FileExists(fLog) ? ReadFile(fLog) : ""; }

	size_t Count(const std::string& text)
	{
		std::string log = Log();
		size_t count = 0;
		for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
			count++;
		return count;
	}

	bool WaitForLog(const std::string& text, size_t count = 1, bigtime_t timeout = 10 * kSecond)
	{
		bigtime_t deadline = system_time() + timeout;
		while (Count(text) < count) {
			if (system_time() > deadline)
				return false;
			snooze(50000);
		}
		return true;
	}

	// The X window of a visible top-level window with this exact title.
	std::string WaitForWindow(const std::string& title, bigtime_t timeout = 10 * kSecond)
	{
		bigtime_t deadline = system_time() + timeout;
		do {
			std::vector<std::string> ids = fServer.VisibleWindows(title);
			if (!ids.empty())
				return ids.front();
			snooze(100000);
		} while (system_time() < deadline);
		return "";
	}

	bool WaitUntilClosed(const std::string& title, bigtime_t timeout = 10 * kSecond)
	{
		bigtime_t deadline = system_time() + timeout;
		while (!fServer.VisibleWindows(title).empty()) {
			if (system_time() > deadline)
				return false;
			snooze(100000);
		}
		return true;
	}

	WindowGeometry BoxOf(const std::string& window) { return fServer.Geometry(window); }

	// A click at a point of the window's content.
	void ClickAt(const std::string& window, int x, int y, int button = 1)
	{
		WindowGeometry box = BoxOf(window);
		fServer.Xdotool("mousemove " + std::to_string(box.x + x) + " " + std::to_string(box.y + y)
						+ " click " + std::to_string(button));
	}

	// Replaces the text of the field whose row starts at top (window
	// coordinates of the Options window): click, End, delete, type.
	void TypeInto(const std::string& window, int top, const std::string& text)
	{
		ClickAt(window, 180, top + 8);
		fServer.Xdotool("key End BackSpace BackSpace BackSpace BackSpace BackSpace");
		fServer.Xdotool("type '" + text + "'");
	}

	// The typical height of a headline in the ticker: the median height of the
	// runs of lit rows in its middle columns (clear of the source, date and
	// position texts) over a few frames, leaving out lines cut by the window's
	// edges. Most lines are away from the band, in the standard size.
	int LineHeight(const std::string& window, int frames = 12)
	{
		std::vector<int> runs;
		for (int frame = 0; frame < frames; frame++) {
			WindowGeometry box = BoxOf(window);
			std::string path = fHome.File("ticker.gray");
			X("import -window " + window + " -depth 8 gray:" + path);
			if (!FileExists(path) || box.width <= 0)
				continue;
			std::string pixels = ReadFile(path);
			if (pixels.size() != size_t(box.width) * box.height)
				continue;
			int run = 0;
			for (int y = 0; y < box.height; y++) {
				bool lit = false;
				for (int x = box.width / 4; x < box.width * 3 / 4 && !lit; x++)
					lit = uint8_t(pixels[size_t(y) * box.width + x]) > 60;
				if (lit) {
					run++;
					continue;
				}
				if (run >= 3 && run < y)
					runs.push_back(run);
				run = 0;
			}
			snooze(150000);
		}
		if (runs.empty())
			return 0;
		std::sort(runs.begin(), runs.end());
		return runs[runs.size() / 2];
	}

	XvfbServer fServer;
	TempDir fHome;
	TempDir fAppDir;
	TestHttpServer fHttp;
	std::string fLog = fHome.File("newsvane.log");
	std::unique_ptr<ChildProcess> fProgram;
};

}  // namespace

TEST_F(OptionsXvfbTest, FirstStartOptionsApplyRefuseAndSave)
{
	Start();
	std::string options = WaitForWindow("Options");
	ASSERT_FALSE(options.empty()) << Log();
	std::string ticker = WaitForWindow("Newsvane");
	ASSERT_FALSE(ticker.empty()) << Log();
	WindowGeometry box = BoxOf(options);
	EXPECT_EQ(box.width, 231);
	EXPECT_EQ(box.height, 431);

	// A picture of the window as it opens, kept with the build.
	std::string artifacts = std::string(NEWSVANE_BINARY_DIR) + "/artifacts";
	mkdir(artifacts.c_str(), 0755);
	snooze(kSecond / 2);
	X("import -window " + options + " " + artifacts + "/options-window.png");
	EXPECT_TRUE(FileExists(artifacts + "/options-window.png"));

	// Out of the ticker's way, to watch its headlines.
	fServer.Xdotool("windowmove " + options + " 600 60");
	// No fetch before the first successful "Apply"; the headlines read at
	// start-up rise meanwhile.
	int before = 0;
	for (int i = 0; i < 10 && before < 10; i++)
		before = LineHeight(ticker, 4);
	before = LineHeight(ticker);
	EXPECT_GE(before, 10) << "no headline seen in the ticker";
	EXPECT_EQ(fHttp.RequestCount(), 0u);

	// "Poll Once" off, an interval, small fonts, one of them too small.
	ClickAt(options, 40, 98);
	TypeInto(options, 110, "30");
	TypeInto(options, 140, "7");
	TypeInto(options, 160, "11");
	snooze(kSecond / 4);
	X("import -window " + options + " " + artifacts + "/options-typed.png");
	ClickAt(options, 60, 400);
	std::string alert = WaitForWindow("Error");
	ASSERT_FALSE(alert.empty()) << Log();
	X("import -window " + alert + " " + artifacts + "/options-alert.png");
	// "Ok" closes the alert; the Options window stays.
	WindowGeometry alertBox = BoxOf(alert);
	ClickAt(alert, alertBox.width - 45, alertBox.height - 20);
	EXPECT_TRUE(WaitUntilClosed("Error")) << Log();
	EXPECT_FALSE(WaitForWindow("Options", kSecond).empty());
	EXPECT_TRUE(WaitForLog("SetupView::MessageReceived(OK): could not sync settings\n"));
	EXPECT_EQ(fHttp.RequestCount(), 0u);

	TypeInto(options, 140, "9");
	ClickAt(options, 60, 400);
	EXPECT_TRUE(WaitUntilClosed("Options")) << Log();
	// The first successful "Apply" of a first start asks for the first fetch.
	EXPECT_TRUE(fHttp.WaitForRequests(1, 10000)) << Log();

	// The ticker draws with the new sizes from its next frames on.
	int after = LineHeight(ticker);
	EXPECT_LT(after, before * 3 / 4) << "before " << before << ", after " << after;
	EXPECT_GT(after, 3);

	// A later Options window from the pop-up menu: its "Apply" only traces.
	WindowGeometry tickerBox = BoxOf(ticker);
	ClickAt(ticker, tickerBox.width / 2, tickerBox.height / 2, 3);
	snooze(kSecond / 2);
	fServer.Xdotool("mousemove_relative 15 8 click 1");
	std::string second = WaitForWindow("Options");
	if (second.empty()) {
		ADD_FAILURE() << "no Options window from the menu\n" << Log();
	} else {
		ClickAt(second, 60, 400);
		EXPECT_TRUE(WaitUntilClosed("Options")) << Log();
		snooze(kSecond);
		EXPECT_EQ(fHttp.RequestCount(), 1u);
	}

	// Quitting by the ticker's close box writes the settings file.
	EXPECT_TRUE(fServer.CloseWindow("Newsvane"));
	EXPECT_EQ(fProgram->Wait(15 * kSecond), 1) << Log();
	// Its standard output reaches the file in full once it has ended.
	EXPECT_EQ(Count("option message\n"), 1u);
	EXPECT_EQ(Count("Setup quit\n"), 2u);
	EXPECT_EQ(Count("exit\n"), 2u);
	std::unique_ptr<NewsvaneSettings> saved(
		ReadSettingsFile(BPath(fHome.File("config/Newsvane.settings").c_str()),
			BPath(fAppDir.Path().c_str()), "2026-12-23"));
	ASSERT_NE(saved, nullptr) << Log();
	EXPECT_FALSE(saved->PollOnce);
	EXPECT_EQ(saved->PollInterval.load(), 30);
	EXPECT_EQ(saved->StdFontSize.load(), 9);
	EXPECT_EQ(saved->BigFontSize.load(), 11);
	EXPECT_EQ(saved->NumItems.load(), 4);
}

TEST_F(OptionsXvfbTest, TheServiceListScrollsWithTheWheel)
{
	// More services than the list shows at once.
	for (int i = 1; i <= 11; i++) {
		std::string name = "Extra" + std::to_string(i);
		WriteFile(fAppDir.File("Services/" + name + ".service"),
			name + "\n" + fHttp.Url("/feed") + "\nlocal.pl\n");
	}
	Start();
	std::string options = WaitForWindow("Options");
	ASSERT_FALSE(options.empty()) << Log();
	// The rows inside the list's frame, as the screen shows them.
	auto rows = [&] { return X("import -window " + options + " -crop 136x80+42+292 rgb:-"); };
	std::string first;
	for (int i = 0; i < 50 && (first.empty() || first != rows()); i++) {
		first = rows();
		snooze(kSecond / 10);
	}
	ASSERT_FALSE(first.empty());

	WindowGeometry box = BoxOf(options);
	std::string over = std::to_string(box.x + 110) + " " + std::to_string(box.y + 330);
	auto scrolled = [&](bool wanted) {
		for (int i = 0; i < 50; i++) {
			if ((rows() != first) == wanted)
				return true;
			snooze(kSecond / 10);
		}
		return false;
	};
	fServer.Xdotool("mousemove " + over + " click 5");
	EXPECT_TRUE(scrolled(true)) << "the wheel did not scroll the list";
	// Back up, and no further than the first row.
	fServer.Xdotool("mousemove " + over + " click --repeat 3 4");
	EXPECT_TRUE(scrolled(false)) << "the wheel did not scroll the list back";
	EXPECT_FALSE(fServer.VisibleWindows("Options").empty());
}

namespace {

// A refused "Apply" on a first start: "Poll Once" off with an interval of 30
// (written before the check that fails), then a standard font size of 7,
// which opens the alert "Please enter a valid font size [8-30]".
class OptionsAlertXvfbTest : public OptionsXvfbTest {
protected:
	// The alert's X window, with the input focus; empty (a failure said) when
	// it did not open.
	std::string OpenRefusal()
	{
		Start();
		if (HasFatalFailure())
			return "";
		fOptions = WaitForWindow("Options");
		fTicker = WaitForWindow("Newsvane");
		if (fOptions.empty() || fTicker.empty()) {
			ADD_FAILURE() << "no Options window or ticker\n" << Log();
			return "";
		}
		ClickAt(fOptions, 40, 98);
		TypeInto(fOptions, 110, "30");
		TypeInto(fOptions, 140, "7");
		ClickAt(fOptions, 60, 400);
		std::string alert = WaitForWindow("Error");
		if (alert.empty()) {
			ADD_FAILURE() << "no alert\n" << Log();
			return "";
		}
		fServer.Xdotool("windowfocus --sync " + alert);
		return alert;
	}

	// What the program saved when it ended: the refused "Apply" wrote the
	// interval and "Poll Once" before it stopped at the font size.
	void ExpectSettingsSaved()
	{
		std::unique_ptr<NewsvaneSettings> saved(
			ReadSettingsFile(BPath(fHome.File("config/Newsvane.settings").c_str()),
				BPath(fAppDir.Path().c_str()), "2026-12-23"));
		ASSERT_NE(saved, nullptr) << "no settings file\n" << Log();
		EXPECT_FALSE(saved->PollOnce);
		EXPECT_EQ(saved->PollInterval.load(), 30);
		EXPECT_NE(saved->StdFontSize.load(), 7);
	}

	std::string fOptions;
	std::string fTicker;
};

// One Return for the alert, however it is sent.
struct KeyCase {
	const char* what;
	// xdotool's arguments; ALERT and TICKER stand for the windows' ids.
	const char* xdotool;
};

void PrintTo(const KeyCase& key, std::ostream* out)
{
	*out << key.what;
}

std::string Substitute(std::string text, const std::string& name, const std::string& value)
{
	for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
		text.replace(at, name.size(), value);
	return text;
}

class OptionsAlertKeyXvfbTest : public OptionsAlertXvfbTest,
								public testing::WithParamInterface<KeyCase> {};

// How long a Return that went on acting would take to open the next alert:
// the server's key repeat starts after 660 ms and then comes 25 times a
// second.
const bigtime_t kRepeatWatch = 3 * kSecond;

}  // namespace

TEST_P(OptionsAlertKeyXvfbTest, OneReturnClosesTheAlertOnceAndApplyRunsOnce)
{
	std::string alert = OpenRefusal();
	ASSERT_FALSE(alert.empty());
	std::string command =
		Substitute(Substitute(GetParam().xdotool, "ALERT", alert), "TICKER", fTicker);
	// xdotool fails when the alert has gone before the key's release could
	// be sent to it; that is no fault of the program.
	fServer.Xdotool(command);
	EXPECT_TRUE(WaitUntilClosed("Error")) << Log();

	// No alert comes back, and the Options window stays open.
	bigtime_t deadline = system_time() + kRepeatWatch;
	bool again = false;
	while (!again && system_time() < deadline) {
		again = !fServer.VisibleWindows("Error").empty();
		snooze(50000);
	}
	EXPECT_FALSE(again) << "the alert opened again\n" << Log();
	EXPECT_FALSE(fServer.VisibleWindows("Options").empty());
	EXPECT_EQ(Count("could not sync settings"), 1u) << Log();

	ASSERT_EQ(kill(fProgram->Pid(), SIGTERM), 0);
	EXPECT_EQ(fProgram->Wait(20 * kSecond), 1) << Log();
	EXPECT_EQ(Count("could not sync settings"), 1u) << Log();
}

INSTANTIATE_TEST_SUITE_P(Keys, OptionsAlertKeyXvfbTest,
	testing::Values(
		// The alert has the focus, so xdotool sends the press through XTEST,
		// a real key press; the alert is gone before the release, which
		// xdotool then sends to the gone window and so never sends: the key
		// stays down in the server, which repeats it to the window that has
		// the focus next.
		KeyCase{"SentToTheFocusedAlert", "key --window ALERT Return"},
		// With the focus elsewhere xdotool sends a synthetic event
		// (XSendEvent), which the server never repeats.
		KeyCase{"SentToTheAlertAsASyntheticEvent",
			"windowfocus --sync TICKER key --window ALERT Return"},
		// From the keyboard (XTEST): a short press, and one held past the
		// repeat delay, as a user may hold a key.
		KeyCase{"PressedOnTheKeyboard", "key Return"},
		KeyCase{"HeldOnTheKeyboard", "keydown Return sleep 1.5 keyup Return"}),
	[](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.what); });

namespace {

// A quit that comes while the alert is open.
enum class QuitBy { kSignal, kLostDisplay, kTickerClosed };

struct QuitCase {
	const char* what;
	QuitBy by;
};

void PrintTo(const QuitCase& quit, std::ostream* out)
{
	*out << quit.what;
}

class OptionsAlertQuitXvfbTest : public OptionsAlertXvfbTest,
								 public testing::WithParamInterface<QuitCase> {};

}  // namespace

TEST_P(OptionsAlertQuitXvfbTest, AQuitWithTheAlertOpenEndsTheProgramAndSavesTheSettings)
{
	ASSERT_FALSE(OpenRefusal().empty());
	switch (GetParam().by) {
		case QuitBy::kSignal:
			ASSERT_EQ(kill(fProgram->Pid(), SIGTERM), 0);
			break;
		case QuitBy::kLostDisplay:
			fServer.Stop();
			break;
		case QuitBy::kTickerClosed:
			ASSERT_TRUE(fServer.CloseWindow("Newsvane"));
			break;
	}
	// A hang fails here instead of holding the test.
	int status = fProgram->Wait(15 * kSecond);
	ASSERT_NE(status, -1) << "the program did not end\n" << Log();
	EXPECT_EQ(status, 1) << Log();
	ExpectSettingsSaved();
}

INSTANTIATE_TEST_SUITE_P(Quits, OptionsAlertQuitXvfbTest,
	testing::Values(QuitCase{"SIGTERM", QuitBy::kSignal},
		QuitCase{"TheXServerKilled", QuitBy::kLostDisplay},
		QuitCase{"TheTickerClosed", QuitBy::kTickerClosed}),
	[](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.what); });

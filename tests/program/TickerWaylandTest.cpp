// The program itself on real Wayland compositors it does not know from X11:
// headless sway, with the layer shell the ticker lives on, and headless
// weston, which has none, so the ticker is an xdg_toplevel there. The
// compositor and the program run as an unprivileged user (sway refuses
// root); the test reads the output's pixels with grim (weston's
// screenshooter), moves a virtual pointer and types with wtype.

#include <gtest/gtest.h>

#include <signal.h>

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "OS.h"
#include "Path.h"

#include "ProgramXvfbFixture.h"
#include "ChildProcess.h"
#include "settings/NewsvaneSettings.h"
#include "settings/SettingsFile.h"
#include "StandInBrowser.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "WaylandCompositor.h"
#include "WaylandKeyboard.h"
#include "WaylandPointer.h"

namespace {

// Where the settings put the ticker, in logical units.
const BRect kStoredFrame(200, 150, 589, 299);

bool is_hover(int r, int g, int b)
{
	return r >= 245 && std::abs(g - 120) <= 8 && std::abs(b - 120) <= 8;
}

class TickerWaylandTest : public testing::Test {
protected:
	void Open(WaylandCompositor::Kind kind, const WaylandCompositor::Options& options = {},
		BRect frame = kStoredFrame)
	{
		storedFrame = frame;
		std::string missing = WaylandCompositor::Missing(kind);
		if (!missing.empty())
			GTEST_SKIP() << missing << " missing";
		ASSERT_TRUE(compositor.Start(kind, options)) << compositor.Error();
		// Before the program starts, so that the seat it finds has a pointer.
		if (kind == WaylandCompositor::kSway) {
			ASSERT_TRUE(pointer.Open(compositor)) << "no virtual pointer";
			ASSERT_TRUE(keyboard.Open(compositor)) << "no virtual keyboard";
			pointer.MoveTo(5, 5);
		}
		_PrepareApplication();
	}

	void TearDown() override
	{
		program.reset();
		compositor.Stop();
	}

	void StartProgram(const std::string& log, const std::string& scale = "",
		const std::map<std::string, std::string>& extra = {})
	{
		compositor.GiveToUser(home.Path());
		compositor.GiveToUser(appDir.Path());
		WriteFile(home.File("lsan.supp"), "leak:libfontconfig.so\n");
		std::map<std::string, std::string> environment = compositor.Environment();
		std::map<std::string, std::string> own = {{"LSAN_OPTIONS",
													  "suppressions=" + home.File("lsan.supp")},
			{"HOME", home.Path()}, {"XDG_CONFIG_HOME", home.File("config")},
			{"XDG_DATA_HOME", home.File("data")}, {"XDG_CONFIG_DIRS", home.File("none")},
			{"XDG_DATA_DIRS", home.File("none")}, {"NEWSVANE_DISPLAY", "wayland"},
			{"NEWSVANE_BACKEND", ""}, {"http_proxy", ""}, {"https_proxy", ""},
			{"NEWSVANE_SCALE", scale}, {"GDK_SCALE", ""}};
		environment.insert(own.begin(), own.end());
		for (const auto& [name, value] : extra)
			environment[name] = value;
		program = std::make_unique<ChildProcess>(compositor.AsUser({appDir.File("newsvane")}),
			environment, log);
		ASSERT_GT(program->Pid(), 0);
	}

	std::string Output(const std::string& log) { return FileExists(log) ? ReadFile(log) : ""; }

	// Takes pictures of the output until one passes the test, for up to
	// timeout; the last one is left in shot.
	bool WaitForPicture(std::function<bool(const WaylandPixels&)> test, bigtime_t timeout)
	{
		bigtime_t deadline = system_time() + timeout;
		do {
			if (compositor.Capture(&shot) && test(shot))
				return true;
			snooze(100000);
		} while (system_time() < deadline && program->Running());
		return false;
	}

	// The ticker shows at the frame: black inside, with lit headlines, and
	// the compositor's grey background just outside its left and top.
	static bool TickerAt(const WaylandPixels& pixels, BRect frame, float scale)
	{
		int left = int(frame.left * scale), top = int(frame.top * scale);
		int right = int((frame.right + 1) * scale) - 1,
			bottom = int((frame.bottom + 1) * scale) - 1;
		if (right >= pixels.width || bottom >= pixels.height || left < 1 || top < 1)
			return false;
		int r, g, b;
		pixels.At(left + 2, top + 2, &r, &g, &b);
		bool blackCorner = (r | g | b) == 0;
		// The far corner too: a window the program has not drawn at its new
		// size shows white there.
		pixels.At(right - 2, top + 2, &r, &g, &b);
		blackCorner = blackCorner && (r | g | b) == 0;
		pixels.At(left - 1, top + 2, &r, &g, &b);
		bool backgroundLeft = (r | g | b) != 0;
		pixels.At(left + 2, top - 1, &r, &g, &b);
		bool backgroundAbove = (r | g | b) != 0;
		int lit = pixels.CountLit(left + 1, top + 1, right - 1, bottom - 1);
		return blackCorner && backgroundLeft && backgroundAbove && lit > 300 * scale * scale;
	}

	static bool HoverNear(const WaylandPixels& pixels, int y, int reach)
	{
		for (int row = std::max(0, y - reach); row < std::min(pixels.height, y + reach); row++) {
			for (int x = 0; x < pixels.width; x++) {
				int r, g, b;
				pixels.At(x, row, &r, &g, &b);
				if (is_hover(r, g, b))
					return true;
			}
		}
		return false;
	}

	// The content area of sway's window with this title, once it shows (or,
	// with shown false, once it no longer does); false when it did not
	// within the time.
	bool WaitForWindow(const std::string& title, bool shown = true, BRect* frame = nullptr)
	{
		bigtime_t deadline = system_time() + 10 * kSecond;
		int x = 0, y = 0, width = 0, height = 0;
		for (;;) {
			bool showing = compositor.WindowFrame(title, &x, &y, &width, &height);
			if (showing == shown) {
				if (frame != nullptr)
					*frame = BRect(x, y, x + width - 1, y + height - 1);
				return true;
			}
			if (system_time() > deadline)
				return false;
			snooze(100000);
		}
	}

	// Opens the Options window through the ticker's menu: a secondary
	// press at the point, a drag onto the menu's item, the release there.
	void OpenOptionsFromMenu(int x, int y, BRect* options, const std::string& log)
	{
		pointer.MoveTo(x + 2, y);
		pointer.MoveTo(x, y);
		pointer.Press(BTN_RIGHT);
		bool menu = WaitForPicture(
			[&](const WaylandPixels& pixels) {
				int r, g, b;
				pixels.At(x + 30, y + 4, &r, &g, &b);
				return r >= 200 && r == g && g == b;
			},
			10 * kSecond);
		compositor.Screenshot(ArtifactsDirectory() + "/wayland-menu.png");
		pointer.MoveTo(x + 30, y + 8);
		pointer.Release(BTN_RIGHT);
		ASSERT_TRUE(menu) << "no menu\n" << Output(log);
		ASSERT_TRUE(WaitForWindow("Options", true, options)) << "no Options window\n"
															 << Output(log);
	}

	BRect StoredFrame()
	{
		std::unique_ptr<NewsvaneSettings> settings(
			ReadSettingsFile(BPath(home.File("config/Newsvane.settings").c_str()),
				BPath(appDir.Path().c_str()), "2001-03-10"));
		return settings ? settings->WindowRect : BRect();
	}

	// Ends the program as a session's end does (its settings saved).
	int Quit()
	{
		kill(program->Pid(), SIGTERM);
		return program->Wait(20 * kSecond);
	}

	WaylandCompositor compositor;
	TempDir home;
	TempDir appDir;
	std::set<std::string> links;
	TestHttpServer newsServer;
	std::unique_ptr<ChildProcess> program;
	WaylandPointer pointer;
	WaylandKeyboard keyboard;
	WaylandPixels shot;
	BRect storedFrame;
	bool onAllWorkspaces = false;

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
		NewsvaneSettings settings(BPath(appDir.Path().c_str()), "2001-03-10");
		ASSERT_TRUE(settings.isInit);
		settings.WindowRect = storedFrame;
		settings.OnAllWS = onAllWorkspaces;
		settings.PollOnce = true;
		ASSERT_TRUE(
			WriteSettingsFile(BPath(home.File("config/Newsvane.settings").c_str()), &settings));
		InstallStandInBrowser(home, kBrowserForTextHtml);
	}
};

}  // namespace

TEST_F(TickerWaylandTest, TickerOpensOnTheLayerShellWhereStoredAndOpensTheLinkClicked)
{
	Open(WaylandCompositor::kSway);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("ticker.log");
	StartProgram(log);

	// At the stored frame, black, and the headlines rise through it.
	ASSERT_TRUE(WaitForPicture([](const WaylandPixels&
									   pixels) { return TickerAt(pixels, kStoredFrame, 1); },
		20 * kSecond))
		<< Output(log);
	compositor.Screenshot(ArtifactsDirectory() + "/wayland-ticker-sway.png");
	WaylandPixels first = shot;
	ASSERT_TRUE(WaitForPicture([&](const WaylandPixels& pixels) { return pixels.rgb != first.rgb; },
		5 * kSecond))
		<< "the headlines do not move";

	// The pointer over the headlines: the one passing under it turns
	// (255, 120, 120), and a click opens its link.
	int pointerX = int(kStoredFrame.left) + 150, pointerY = int(kStoredFrame.top) + 100;
	pointer.MoveTo(pointerX + 3, pointerY);
	pointer.MoveTo(pointerX, pointerY);
	ASSERT_TRUE(
		WaitForPicture([&](const WaylandPixels& pixels) { return HoverNear(pixels, pointerY, 30); },
			10 * kSecond))
		<< "no headline was highlighted under the pointer\n"
		<< Output(log);
	pointer.Click(BTN_LEFT);
	std::vector<std::string> arguments =
		StandInBrowserArguments(home, 20 * kSecond).value_or(std::vector<std::string>());
	ASSERT_EQ(arguments.size(), 1u) << Output(log);
	EXPECT_EQ(links.count(arguments[0]), 1u) << arguments[0];

	EXPECT_EQ(Quit(), 1) << Output(log);
	EXPECT_EQ(StoredFrame(), kStoredFrame);
}

TEST_F(TickerWaylandTest, WestonShowsTheTickerAsAToplevelAndQuitsCleanly)
{
	Open(WaylandCompositor::kWeston);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("weston.log");
	StartProgram(log);
	// weston places the window itself: somewhere on the output a black
	// 390x150 area with lit headlines in it.
	auto shows_ticker = [](const WaylandPixels& pixels) {
		for (int top = 40; top + 150 <= pixels.height; top += 10) {
			for (int left = 0; left + 390 <= pixels.width; left += 10) {
				int r, g, b;
				pixels.At(left, top, &r, &g, &b);
				if ((r | g | b) != 0)
					continue;
				pixels.At(left + 380, top + 140, &r, &g, &b);
				if ((r | g | b) == 0 && pixels.CountLit(left, top, left + 389, top + 149) > 300)
					return true;
			}
		}
		return false;
	};
	ASSERT_TRUE(WaitForPicture(shows_ticker, 20 * kSecond)) << Output(log);
	compositor.Screenshot(ArtifactsDirectory() + "/wayland-ticker-weston.png");
	EXPECT_EQ(Quit(), 1) << Output(log);
	EXPECT_NE(Output(log).find("app deleted\n"), std::string::npos) << Output(log);
	EXPECT_EQ(Output(log).find("lost the connection"), std::string::npos) << Output(log);
}

TEST_F(TickerWaylandTest, BorderResizesAndAltDragMovesTheTickerAndTheFrameOnScreenIsStored)
{
	Open(WaylandCompositor::kSway);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("gestures.log");
	StartProgram(log);
	ASSERT_TRUE(WaitForPicture([](const WaylandPixels&
									   pixels) { return TickerAt(pixels, kStoredFrame, 1); },
		20 * kSecond))
		<< Output(log);

	// A press in the right border's outer pixels and a drag 100 to the
	// right: the program makes the ticker 100 wider while the button is
	// held.
	int y = int(kStoredFrame.top) + 70;
	pointer.MoveTo(kStoredFrame.right - 1, y);
	pointer.Press(BTN_LEFT);
	pointer.MoveTo(kStoredFrame.right + 99, y);
	BRect wider = kStoredFrame;
	wider.right += 100;
	bool resized =
		WaitForPicture([&](const WaylandPixels& pixels) { return TickerAt(pixels, wider, 1); },
			10 * kSecond);
	pointer.Release(BTN_LEFT);
	ASSERT_TRUE(resized) << Output(log);

	// Alt and a primary drag from the middle: the ticker follows the pointer.
	keyboard.Hold(XKB_MOD_NAME_ALT);
	pointer.MoveTo(kStoredFrame.left + 200, y);
	pointer.Press(BTN_LEFT);
	pointer.MoveTo(kStoredFrame.left + 300, y + 100);
	BRect moved = wider.OffsetByCopy(100, 100);
	bool followed =
		WaitForPicture([&](const WaylandPixels& pixels) { return TickerAt(pixels, moved, 1); },
			10 * kSecond);
	pointer.Release(BTN_LEFT);
	keyboard.Hold(nullptr);
	compositor.Screenshot(ArtifactsDirectory() + "/wayland-ticker-moved.png");
	ASSERT_TRUE(followed) << Output(log);

	EXPECT_EQ(Quit(), 1) << Output(log);
	EXPECT_EQ(StoredFrame(), moved);
}

TEST_F(TickerWaylandTest, MenuOpensTheOptionsWhoseAlertTakesReturnAndWhoseFieldsCopyAndPaste)
{
	Open(WaylandCompositor::kSway);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("options.log");
	// The protocol's trace tells what the alert belongs to.
	StartProgram(log, "", {{"WAYLAND_DEBUG", "client"}});
	ASSERT_TRUE(WaitForPicture([](const WaylandPixels&
									   pixels) { return TickerAt(pixels, kStoredFrame, 1); },
		20 * kSecond))
		<< Output(log);

	// A secondary press opens the menu at the pointer; dragged onto its
	// item and released there, it opens the Options window.
	BRect options;
	OpenOptionsFromMenu(int(kStoredFrame.left) + 150, int(kStoredFrame.top) + 60, &options, log);
	if (HasFatalFailure())
		return;
	int left = int(options.left), top = int(options.top);
	EXPECT_EQ(options.IntegerWidth() + 1, 231);
	auto clickAt = [&](int windowX, int windowY) {
		pointer.MoveTo(left + windowX, top + windowY);
		pointer.Click(BTN_LEFT);
	};
	auto replaceText = [&](int row, const std::string& keys) {
		clickAt(180, row + 8);
		compositor.Run("wtype -M ctrl a -m ctrl -k BackSpace " + keys);
	};

	// A standard font size of 7 is refused with an alert, which Return
	// closes.
	replaceText(140, "7");
	compositor.Screenshot(ArtifactsDirectory() + "/wayland-options.png");
	clickAt(60, 400);
	ASSERT_TRUE(WaitForWindow("Error")) << "no alert\n" << Output(log);
	// Set the parent of the Options window, the one it came from.
	std::string trace = Output(log);
	size_t alert = trace.find(".set_title(\"Error\")");
	ASSERT_NE(alert, std::string::npos);
	size_t parent = trace.find(".set_parent(xdg_toplevel@", alert);
	size_t optionsTitle = trace.rfind(".set_title(\"Options\")", alert);
	ASSERT_NE(parent, std::string::npos) << "the alert has no parent";
	ASSERT_NE(optionsTitle, std::string::npos);
	// "[time]  -> xdg_toplevel@N.set_title": the Options window's proxy.
	size_t id = trace.rfind("xdg_toplevel@", optionsTitle);
	std::string optionsProxy = trace.substr(id, optionsTitle - id);
	EXPECT_EQ(trace.compare(parent + 12, optionsProxy.size(), optionsProxy), 0)
		<< trace.substr(parent, 40) << " is not " << optionsProxy;
	compositor.Screenshot(ArtifactsDirectory() + "/wayland-alert.png");
	compositor.Run("wtype -k Return");
	EXPECT_TRUE(WaitForWindow("Error", false)) << "Return did not close the alert";

	// 21 copied from the standard font size: other programs can paste it,
	// and it is pasted as the big one. 7 copied by another program is
	// pasted as the number of lines. All are applied, and saved at the end.
	replaceText(140, "21");
	compositor.Run("wtype -M ctrl a c -m ctrl");
	std::string pasted;
	bigtime_t deadline = system_time() + 10 * kSecond;
	while ((pasted = compositor.Output("wl-paste -n 2>/dev/null")) != "21"
		   && system_time() < deadline) {
		snooze(100000);
	}
	EXPECT_EQ(pasted, "21") << "the clipboard does not offer the copied text";
	// Dragged across, the text is the primary selection.
	pointer.MoveTo(left + 95, top + 148);
	pointer.Press(BTN_LEFT);
	pointer.MoveTo(left + 188, top + 148);
	pointer.Release(BTN_LEFT);
	deadline = system_time() + 10 * kSecond;
	while ((pasted = compositor.Output("wl-paste -p -n 2>/dev/null")) != "21"
		   && system_time() < deadline) {
		snooze(100000);
	}
	EXPECT_EQ(pasted, "21") << "the primary selection does not offer the selected text";
	replaceText(160, "-M ctrl v -m ctrl");
	// Served until it has been pasted once.
	ASSERT_EQ(compositor.Run("wl-copy --paste-once 7"), 0);
	replaceText(180, "-M ctrl v -m ctrl");
	clickAt(60, 400);
	// An "Apply" that takes the values closes the window.
	EXPECT_TRUE(WaitForWindow("Options", false)) << Output(log);
	EXPECT_EQ(Quit(), 1) << Output(log);
	std::unique_ptr<NewsvaneSettings> settings(
		ReadSettingsFile(BPath(home.File("config/Newsvane.settings").c_str()),
			BPath(appDir.Path().c_str()), "2001-03-10"));
	ASSERT_NE(settings, nullptr);
	EXPECT_EQ(settings->StdFontSize.load(), 21) << Output(log);
	EXPECT_EQ(settings->BigFontSize.load(), 21) << Output(log);
	EXPECT_EQ(settings->NumItems.load(), 7) << Output(log);
}

TEST_F(TickerWaylandTest, AHeldKeyRepeatsUntilItIsReleased)
{
	Open(WaylandCompositor::kSway);
	if (IsSkipped() || HasFatalFailure())
		return;
	// A first start: the Options window opens by itself.
	RemoveTree(home.File("config/Newsvane.settings"));
	const std::string log = home.File("repeat.log");
	StartProgram(log);
	BRect options;
	ASSERT_TRUE(WaitForWindow("Options", true, &options)) << "no Options window\n" << Output(log);
	int left = int(options.left), top = int(options.top);
	pointer.MoveTo(left + 180, top + 148);
	pointer.Click(BTN_LEFT);
	// Out of the way of the pictures of the field.
	pointer.MoveTo(5, 5);
	compositor.Run("wtype -M ctrl a -m ctrl -k BackSpace");

	// The field's text, black on white, reaches from its left end to the
	// caret: one 7 is a few pixels wide, the compositor's repeat (after 600
	// ms, 25 a second) makes it a row of them.
	auto textWidth = [&](const WaylandPixels& pixels) {
		int first = -1, last = -1;
		for (int x = left + 95; x < left + 190; x++) {
			for (int y = top + 142; y < top + 156; y++) {
				int r, g, b;
				pixels.At(x, y, &r, &g, &b);
				if (r + g + b < 150) {
					if (first < 0)
						first = x;
					last = x;
				}
			}
		}
		return first < 0 ? 0 : last - first + 1;
	};
	keyboard.Key(KEY_7, true);
	bool repeated =
		WaitForPicture([&](const WaylandPixels& pixels) { return textWidth(pixels) > 40; },
			10 * kSecond);
	keyboard.Key(KEY_7, false);
	compositor.Screenshot(ArtifactsDirectory() + "/wayland-repeat.png");
	ASSERT_TRUE(repeated) << "the held key did not repeat\n" << Output(log);
	// Released, it stops: the field's text, copied out, is the same half a
	// second later.
	auto copied = [&] {
		compositor.Run("wtype -M ctrl a c -m ctrl");
		std::string text;
		bigtime_t until = system_time() + 5 * kSecond;
		while ((text = compositor.Output("wl-paste -n 2>/dev/null")).empty()
			   && system_time() < until) {
			snooze(50000);
		}
		return text;
	};
	std::string released = copied();
	EXPECT_GE(released.size(), 3u) << "[" << released << "]";
	EXPECT_EQ(released.find_first_not_of('7'), std::string::npos) << released;
	snooze(500000);
	EXPECT_EQ(copied(), released) << "the key went on repeating";
	EXPECT_EQ(Quit(), 1) << Output(log);
}

TEST_F(TickerWaylandTest, WithoutTheLayerShellTheCompositorResizesAndMovesTheTicker)
{
	Open(WaylandCompositor::kSway);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("toplevel.log");
	// The protocol's trace tells when the program has handed the pointer to
	// the compositor: sway follows it from there on.
	StartProgram(log, "", {{"NEWSVANE_NO_LAYER_SHELL", "1"}, {"WAYLAND_DEBUG", "client"}});
	auto handedOver = [&](const std::string& request) {
		bigtime_t deadline = system_time() + 10 * kSecond;
		while (Output(log).find(request) == std::string::npos && system_time() < deadline)
			snooze(20000);
		return Output(log).find(request) != std::string::npos;
	};
	// A window sway places itself.
	BRect frame;
	ASSERT_TRUE(WaitForWindow("Newsvane", true, &frame)) << Output(log);
	EXPECT_EQ(frame.IntegerWidth() + 1, 390);
	EXPECT_EQ(frame.IntegerHeight() + 1, 150);
	ASSERT_TRUE(
		WaitForPicture([&](const WaylandPixels& pixels) { return TickerAt(pixels, frame, 1); },
			20 * kSecond))
		<< Output(log);

	// The right border's outer pixels and a drag: the compositor resizes
	// the window, which draws itself at its new size.
	int y = int(frame.top) + 70;
	pointer.MoveTo(frame.right - 1, y);
	pointer.Press(BTN_LEFT);
	EXPECT_TRUE(handedOver(".resize(wl_seat@"));
	pointer.MoveTo(frame.right + 99, y);
	BRect wider = frame;
	wider.right += 100;
	bool resized =
		WaitForPicture([&](const WaylandPixels& pixels) { return TickerAt(pixels, wider, 1); },
			10 * kSecond);
	pointer.Release(BTN_LEFT);
	ASSERT_TRUE(resized) << Output(log);
	ASSERT_TRUE(WaitForWindow("Newsvane", true, &frame));
	EXPECT_EQ(frame, wider);

	// Alt and a drag: the compositor moves it.
	keyboard.Hold(XKB_MOD_NAME_ALT);
	pointer.MoveTo(wider.left + 200, y);
	pointer.Press(BTN_LEFT);
	EXPECT_TRUE(handedOver(".move(wl_seat@"));
	pointer.MoveTo(wider.left + 250, y + 60);
	BRect moved = wider.OffsetByCopy(50, 60);
	bool followed =
		WaitForPicture([&](const WaylandPixels& pixels) { return TickerAt(pixels, moved, 1); },
			10 * kSecond);
	pointer.Release(BTN_LEFT);
	keyboard.Hold(nullptr);
	compositor.Screenshot(ArtifactsDirectory() + "/wayland-ticker-toplevel.png");
	ASSERT_TRUE(followed) << Output(log);

	// The program knows the size it was given; the place is the compositor's.
	EXPECT_EQ(Quit(), 1) << Output(log);
	EXPECT_EQ(StoredFrame().IntegerWidth() + 1, 490);
}

TEST_F(TickerWaylandTest, ASecondStartActivatesTheFirstsTicker)
{
	Open(WaylandCompositor::kSway);
	if (IsSkipped() || HasFatalFailure())
		return;
	// A window that can take the focus: the ticker as an xdg_toplevel.
	const std::map<std::string, std::string> toplevel = {{"NEWSVANE_NO_LAYER_SHELL", "1"}};
	const std::string log = home.File("first.log");
	StartProgram(log, "", toplevel);
	BRect ticker;
	ASSERT_TRUE(WaitForWindow("Newsvane", true, &ticker)) << Output(log);
	// The Options window over it takes the focus.
	BRect options;
	OpenOptionsFromMenu(int(ticker.left) + 100, int(ticker.top) + 20, &options, log);
	if (HasFatalFailure())
		return;
	bigtime_t deadline = system_time() + 10 * kSecond;
	while (!compositor.WindowFocused("Options") && system_time() < deadline)
		snooze(100000);
	ASSERT_TRUE(compositor.WindowFocused("Options"));

	// The second start asks the first to raise its ticker, and ends.
	const std::string secondLog = home.File("second.log");
	std::unique_ptr<ChildProcess> first = std::move(program);
	StartProgram(secondLog, "", toplevel);
	EXPECT_EQ(program->Wait(20 * kSecond), 0) << Output(secondLog);
	deadline = system_time() + 10 * kSecond;
	while (!compositor.WindowFocused("Newsvane") && system_time() < deadline)
		snooze(100000);
	EXPECT_TRUE(compositor.WindowFocused("Newsvane")) << Output(log) << compositor.Log();
	program = std::move(first);
	EXPECT_EQ(Quit(), 1) << Output(log);
}

namespace {

// Where "show on all workspaces" puts the ticker: below the windows, as a
// desktop gadget, or above them.
struct LayerCase {
	bool onAllWorkspaces;
	bool aboveWindows;
};

void PrintTo(const LayerCase& layer, std::ostream* out)
{
	*out << (layer.onAllWorkspaces ? "on all workspaces" : "on the current workspace");
}

class TickerLayerWaylandTest : public TickerWaylandTest,
							   public testing::WithParamInterface<LayerCase> {};

}  // namespace

TEST_P(TickerLayerWaylandTest, TickerLiesBelowOrAboveTheWindows)
{
	onAllWorkspaces = GetParam().onAllWorkspaces;
	Open(WaylandCompositor::kSway);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("layer.log");
	StartProgram(log);
	ASSERT_TRUE(WaitForPicture([](const WaylandPixels&
									   pixels) { return TickerAt(pixels, kStoredFrame, 1); },
		20 * kSecond))
		<< Output(log);
	// sway puts the Options window in the middle of the output, over the
	// ticker's right end.
	BRect options;
	OpenOptionsFromMenu(int(kStoredFrame.left) + 100, int(kStoredFrame.top) + 20, &options, log);
	if (HasFatalFailure())
		return;
	BRect common = options & kStoredFrame;
	ASSERT_TRUE(common.IsValid()) << "the windows do not meet";
	int x = int(common.left + common.right) / 2, y = int(common.top + common.bottom) / 2;
	// The panel's grey of the Options window, or the ticker's black.
	bool above = GetParam().aboveWindows;
	EXPECT_TRUE(WaitForPicture(
		[&](const WaylandPixels& pixels) {
			int r, g, b;
			pixels.At(x, y, &r, &g, &b);
			return above ? (r | g | b) == 0 : r == 216 && g == 216 && b == 216;
		},
		10 * kSecond))
		<< Output(log);
	compositor.Screenshot(
		ArtifactsDirectory() + "/wayland-layer-" + std::string(above ? "top" : "bottom") + ".png");
	EXPECT_EQ(Quit(), 1) << Output(log);
}

INSTANTIATE_TEST_SUITE_P(Workspaces, TickerLayerWaylandTest,
	testing::Values(LayerCase{false, false}, LayerCase{true, true}));

namespace {

// An output's scale as sway is given it, and how many of its pixels a
// logical unit of the program then takes on the screenshot.
struct ScaleCase {
	const char* scale;
	float factor;
	// Whether the text must show detail finer than a logical pixel: the
	// program drew at the output's scale and the compositor did not
	// enlarge it.
	bool finerThanUnits;
	// The ticker's buffer: its 390x150 units at the output's own scale,
	// fractional too, so the compositor shows it pixel for pixel.
	int bufferWidth;
	int bufferHeight;
};

void PrintTo(const ScaleCase& scale, std::ostream* out)
{
	*out << "scale " << scale.scale;
}

class TickerScaleWaylandTest : public TickerWaylandTest,
							   public testing::WithParamInterface<ScaleCase> {};

// The aligned blocks of factor x factor pixels in the area that are not of
// one colour: none when a picture of logical pixels was only enlarged.
int MixedBlocks(const WaylandPixels& pixels, int left, int top, int right, int bottom, int factor)
{
	int mixed = 0;
	for (int y = top; y + factor - 1 <= bottom; y += factor) {
		for (int x = left; x + factor - 1 <= right; x += factor) {
			int r0, g0, b0;
			pixels.At(x, y, &r0, &g0, &b0);
			bool same = true;
			for (int dy = 0; dy < factor && same; dy++) {
				for (int dx = 0; dx < factor && same; dx++) {
					int r, g, b;
					pixels.At(x + dx, y + dy, &r, &g, &b);
					same = r == r0 && g == g0 && b == b0;
				}
			}
			mixed += !same;
		}
	}
	return mixed;
}

}  // namespace

TEST_P(TickerScaleWaylandTest, TickerOpensAtItsStoredLogicalFrameDrawnAtTheOutputsScale)
{
	WaylandCompositor::Options options;
	options.scale = GetParam().scale;
	Open(WaylandCompositor::kSway, options);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("scale.log");
	// The protocol's trace tells the buffers' sizes.
	StartProgram(log, "", {{"WAYLAND_DEBUG", "client"}});
	float factor = GetParam().factor;
	ASSERT_TRUE(WaitForPicture([&](const WaylandPixels&
									   pixels) { return TickerAt(pixels, kStoredFrame, factor); },
		20 * kSecond))
		<< Output(log);
	compositor.Screenshot(
		ArtifactsDirectory() + "/wayland-ticker-scale" + std::string(GetParam().scale) + ".png");
	if (GetParam().finerThanUnits) {
		int blocks = MixedBlocks(shot, int(kStoredFrame.left * factor),
			int(kStoredFrame.top * factor), int((kStoredFrame.right + 1) * factor) - 1,
			int((kStoredFrame.bottom + 1) * factor) - 1, int(factor));
		EXPECT_GT(blocks, 100) << "the text was drawn at one pixel a unit and enlarged";
	}
	std::string buffer = ", 0, " + std::to_string(GetParam().bufferWidth) + ", "
						 + std::to_string(GetParam().bufferHeight) + ", "
						 + std::to_string(GetParam().bufferWidth * 4) + ", ";
	EXPECT_NE(Output(log).find("create_buffer(new id wl_buffer@"), std::string::npos);
	EXPECT_NE(Output(log).find(buffer), std::string::npos) << "no buffer" << buffer;
	EXPECT_EQ(Quit(), 1);
	EXPECT_EQ(StoredFrame(), kStoredFrame);
}

INSTANTIATE_TEST_SUITE_P(Scales, TickerScaleWaylandTest,
	testing::Values(ScaleCase{"2", 2, true, 780, 300}, ScaleCase{"1.5", 1.5f, false, 585, 225}));

TEST_F(TickerWaylandTest, TickerOpensOnTheOutputItsStoredFrameIsOn)
{
	WaylandCompositor::Options options;
	options.outputs = 2;
	// On the second of two outputs side by side, 1280 units wide each.
	const BRect frame(1480, 150, 1869, 299);
	Open(WaylandCompositor::kSway, options, frame);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("outputs.log");
	StartProgram(log);
	ASSERT_TRUE(
		WaitForPicture([&](const WaylandPixels& pixels) { return TickerAt(pixels, frame, 1); },
			20 * kSecond))
		<< Output(log);
	compositor.Screenshot(ArtifactsDirectory() + "/wayland-two-outputs.png");
	EXPECT_EQ(Quit(), 1) << Output(log);
	EXPECT_EQ(StoredFrame(), frame);
}

TEST_F(TickerWaylandTest, ALostCompositorEndsTheProgramWithItsSettingsSaved)
{
	Open(WaylandCompositor::kSway);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("lost.log");
	StartProgram(log);
	ASSERT_TRUE(WaitForPicture([](const WaylandPixels&
									   pixels) { return TickerAt(pixels, kStoredFrame, 1); },
		20 * kSecond))
		<< Output(log);
	// Read at the start; written again only by the program's end.
	RemoveTree(home.File("config/Newsvane.settings"));
	compositor.Stop();
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
	EXPECT_NE(Output(log).find("lost the connection to the display\n"), std::string::npos)
		<< Output(log);
	EXPECT_EQ(StoredFrame(), kStoredFrame) << Output(log);
}

namespace {

// Two outputs side by side that ask for different scales: 1 on the left,
// 2 on the right (1280 and 640 units wide).
WaylandCompositor::Options MixedScales()
{
	WaylandCompositor::Options options;
	options.outputs = 2;
	options.scales = {"1", "2"};
	return options;
}

// Where the protocol's trace, from offset on, shows a buffer of that size
// made; waits for it up to timeout. npos when none came.
size_t WaitForBuffer(const std::string& log, int width, int height, size_t offset,
	bigtime_t timeout)
{
	std::string buffer = ", 0, " + std::to_string(width) + ", " + std::to_string(height) + ", "
						 + std::to_string(width * 4) + ", ";
	bigtime_t deadline = system_time() + timeout;
	for (;;) {
		std::string trace = FileExists(log) ? ReadFile(log) : "";
		size_t found = offset < trace.size() ? trace.find(buffer, offset) : std::string::npos;
		if (found != std::string::npos || system_time() > deadline)
			return found;
		snooze(50000);
	}
}

}  // namespace

// The layer surface opens at the scale of the output its stored frame is
// on, and a drag onto the other output shows it there, drawn at that one's.
TEST_F(TickerWaylandTest, TheTickerDrawsAtTheScaleOfTheOutputItIsDroppedOn)
{
	const BRect onTheRight(1380, 100, 1769, 249);
	Open(WaylandCompositor::kSway, MixedScales(), onTheRight);
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("mixed.log");
	StartProgram(log, "", {{"WAYLAND_DEBUG", "client"}});
	size_t sharp = WaitForBuffer(log, 780, 300, 0, 20 * kSecond);
	ASSERT_NE(sharp, std::string::npos) << "not drawn at 2 on the right";
	// grim takes the outputs at the largest scale.
	ASSERT_TRUE(
		WaitForPicture([&](const WaylandPixels& pixels) { return TickerAt(pixels, onTheRight, 2); },
			20 * kSecond));

	keyboard.Hold(XKB_MOD_NAME_ALT);
	int y = int(onTheRight.top) + 70;
	pointer.MoveTo(onTheRight.left + 120, y);
	pointer.Press(BTN_LEFT);
	pointer.MoveTo(onTheRight.left + 120 - 900, y + 50);
	pointer.Release(BTN_LEFT);
	keyboard.Hold(nullptr);
	const BRect onTheLeft = onTheRight.OffsetByCopy(-900, 50);
	EXPECT_NE(WaitForBuffer(log, 390, 150, sharp, 20 * kSecond), std::string::npos)
		<< "not drawn at 1 on the left";
	EXPECT_TRUE(
		WaitForPicture([&](const WaylandPixels& pixels) { return TickerAt(pixels, onTheLeft, 2); },
			20 * kSecond));
	compositor.Screenshot(ArtifactsDirectory() + "/wayland-mixed-scales-dropped.png");
	EXPECT_EQ(Quit(), 1);
	EXPECT_EQ(StoredFrame(), onTheLeft);
}

// Without the layer shell the compositor moves the ticker; the outputs it
// is on then say the scale it draws at, both ways.
TEST_F(TickerWaylandTest, TheToplevelTickerFollowsTheScaleOfTheOutputTheCompositorMovesItTo)
{
	Open(WaylandCompositor::kSway, MixedScales());
	if (IsSkipped() || HasFatalFailure())
		return;
	const std::string log = home.File("mixed-toplevel.log");
	StartProgram(log, "", {{"NEWSVANE_NO_LAYER_SHELL", "1"}, {"WAYLAND_DEBUG", "client"}});
	ASSERT_TRUE(WaitForWindow("Newsvane")) << Output(log);
	const std::string window = "[app_id=\"org.newsvane.Newsvane\"] ";
	size_t offset = 0;
	for (const auto& [x, width, height] :
		{std::tuple{100, 390, 150}, std::tuple{1400, 780, 300}, std::tuple{300, 390, 150}}) {
		SCOPED_TRACE("moved to " + std::to_string(x));
		compositor.Swaymsg("'" + window + "move absolute position " + std::to_string(x) + " 100'");
		offset = WaitForBuffer(log, width, height, offset, 20 * kSecond);
		ASSERT_NE(offset, std::string::npos) << compositor.Swaymsg("-t get_tree");
		offset++;
		BRect frame;
		ASSERT_TRUE(WaitForWindow("Newsvane", true, &frame));
		EXPECT_EQ(frame.LeftTop(), BPoint(x, 100));
		EXPECT_EQ(frame.IntegerWidth() + 1, 390);
	}
	EXPECT_EQ(Quit(), 1);
}

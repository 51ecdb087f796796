// The application object driven through its messages on the headless display:
// a temporary home, settings directory and application directory, the loop
// on a thread of its own, and the fetch requests counted at a stand-in
// looper, so that nothing is ever fetched.

#include "app/NewsvaneApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "Handler.h"
#include "HeadlessDisplay.h"
#include "Looper.h"
#include "Message.h"
#include "OS.h"
#include "Path.h"
#include "Window.h"

#include "common/AppMessages.h"
#include "Events.h"
#include "desktop/InstanceLock.h"
#include "settings/NewsvaneSettings.h"
#include "settings/SettingsFile.h"
#include "TempDir.h"
#include "TestHttpServer.h"

// Fontconfig keeps its configuration for the life of the process; the leak
// checker of sanitizer builds reports it when the test ends. Weak, so that a
// definition elsewhere in the build takes precedence.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

namespace {

const int kWaitSeconds = 20;

// Counts the messages of one kind handled so far.
using Counter = Events;

// Stands in for the fetcher: counts the fetch requests.
class FetchRecorder : public BLooper {
public:
	FetchRecorder() : BLooper("fetch recorder") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kMsgFetchPages)
			fetches.Note();
		else if (message->what == 'mark')
			marks.Note();
	}

	// The fetch requests posted before this call, all of them received.
	int Fetches()
	{
		int expected = marks.Count() + 1;
		PostMessage('mark');
		EXPECT_TRUE(marks.Wait(expected, kWaitSeconds));
		return fetches.Count();
	}

	Counter fetches;
	Counter marks;
};

// A handler in the application's looper: once it has a message, every
// message posted to the application before it has been handled.
class Barrier : public BHandler {
public:
	Barrier() : BHandler("barrier") {}
	void MessageReceived(BMessage*) override { passed.Note(); }
	Counter passed;
};

// Threads of this process with the given name.
int ThreadsNamed(const std::string& name)
{
	int count = 0;
	DIR* tasks = opendir("/proc/self/task");
	if (tasks == nullptr)
		return -1;
	while (dirent* entry = readdir(tasks)) {
		if (entry->d_name[0] == '.')
			continue;
		// A thread may end between the listing and the read.
		std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
		std::string threadName;
		if (std::getline(comm, threadName) && threadName == name)
			count++;
	}
	closedir(tasks);
	return count;
}

class NewsvaneAppTest : public testing::Test {
protected:
	static void SetUpTestSuite() { BHeadlessDisplay::Select(); }

	void SetUp() override
	{
		recorder = new FetchRecorder();
		recorder->Run();
	}

	void TearDown() override
	{
		Quit();
		if (recorder->Lock())
			recorder->Quit();
	}

	std::string SettingsPath() const { return configDir.File("Newsvane.settings"); }

	// A settings file as a previous run leaves it, so that the next start is
	// a normal one.
	void WriteSettings(bool pollOnce, int32 pollInterval, BRect frame = BRect(10, 10, 400, 160))
	{
		NewsvaneSettings settings(BPath(appDir.Path().c_str()), "2001-03-10");
		ASSERT_TRUE(settings.isInit);
		settings.PollOnce = pollOnce;
		settings.PollInterval = pollInterval;
		settings.WindowRect = frame;
		ASSERT_TRUE(WriteSettingsFile(BPath(SettingsPath().c_str()), &settings));
	}

	std::unique_ptr<NewsvaneSettings> ReadSettings()
	{
		return std::unique_ptr<NewsvaneSettings>(ReadSettingsFile(BPath(SettingsPath().c_str()),
			BPath(appDir.Path().c_str()), "2001-03-10"));
	}

	// The fetch requests go to the recorder, or with realFetcher to the
	// program's own fetcher.
	void Start(bool realFetcher = false)
	{
		app = new NewsvaneApp(BPath(appDir.Path().c_str()), realFetcher ? nullptr : recorder);
		ASSERT_TRUE(app->isInit);
		app->Lock();
		app->AddHandler(&barrier);
		app->Unlock();
		loop = std::thread([this] { app->Run(); });
		Sync();
		// The ticker has started its animation (and said so).
		for (BWindow* window : BHeadlessDisplay::Windows())
			ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	}

	// Everything posted to the application so far has been handled.
	void Sync()
	{
		int expected = barrier.passed.Count() + 1;
		app->PostMessage('sync', &barrier);
		ASSERT_TRUE(barrier.passed.Wait(expected, kWaitSeconds));
	}

	void Post(uint32 what, int times = 1)
	{
		for (int i = 0; i < times; i++)
			ASSERT_EQ(app->PostMessage(what), B_OK);
	}

	// Through the quit protocol, or with unconditional by ending the loop
	// at once, without asking anyone.
	void Quit(bool unconditional = false)
	{
		if (app == nullptr)
			return;
		if (unconditional)
			app->Quit();
		else
			app->PostMessage(B_QUIT_REQUESTED);
		loop.join();
		app->Lock();
		app->RemoveHandler(&barrier);
		app->Unlock();
		delete app;
		app = nullptr;
	}

	std::vector<BWindow*> WindowsTitled(const std::string& title)
	{
		std::vector<BWindow*> found;
		for (BWindow* window : BHeadlessDisplay::Windows()) {
			if (window->Title() != nullptr && title == window->Title())
				found.push_back(window);
		}
		return found;
	}

	TempDir home;
	TempDir configDir;
	TempDir appDir;
	ScopedEnv homeEnv{"HOME", home.Path().c_str()};
	ScopedEnv configEnv{"XDG_CONFIG_HOME", configDir.Path().c_str()};
	ScopedEnv dataEnv{"XDG_DATA_HOME", home.File("data").c_str()};
	ScopedEnv cacheEnv{"XDG_CACHE_HOME", home.File("cache").c_str()};
	FetchRecorder* recorder = nullptr;
	Barrier barrier;
	NewsvaneApp* app = nullptr;
	std::thread loop;
};

}  // namespace

// Every case leaves the pulse counter, which lives as long as the program, at
// zero for the next one.
TEST_F(NewsvaneAppTest, PulsesRequestAFetchEveryPollIntervalMinutes)
{
	struct Step {
		int pulses;
		int fetchesAfter;  // timed requests so far
	};
	struct Case {
		bool pollOnce;
		int32 pollInterval;
		std::vector<Step> steps;
	} cases[] = {
		{true, 1, {{3, 0}}},
		{false, 0, {{1, 1}, {2, 3}}},
		{false, 1, {{1, 1}, {2, 3}}},
		{false, 30, {{29, 0}, {1, 1}, {29, 1}, {1, 2}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(
			testing::Message() << "PollOnce " << c.pollOnce << ", PollInterval " << c.pollInterval);
		WriteSettings(c.pollOnce, c.pollInterval);
		int before = recorder->Fetches();
		Start();
		// A normal start fetches at once, whatever the poll settings.
		EXPECT_EQ(recorder->Fetches() - before, 1);
		EXPECT_EQ(app->PulseRate(), 60000000);
		for (const Step& step : c.steps) {
			Post(B_PULSE, step.pulses);
			Sync();
			EXPECT_EQ(recorder->Fetches() - before - 1, step.fetchesAfter);
		}
		Quit();
	}
}

TEST_F(NewsvaneAppTest, FirstStartFetchesOnlyAfterTheFirstApply)
{
	Start();
	EXPECT_EQ(recorder->Fetches(), 0);
	std::vector<BWindow*> options = WindowsTitled("Options");
	ASSERT_EQ(options.size(), 1u);
	EXPECT_EQ(options[0]->Frame(), BRect(40, 40, 270, 470));
	// The first-start settings poll once: pulses request nothing.
	Post(B_PULSE, 2);
	Sync();
	EXPECT_EQ(recorder->Fetches(), 0);

	testing::internal::CaptureStdout();
	Post(kMsgSetupQuit);
	Sync();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Setup quit\n");
	EXPECT_EQ(recorder->Fetches(), 1);

	testing::internal::CaptureStdout();
	Post(kMsgSetupQuit);
	Sync();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Setup quit\n");
	EXPECT_EQ(recorder->Fetches(), 1);

	// The frame stored at quit is where the ticker is then.
	std::vector<BWindow*> tickers = WindowsTitled("Newsvane");
	ASSERT_EQ(tickers.size(), 1u);
	BHeadlessDisplay::UserMove(tickers[0], BPoint(321, 123));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(tickers[0]));
	BRect frame = tickers[0]->Frame();
	ASSERT_EQ(frame.LeftTop(), BPoint(321, 123));
	testing::internal::CaptureStdout();
	Quit();
	std::string out = testing::internal::GetCapturedStdout();
	std::ostringstream line;
	line << "app: quit requested\nwnd " << frame.left << " " << frame.top << " " << frame.right
		 << " " << frame.bottom << "\n";
	EXPECT_NE(out.find(line.str()), std::string::npos) << out;
	std::unique_ptr<NewsvaneSettings> saved = ReadSettings();
	ASSERT_TRUE(saved != nullptr);
	EXPECT_EQ(saved->WindowRect, frame);
}

TEST_F(NewsvaneAppTest, EveryOpenOptionsOpensAnotherWindow)
{
	WriteSettings(true, 30);
	Start();
	EXPECT_TRUE(WindowsTitled("Options").empty());

	// The second request finds the first window open and opens another. Each
	// window has drawn before the next one comes: the thread checker cannot
	// see the locks inside the drawing library, which two windows drawing at
	// once would share.
	for (size_t open = 1; open <= 2; open++) {
		testing::internal::CaptureStdout();
		Post(kMsgOpenOptions);
		Sync();
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_NE(out.find("option message\n"), std::string::npos) << out;
		std::vector<BWindow*> options = WindowsTitled("Options");
		ASSERT_EQ(options.size(), open);
		for (BWindow* window : options)
			ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	}
}

TEST_F(NewsvaneAppTest, SelectWithoutAnOpenableLinkOpensNothing)
{
	struct Case {
		const char* link;  // nullptr: no "Link" field
		const char* out;
		const char* errEnd;
	} cases[] = {
		{nullptr, "", "NewsvaneApp::MessageReceived(SELECT): could not find link\n"},
		{"ftp://news.example/a", "Message Link ftp://news.example/a\n",
			"NewsvaneApp::MessageReceived(SELECT): could not exec link\n"},
	};
	WriteSettings(true, 30);
	Start();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.link != nullptr ? c.link : "(none)");
		BMessage select(kMsgSelect);
		if (c.link != nullptr)
			select.AddString("Link", c.link);
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		ASSERT_EQ(app->PostMessage(&select), B_OK);
		Sync();
		std::string err = testing::internal::GetCapturedStderr();
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(out, c.out);
		ASSERT_GE(err.size(), strlen(c.errEnd)) << err;
		EXPECT_EQ(err.substr(err.size() - strlen(c.errEnd)), c.errEnd);
		if (c.link == nullptr) {
			EXPECT_EQ(err, c.errEnd);
		}
	}
	EXPECT_EQ(recorder->Fetches(), 1);
}

// An application whose loop is ended without the quit protocol still stops
// its fetcher, in the middle of a download, before the settings it reads go.
TEST_F(NewsvaneAppTest, UnconditionalQuitStopsAFetchUnderWayFirst)
{
	TestHttpServer server;
	// A page that trickles in for minutes, a byte every 50 ms.
	server.Serve("/slow",
		TestReply::Pieces("HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x'), 1, 50));
	WriteFile(appDir.File("Services/slow.service"), "Slow\n" + server.Url("/slow") + "\nslow.pl\n");
	WriteFile(appDir.File("Services/slow.pl"), "print while <>;\n");
	WriteSettings(true, 30);
	Start(true);
	ASSERT_TRUE(server.WaitForRequests(1, 20000));
	EXPECT_EQ(ThreadsNamed("HtmlFetcher"), 1);

	Quit(true);
	// The fetcher has finished by now; the system thread under it ends a
	// moment later. Left running, it would trickle on for minutes.
	bigtime_t deadline = system_time() + 10000000;
	while (ThreadsNamed("HtmlFetcher") > 0 && system_time() < deadline)
		snooze(10000);
	EXPECT_EQ(ThreadsNamed("HtmlFetcher"), 0);
}

// A settings file may hold any frame: one of 100000 x 100000 made every start
// abort (the window's pixels cannot be allocated), one a few pixels tall made
// the ticker's frame loop run away. The ticker opens on the screen (the
// headless one is 1920 x 1080) with room for a line, and is stored at quit
// with that room at the least.
TEST_F(NewsvaneAppTest, StoredFrameIsFittedToTheScreenAndToALine)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		BRect stored;
		BRect opened;
	} cases[] = {
		{BRect(10, 10, 400, 160), BRect(10, 10, 400, 160)},
		{BRect(0, 0, 100000, 100000), BRect(0, 0, 1919, 1079)},
		{BRect(-500, 200, 99999, 300), BRect(0, 200, 1919, 300)},
		{BRect(3000, 2000, 3390, 2150), BRect(1529, 929, 1919, 1079)},
		{BRect(10, 10, 12, 11), BRect(10, 10, 110, 40)},
		{BRect(50, 60, 40, 50), BRect(50, 60, 150, 90)},
		{BRect(nan, 20, 400, nan), BRect(0, 20, 400, 50)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "stored " << c.stored.left << " " << c.stored.top << " "
										<< c.stored.right << " " << c.stored.bottom);
		WriteSettings(true, 30, c.stored);
		Start();
		std::vector<BWindow*> tickers = WindowsTitled("Newsvane");
		ASSERT_EQ(tickers.size(), 1u);
		EXPECT_EQ(tickers[0]->Frame(), c.opened);
		Quit();
		std::unique_ptr<NewsvaneSettings> saved = ReadSettings();
		ASSERT_TRUE(saved != nullptr);
		EXPECT_EQ(saved->WindowRect, c.opened);
	}

	// Shrunk while it runs, the ticker still draws; it is stored with room
	// for a line.
	WriteSettings(true, 30);
	Start();
	std::vector<BWindow*> tickers = WindowsTitled("Newsvane");
	ASSERT_EQ(tickers.size(), 1u);
	BHeadlessDisplay::UserResize(tickers[0], 3, 0);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(tickers[0]));
	ASSERT_EQ(tickers[0]->Frame(), BRect(10, 10, 13, 10));
	Quit();
	std::unique_ptr<NewsvaneSettings> saved = ReadSettings();
	ASSERT_TRUE(saved != nullptr);
	EXPECT_EQ(saved->WindowRect, BRect(10, 10, 110, 40));
}

// A session that ends sends SIGTERM; the program ended at once and the
// moved window and the applied Options were lost. Now each quit signal is
// the application's quit request and the settings are saved as at a close.
TEST_F(NewsvaneAppTest, AQuitSignalSavesTheSettingsAsAClose)
{
	for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
		SCOPED_TRACE(strsignal(signal));
		WriteSettings(true, 30);
		Start();
		std::vector<BWindow*> tickers = WindowsTitled("Newsvane");
		ASSERT_EQ(tickers.size(), 1u);
		BHeadlessDisplay::UserMove(tickers[0], BPoint(321, 123));
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(tickers[0]));
		BRect frame = tickers[0]->Frame();

		testing::internal::CaptureStdout();
		ASSERT_EQ(kill(getpid(), signal), 0);
		// The loop ends on its own, through the quit protocol.
		loop.join();
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_NE(out.find("app: quit requested\n"), std::string::npos) << out;
		app->Lock();
		app->RemoveHandler(&barrier);
		app->Unlock();
		delete app;
		app = nullptr;

		std::unique_ptr<NewsvaneSettings> saved = ReadSettings();
		ASSERT_TRUE(saved != nullptr);
		EXPECT_EQ(saved->WindowRect, frame);
		EXPECT_TRUE(WindowsTitled("Newsvane").empty());
	}
}

// A second start ran beside the first on the same services directory, and
// both wrote the same downloads and headline file.
TEST_F(NewsvaneAppTest, ASecondStartRaisesTheRunningOneAndStops)
{
	WriteSettings(true, 30);
	std::string services = appDir.File("Services");
	{
		// Another process's instance, as far as this one can tell.
		InstanceLock running;
		ASSERT_EQ(running.Acquire(services), InstanceLock::kAcquired);
		Events raises;
		ASSERT_TRUE(running.Listen([&] { raises.Note(); }));
		std::string settingsBefore = ReadFile(SettingsPath());

		testing::internal::CaptureStderr();
		std::unique_ptr<NewsvaneApp> second =
			std::make_unique<NewsvaneApp>(BPath(appDir.Path().c_str()), recorder);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_FALSE(second->isInit);
		EXPECT_TRUE(second->alreadyRunning);
		EXPECT_EQ(err,
			"Newsvane is already running with the services directory " + services + "\n");
		EXPECT_TRUE(raises.Wait(1, kWaitSeconds));
		EXPECT_TRUE(BHeadlessDisplay::Windows().empty()) << "no ticker of its own";
		second.reset();
		EXPECT_EQ(ReadFile(SettingsPath()), settingsBefore) << "it saved nothing";
	}

	// The running program raises its ticker when a later start asks.
	Start();
	EXPECT_FALSE(app->alreadyRunning);
	std::vector<BWindow*> tickers = WindowsTitled("Newsvane");
	ASSERT_EQ(tickers.size(), 1u);
	ASSERT_FALSE(tickers[0]->IsActive());
	InstanceLock later;
	EXPECT_EQ(later.Acquire(services), InstanceLock::kHeldElsewhere);
	testing::internal::CaptureStdout();
	ASSERT_TRUE(InstanceLock::AskToRaise(services));
	bool active = false;
	for (int i = 0; i < 2000 && !active; i++) {
		Sync();
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(tickers[0]));
		active = tickers[0]->IsActive();
		if (!active)
			snooze(10000);
	}
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_TRUE(active);
	EXPECT_NE(out.find("raising the ticker"), std::string::npos) << out;
	Quit();
}

/*
 * Exercises BApplication by running real message loops on the test thread and recording in
 * subclass fields what its hooks saw. The tests that run a loop let a hook, a helper thread or a
 * signal end it, and check the recorded values after Run has returned. Helper threads get raw
 * pointers to the application, so they are joined before it is deleted.
 */
#include "Application.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "Message.h"

namespace {

const char* kSignature = "application/x-vnd.Newsvane-test";

// Every test makes its own application and deletes it at its end: one per
// process at a time.
class PulseApp : public BApplication {
public:
	PulseApp(bigtime_t rate, int pulsesWanted)
		: BApplication(kSignature), fRate(rate), fPulsesWanted(pulsesWanted)
	{
	}

	// The pulse is switched on here and not before Run, so that the first one can be measured from
	// readyToRunTime.
	void ReadyToRun() override
	{
		readyToRunCalls++;
		readyToRunTime = system_time();
		// A stray B_READY_TO_RUN must not call it again.
		PostMessage(B_READY_TO_RUN);
		SetPulseRate(fRate);
		if (flood)
			PostMessage('BUSY');
	}

	void Pulse() override
	{
		pulseTimes.push_back(system_time());
		// Accumulated with &= so that one pulse on a wrong thread still shows at the end of the
		// test.
		pulseOnLoopThread &= find_thread(nullptr) == Thread() && IsLocked();
		// An equality, so Quit is called once; a pulse delivered after it would still be recorded
		// and would fail the count in the test.
		if (int(pulseTimes.size()) == fPulsesWanted)
			Quit();
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'BUSY') {
			// Keeps the queue from ever being empty. A pulse that never comes
			// would keep this going; give up long before the test's timeout.
			if (++busyCount > 5000000) {
				starved = true;
				Quit();
				return;
			}
			// Each handled message posts the next one, so the single post in ReadyToRun keeps the
			// queue filled until the loop quits.
			PostMessage('BUSY');
			return;
		}
		BApplication::MessageReceived(message);
	}

	int readyToRunCalls = 0;
	bigtime_t readyToRunTime = 0;
	std::vector<bigtime_t> pulseTimes;
	bool pulseOnLoopThread = true;
	bool flood = false;
	long busyCount = 0;
	bool starved = false;

private:
	bigtime_t fRate;
	int fPulsesWanted;
};

}  // namespace

TEST(Application, CallsReadyToRunOnceThenPulsesAtTheRate)
{
	const bigtime_t kRate = 20000;
	const int kPulses = 10;
	auto app = std::make_unique<PulseApp>(kRate, kPulses);
	ASSERT_EQ(app->InitCheck(), B_OK);
	EXPECT_EQ(be_app, app.get());

	app->Run();
	EXPECT_EQ(app->readyToRunCalls, 1);
	ASSERT_EQ(app->pulseTimes.size(), size_t(kPulses));
	EXPECT_TRUE(app->pulseOnLoopThread);
	// At least 18000 microseconds must pass before the first pulse, so one that fires as soon as
	// the rate is set fails here.
	EXPECT_GE(app->pulseTimes.front() - app->readyToRunTime, kRate * 9 / 10);
	// The pulse holds the rate on average: never faster, and on a loaded
	// machine under a sanitizer still within a generous bound.
	bigtime_t span = app->pulseTimes.back() - app->pulseTimes.front();
	// Ten pulses have nine gaps, nominally 9 * 20000 = 180000 microseconds; the accepted span runs
	// from 162000 up to, but not including, 4500000.
	EXPECT_GE(span, (kPulses - 1) * kRate * 9 / 10);
	EXPECT_LT(span, (kPulses - 1) * kRate * 25);
	EXPECT_EQ(app->PulseRate(), kRate);

	// Deleted by hand so that the clearing of be_app can be checked.
	app.reset();
	EXPECT_EQ(be_app, nullptr);
}

TEST(Application, PulsesKeepComingWhileMessagesKeepArriving)
{
	auto app = std::make_unique<PulseApp>(10000, 3);
	app->flood = true;
	app->Run();
	EXPECT_FALSE(app->starved) << "a busy queue must not starve the pulse";
	EXPECT_EQ(app->pulseTimes.size(), 3u);
	// Shows that the flood took place; without it the starvation check would prove nothing.
	EXPECT_GT(app->busyCount, 0);
}

namespace {

class StopPulseApp : public BApplication {
public:
	StopPulseApp() : BApplication(kSignature) {}

	void ReadyToRun() override { SetPulseRate(5000); }

	void Pulse() override
	{
		if (++pulses == 3) {
			// Switched off from within a pulse. The loop then stays alive for another 100 ms,
			// twenty periods of 5 ms, so a pulse that still came would raise the count above 3.
			SetPulseRate(0);
			// Wait many periods; no further pulse may come meanwhile.
			laterThread = spawn_thread(&_PostLater, "later", B_NORMAL_PRIORITY, this);
			resume_thread(laterThread);
		}
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'DONE') {
			Quit();
			return;
		}
		BApplication::MessageReceived(message);
	}

	int pulses = 0;
	thread_id laterThread = -1;

private:
	static int32 _PostLater(void* app)
	{
		snooze(100000);
		return static_cast<BApplication*>(app)->PostMessage('DONE');
	}
};

}  // namespace

TEST(Application, APulseRateOfZeroStopsThePulse)
{
	auto app = std::make_unique<StopPulseApp>();
	app->Run();
	// The thread posts through a raw pointer to the application, so it must have ended before app
	// is deleted.
	wait_for_thread(app->laterThread, nullptr);
	EXPECT_EQ(app->pulses, 3);
	EXPECT_EQ(app->PulseRate(), 0);
}

namespace {

class QuitApp : public BApplication {
public:
	QuitApp() : BApplication(kSignature) {}

	bool QuitRequested() override
	{
		quitRequests++;
		// Requests before number allowAfter are refused here without reaching the base class,
		// because && stops at the first false operand.
		return quitRequests >= allowAfter && BApplication::QuitRequested();
	}

	int quitRequests = 0;
	int allowAfter = 1;
};

int32 PostQuitRequests(void* app)
{
	BApplication* application = static_cast<BApplication*>(app);
	application->PostMessage(B_QUIT_REQUESTED);
	application->PostMessage(B_QUIT_REQUESTED);
	return 0;
}

int32 QuitFromOutside(void* app)
{
	static_cast<BApplication*>(app)->Quit();
	return 0;
}

}  // namespace

TEST(Application, APostedQuitRequestGoesThroughQuitRequested)
{
	auto app = std::make_unique<QuitApp>();
	// Request 1 tests 1 >= 2 and is refused, so the loop goes on; request 2 tests 2 >= 2 and is
	// passed to the base class, which has no windows to ask.
	app->allowAfter = 2;
	thread_id poster = spawn_thread(PostQuitRequests, "poster", B_NORMAL_PRIORITY, app.get());
	// The poster may run before the loop has started; its requests then wait in the queue, and the
	// outcome is the same.
	resume_thread(poster);
	app->Run();
	wait_for_thread(poster, nullptr);
	EXPECT_EQ(app->quitRequests, 2) << "the first request was refused, the second ended Run";
	EXPECT_EQ(be_app, app.get()) << "Run returns without deleting the application";
	EXPECT_EQ(app->Thread(), find_thread(nullptr)) << "the loop ran on the calling thread";
}

TEST(Application, QuitFromAnotherThreadEndsRun)
{
	auto app = std::make_unique<QuitApp>();
	thread_id quitter = spawn_thread(QuitFromOutside, "quitter", B_NORMAL_PRIORITY, app.get());
	resume_thread(quitter);
	app->Run();
	wait_for_thread(quitter, nullptr);
	EXPECT_EQ(app->quitRequests, 0) << "Quit does not ask";
}

namespace {

// Stands in for a window: a looper that registers itself with the application
// as windows do.
class FakeWindow : public BLooper {
public:
	FakeWindow(const char* name, bool allowQuit, std::atomic<int>* destroyed,
		bool deregister = true)
		: BLooper(name), allowQuit(allowQuit), fDestroyed(destroyed), fDeregister(deregister)
	{
		// Needs an existing application, so a test makes its app before any window.
		be_app->_AddWindow(AsWindow(), this);
	}

	// Without deregistration the application is left with an entry for a deleted object. The
	// counter belongs to the test and outlives the window.
	~FakeWindow() override
	{
		if (fDeregister)
			be_app->_RemoveWindow(AsWindow());
		(*fDestroyed)++;
	}

	// The object is no BWindow, so the result serves as an identity to register and compare; no
	// BWindow member may be called through it.
	BWindow* AsWindow() { return reinterpret_cast<BWindow*>(this); }

	bool QuitRequested() override
	{
		asked++;
		if (!IsLocked() || find_thread(nullptr) != be_app->Thread())
			askedLockedOnAppThread = false;
		return allowQuit;
	}

	// Atomic because the application's thread and the window's own loop thread can both use these
	// fields.
	std::atomic<bool> allowQuit;
	std::atomic<int> asked{0};
	std::atomic<bool> askedLockedOnAppThread{true};

private:
	std::atomic<int>* fDestroyed;
	bool fDeregister;
};

class WindowsApp : public BApplication {
public:
	WindowsApp() : BApplication(kSignature) {}

	void ReadyToRun() override
	{
		PostMessage(B_QUIT_REQUESTED);
		// Queued behind the quit request, so it is handled after the first round of questions has
		// been answered.
		PostMessage('CHK1');
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'CHK1') {
			windowsAfterRefusal = CountWindows();
			// Set before the second request is posted, so that the next round meets no refusal.
			refusingWindow->allowQuit = true;
			PostMessage(B_QUIT_REQUESTED);
			return;
		}
		BApplication::MessageReceived(message);
	}

	bool QuitRequested() override
	{
		// The base class does the asking of the windows; this override just records each answer.
		bool result = BApplication::QuitRequested();
		answers.push_back(result);
		return result;
	}

	FakeWindow* refusingWindow = nullptr;
	int32 windowsAfterRefusal = -1;
	std::vector<bool> answers;
};

}  // namespace

namespace {

// Sends itself a signal as soon as its loop runs; with thenQuit it also asks
// itself to quit right after.
class SignalledApp : public QuitApp {
public:
	SignalledApp(int signal, bool thenQuit) : fSignal(signal), fThenQuit(thenQuit) {}

	void ReadyToRun() override
	{
		// Sent from inside the loop because the quit signals are turned into requests only while
		// Run runs.
		kill(getpid(), fSignal);
		if (fThenQuit)
			PostMessage(B_QUIT_REQUESTED);
	}

private:
	int fSignal;
	bool fThenQuit;
};

sighandler_t CurrentHandler(int signal)
{
	struct sigaction action;
	// With a null new action sigaction changes nothing and reports the one in force.
	sigaction(signal, nullptr, &action);
	return action.sa_handler;
}

}  // namespace

// A session's end (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP)
// ended the process at once, and nothing the quit saves was saved.
TEST(Application, QuitSignalsAreQuitRequestsWhileRunRuns)
{
	for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
		SCOPED_TRACE(strsignal(signal));
		auto app = std::make_unique<SignalledApp>(signal, false);
		app->Run();
		EXPECT_EQ(app->quitRequests, 1);
		EXPECT_EQ(CurrentHandler(signal), SIG_DFL) << "the handler is the process's again";
	}
}

TEST(Application, AnIgnoredQuitSignalStaysIgnored)
{
	// As under nohup.
	struct sigaction ignore = {};
	// Set before Run, which must find the signal already ignored and leave it so.
	ignore.sa_handler = SIG_IGN;
	struct sigaction previous;
	ASSERT_EQ(sigaction(SIGHUP, &ignore, &previous), 0);
	// The ignored signal cannot end the loop, so the application also posts a quit request of its
	// own.
	auto app = std::make_unique<SignalledApp>(SIGHUP, true);
	app->Run();
	EXPECT_EQ(app->quitRequests, 1) << "only the posted request";
	EXPECT_EQ(CurrentHandler(SIGHUP), SIG_IGN);
	// Signal dispositions belong to the process, so the old one is put back for the tests that
	// follow.
	sigaction(SIGHUP, &previous, nullptr);
}

TEST(Application, QuitRequestedAsksEveryWindowAndStopsAtARefusal)
{
	auto app = std::make_unique<WindowsApp>();
	std::atomic<int> destroyed{0};

	// A window that has gone without deregistering: it cannot be locked and
	// is passed over. (The others exist first, so that none of them takes its
	// place in memory.)
	auto* gone = new FakeWindow("gone", true, &destroyed, false);
	auto* agreeing = new FakeWindow("agreeing", true, &destroyed);
	auto* refusing = new FakeWindow("refusing", false, &destroyed);
	auto* neverShown = new FakeWindow("never shown", true, &destroyed);
	// Taken while the object still exists; the stale entry is removed by this address at the end.
	BWindow* goneAsWindow = gone->AsWindow();
	thread_id goneThread = gone->Run();
	gone->PostMessage(B_QUIT_REQUESTED);
	wait_for_thread(goneThread, nullptr);
	// The window's own loop has deleted it by now, while its entry stays with the application.
	ASSERT_EQ(destroyed, 1);

	agreeing->Run();
	refusing->Run();
	app->refusingWindow = refusing;
	EXPECT_EQ(app->CountWindows(), 4);
	// Indices start at 0 and follow the order of registration: the stale entry still holds 0, so
	// the agreeing window is 1 and 4 lies past the end.
	EXPECT_EQ(app->WindowAt(1), agreeing->AsWindow());
	EXPECT_EQ(app->WindowAt(4), nullptr);

	app->Run();
	// In the first round the agreeing window quits and the refusing one ends the questions, which
	// leaves 4 - 1 = 3 entries. In the second round the refusing and the never shown windows quit
	// as well, so destroyed reaches 4 with the one that went before Run.
	EXPECT_EQ(app->answers, (std::vector<bool>{false, true}));
	EXPECT_EQ(app->windowsAfterRefusal, 3) << "the agreeing window quit, the others stayed";
	EXPECT_EQ(destroyed, 4);
	EXPECT_EQ(app->CountWindows(), 1) << "only the stale entry is left";
	app->_RemoveWindow(goneAsWindow);
	EXPECT_EQ(app->CountWindows(), 0);
	(void)neverShown;
}

TEST(Application, GetAppInfoNamesTheRunningProgram)
{
	auto app = std::make_unique<QuitApp>();
	app_info info;
	ASSERT_EQ(app->GetAppInfo(&info), B_OK);
	// On Linux this link names the running executable; realpath resolves it into a buffer it
	// allocates, which is why it is freed below.
	char* real = realpath("/proc/self/exe", nullptr);
	ASSERT_NE(real, nullptr);
	EXPECT_STREQ(info.ref.path, real);
	free(real);
	EXPECT_STREQ(info.signature, kSignature);
	EXPECT_EQ(info.team, getpid());
	EXPECT_EQ(app->GetAppInfo(nullptr), B_BAD_VALUE);
	EXPECT_STREQ(app->Signature(), kSignature);
}

TEST(Application, SignaturesAreCheckedAndOnlyOneApplicationExists)
{
	// A signature needs "application/", in upper or lower case, with a name behind it; an empty or
	// null one is refused like a wrong type.
	const struct {
		const char* signature;
		status_t expected;
	} cases[] = {
		{"application/x-vnd.Newsvane", B_OK},
		{"Application/X-Vnd.Mixed", B_OK},
		{"text/plain", B_BAD_VALUE},
		{"application/", B_BAD_VALUE},
		{"", B_BAD_VALUE},
		{nullptr, B_BAD_VALUE},
	};
	for (const auto& testCase : cases) {
		status_t error = B_ERROR;
		// Deleted at the end of each round, so the next application is again the only one. The
		// error argument and InitCheck must give the same answer.
		auto app = std::make_unique<BApplication>(testCase.signature, &error);
		EXPECT_EQ(error, testCase.expected)
			<< (testCase.signature ? testCase.signature : "nullptr");
		EXPECT_EQ(app->InitCheck(), testCase.expected);
	}

	BApplication first("application/x-vnd.first");
	testing::internal::CaptureStderr();
	{
		// The inner scope deletes the refused application while the first still lives, so be_app
		// can be checked both before and after.
		BApplication second("application/x-vnd.second");
		EXPECT_EQ(second.InitCheck(), B_ALREADY_RUNNING);
		EXPECT_EQ(be_app, &first);
	}
	EXPECT_NE(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(be_app, &first) << "deleting the refused one leaves the first in place";
}

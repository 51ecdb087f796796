/*
 * Runs BLooper objects on their own threads and checks from the test thread how they queue,
 * dispatch, lock and quit. RecordingLooper writes what it handles into a Log that belongs to the
 * test and outlives the looper, and the test waits on the Log's condition variable instead of
 * sleeping. A Gate stops a handler at a known point, so that a busy loop can be set up without a
 * race. Loopers are made with new and deleted through quitting, so the tests end each one by Quit
 * or by a posted request.
 */
#include "Looper.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Message.h"

namespace {

using namespace std::chrono_literals;

// A bound that only a broken looper reaches; it turns a hang into a failure.
const auto kHang = 30s;

// What a looper saw, shared with the test thread.
struct Log {
	// Guards the fields below while the looper's thread may still write them.
	std::mutex lock;
	std::condition_variable changed;
	std::vector<BMessage> messages;
	int quitRequests = 0;
	// The number of handlers running now; maxInside keeps its highest value, so anything above 1
	// means that two messages overlapped.
	int inside = 0;
	int maxInside = 0;
	// These flags are set with |= and never cleared, so one bad message among hundreds still
	// shows.
	bool wrongThread = false;
	bool notLocked = false;
	bool wrongCurrent = false;
	std::string threadName;
	bool destroyed = false;

	bool WaitFor(const std::function<bool()>& condition)
	{
		std::unique_lock<std::mutex> guard(lock);
		// The condition runs with the lock held: it may read the fields, but must not call Codes,
		// which takes the same non-recursive mutex. False means that kHang passed first.
		return changed.wait_for(guard, kHang, condition);
	}

	bool WaitForMessages(size_t count)
	{
		return WaitFor([&] { return messages.size() >= count; });
	}

	bool WaitDestroyed()
	{
		return WaitFor([&] { return destroyed; });
	}

	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> guard(lock);
		std::vector<uint32> codes;
		for (const BMessage& message : messages)
			codes.push_back(message.what);
		return codes;
	}
};

// A gate that a handler waits at until the test opens it.
struct Gate {
	std::mutex lock;
	std::condition_variable changed;
	bool open = false;
	bool reached = false;

	// Sets reached before waiting, so the test knows that the handler has arrived. The gate stays
	// open once opened, and a handler that comes later passes without a wait.
	void Pass()
	{
		std::unique_lock<std::mutex> guard(lock);
		reached = true;
		changed.notify_all();
		changed.wait(guard, [&] { return open; });
	}

	bool WaitReached()
	{
		std::unique_lock<std::mutex> guard(lock);
		return changed.wait_for(guard, kHang, [&] { return reached; });
	}

	void Open()
	{
		std::lock_guard<std::mutex> guard(lock);
		open = true;
		changed.notify_all();
	}
};

class RecordingLooper : public BLooper {
public:
	RecordingLooper(Log* log, const char* name = "recorder", int32 capacity = 200)
		: BLooper(name, B_NORMAL_PRIORITY, capacity), fLog(log)
	{
	}

	// Notifies with the lock held, so the test cannot wake and destroy the Log before notify_all
	// is done. The base class's destructor still follows, so the flag marks the start of the
	// deletion, not its end.
	~RecordingLooper() override
	{
		std::lock_guard<std::mutex> guard(fLog->lock);
		fLog->destroyed = true;
		fLog->changed.notify_all();
	}

	void MessageReceived(BMessage* message) override
	{
		{
			// This lock ends with the block, before the callback runs, as the callback may wait at
			// a gate while the test uses the log.
			std::lock_guard<std::mutex> guard(fLog->lock);
			fLog->inside++;
			fLog->maxInside = std::max(fLog->maxInside, fLog->inside);
			fLog->wrongThread |= find_thread(nullptr) != Thread();
			fLog->notLocked |= !IsLocked();
			fLog->wrongCurrent |= CurrentMessage() != message;
			char name[32] = {};
			pthread_getname_np(pthread_self(), name, sizeof(name));
			fLog->threadName = name;
		}
		if (onMessage)
			onMessage(message);
		std::lock_guard<std::mutex> guard(fLog->lock);
		fLog->inside--;
		// Recorded after the callback, so a message counts as seen only once its handling is over.
		// The log takes a copy and does not depend on the looper's message.
		fLog->messages.push_back(*message);
		fLog->changed.notify_all();
	}

	bool QuitRequested() override
	{
		// Called before the log is locked, so a test can hold the loop here at a gate.
		if (onQuitRequested)
			onQuitRequested();
		std::lock_guard<std::mutex> guard(fLog->lock);
		fLog->quitRequests++;
		fLog->changed.notify_all();
		return allowQuit;
	}

	std::function<void(BMessage*)> onMessage;
	std::function<void()> onQuitRequested;
	bool allowQuit = true;

private:
	// Not owned; it must outlive the looper, whose destructor still writes to it.
	Log* fLog;
};

// Quits a looper from the test thread and waits until it is gone.
void QuitFromOutside(BLooper* looper, Log& log)
{
	// Quit is called with the looper locked, and taking the lock waits for a handler that is still
	// running. A failed assertion leaves only this helper, not the calling test.
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_TRUE(log.WaitDestroyed());
}

// Locks through a pointer to a looper that may be gone. The member call on a
// deleted object is what callers at quit time do; the sanitizer's check of the
// object's type would read the freed memory the lock itself never touches.
__attribute__((no_sanitize("vptr"))) bool LockThroughPointer(BLooper* looper)
{
	return looper->Lock();
}

}  // namespace

TEST(Looper, HandlesMessagesOneAtATimeInOrderOnItsOwnThread)
{
	Log log;
	// The name's 11 characters fit into the 15 that Linux keeps of a thread name. The capacity of
	// 300 holds all 200 messages, which are posted before a loop exists to take them out.
	auto* looper = new RecordingLooper(&log, "HtmlFetcher", 300);
	for (int32 i = 0; i < 200; i++) {
		BMessage message('SEQ ');
		message.AddInt32("n", i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
	}
	EXPECT_EQ(looper->CountQueuedMessages(), 200);
	EXPECT_TRUE(looper->IsMessageWaiting());
	thread_id thread = looper->Run();
	ASSERT_GT(thread, 0);
	EXPECT_EQ(looper->Thread(), thread);
	EXPECT_EQ(looper->Run(), B_ALREADY_RUNNING);

	// Waits before the block below takes the log's lock, since the wait locks it too.
	ASSERT_TRUE(log.WaitForMessages(200));
	{
		std::lock_guard<std::mutex> guard(log.lock);
		for (int32 i = 0; i < 200; i++)
			EXPECT_EQ(log.messages[i].FindInt32("n"), i);
		EXPECT_EQ(log.maxInside, 1) << "messages must be handled one at a time";
		EXPECT_FALSE(log.wrongThread);
		EXPECT_FALSE(log.notLocked) << "the looper is locked while it handles a message";
		EXPECT_FALSE(log.wrongCurrent);
		EXPECT_EQ(log.threadName, "HtmlFetcher");
	}
	// Read under the lock, as the field belongs to the loop's thread.
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CurrentMessage(), nullptr);
	// This thread already holds the looper's lock once, so here Quit is called with two levels
	// held.
	QuitFromOutside(looper, log);
}

namespace {

// The arguments of one posting thread. The test joins the threads before its array of these goes
// out of scope.
struct Poster {
	BLooper* looper;
	int32 id;
	int32 count;
};

int32 PostMany(void* data)
{
	Poster* poster = static_cast<Poster*>(data);
	for (int32 i = 0; i < poster->count; i++) {
		BMessage message('MANY');
		message.AddInt32("poster", poster->id);
		message.AddInt32("seq", i);
		if (poster->looper->PostMessage(&message) != B_OK)
			return B_ERROR;
	}
	return B_OK;
}

}  // namespace

TEST(Looper, PostsFromManyThreadsAllArriveInEachThreadsOrder)
{
	const int32 kThreads = 4;
	const int32 kEach = 250;
	Log log;
	// The capacity equals the total of 4 * 250 = 1000 messages, so no post is refused even if the
	// loop has not handled one yet.
	auto* looper = new RecordingLooper(&log, "many", kThreads * kEach);
	looper->Run();

	Poster posters[kThreads];
	thread_id threads[kThreads];
	for (int32 i = 0; i < kThreads; i++) {
		posters[i] = {looper, i, kEach};
		threads[i] = spawn_thread(PostMany, "poster", B_NORMAL_PRIORITY, &posters[i]);
		resume_thread(threads[i]);
	}
	for (thread_id thread : threads) {
		// Starts as an error, so a wait that stores no result fails the check.
		status_t result = B_ERROR;
		wait_for_thread(thread, &result);
		EXPECT_EQ(result, B_OK);
	}
	ASSERT_TRUE(log.WaitForMessages(kThreads * kEach));
	{
		std::lock_guard<std::mutex> guard(log.lock);
		// The number expected next from each poster. Posters may interleave, as in 0:0, 1:0, 0:1,
		// but each one's own numbers must come without a gap, so a lost or repeated message shows
		// as well.
		std::vector<int32> next(kThreads, 0);
		for (const BMessage& message : log.messages) {
			int32 poster = message.FindInt32("poster");
			// Checked with ASSERT because the value is used as an index just below.
			ASSERT_GE(poster, 0);
			ASSERT_LT(poster, kThreads);
			EXPECT_EQ(message.FindInt32("seq"), next[poster]++);
		}
		EXPECT_EQ(log.maxInside, 1);
	}
	QuitFromOutside(looper, log);
}

TEST(Looper, AFullQueueRefusesAPostAtOnce)
{
	Log log;
	Gate gate;
	auto* looper = new RecordingLooper(&log, "small queue", 3);
	looper->onMessage = [&](BMessage* message) {
		if (message->what == 'HOLD')
			gate.Pass();
	};
	looper->Run();
	ASSERT_EQ(looper->PostMessage('HOLD'), B_OK);
	// Once the gate is reached 'HOLD' has left the queue, so all three places are free for the
	// posts that follow.
	ASSERT_TRUE(gate.WaitReached());

	// The handler is busy: three fill the queue, the fourth is refused.
	for (uint32 code : {'ONE ', 'TWO ', 'THRE'})
		EXPECT_EQ(looper->PostMessage(code), B_OK);
	EXPECT_EQ(looper->PostMessage('FOUR'), B_WOULD_BLOCK);
	BMessage message('FIVE');
	EXPECT_EQ(looper->PostMessage(&message), B_WOULD_BLOCK);
	EXPECT_EQ(looper->CountQueuedMessages(), 3);

	gate.Open();
	// These are 'HOLD' and the three that were queued; the refused posts are not delivered later.
	ASSERT_TRUE(log.WaitForMessages(4));
	EXPECT_EQ(looper->PostMessage('LAST'), B_OK) << "room again once the queue drains";
	ASSERT_TRUE(log.WaitForMessages(5));
	EXPECT_EQ(log.Codes(), (std::vector<uint32>{'HOLD', 'ONE ', 'TWO ', 'THRE', 'LAST'}));
	QuitFromOutside(looper, log);
}

TEST(Looper, PostingCopiesTheMessageAndCurrentMessageIsTheOneHandled)
{
	Log log;
	auto* looper = new RecordingLooper(&log);
	// Written on the looper's thread and read after WaitForMessages, whose lock puts the write
	// before the read.
	int32 buttonsSeen = -1;
	looper->onMessage = [&](BMessage*) {
		buttonsSeen = looper->CurrentMessage()->FindInt32("buttons");
	};
	BMessage message(B_MOUSE_DOWN);
	message.AddInt32("buttons", B_SECONDARY_MOUSE_BUTTON);
	ASSERT_EQ(looper->PostMessage(&message), B_OK);
	// Changes the sender's message while the posted one still waits, so a queue that kept only the
	// pointer would deliver the primary button.
	message.ReplaceInt32("buttons", B_PRIMARY_MOUSE_BUTTON);
	EXPECT_EQ(looper->PostMessage((BMessage*)nullptr), B_BAD_VALUE);

	looper->Run();
	ASSERT_TRUE(log.WaitForMessages(1));
	EXPECT_EQ(buttonsSeen, B_SECONDARY_MOUSE_BUTTON);
	EXPECT_FALSE(log.wrongCurrent);
	QuitFromOutside(looper, log);
}

namespace {

// The input and results of one locking attempt on another thread; the results may be read once
// that thread has been joined.
struct LockAttempt {
	BLooper* looper;
	bigtime_t timeout;
	status_t result = B_ERROR;
	bigtime_t elapsed = 0;
	// Off where the looper may be gone: then only the static LockValid may
	// look at it.
	bool inspect = true;
	// This default and the next differ from what the test expects, so a value that was never
	// written fails.
	bool wasLocked = true;
	int32 locksSeen = -1;
};

int32 TryLock(void* data)
{
	LockAttempt* attempt = static_cast<LockAttempt*>(data);
	bigtime_t start = system_time();
	if (!attempt->inspect) {
		// The static call gets the pointer as an argument, so no member function is called on a
		// looper that may be deleted.
		attempt->result = BLooper::LockValid(attempt->looper, attempt->timeout);
		return 0;
	}
	attempt->wasLocked = attempt->looper->IsLocked();
	attempt->locksSeen = attempt->looper->CountLocks();
	attempt->result = attempt->looper->LockWithTimeout(attempt->timeout);
	// Taken before the unlock, so it covers just the attempt itself.
	attempt->elapsed = system_time() - start;
	if (attempt->result == B_OK)
		attempt->looper->Unlock();
	return 0;
}

// The owner's own attempts nest and succeed, so contention needs a second thread. Joining it here
// lets the attempt live on the caller's stack.
status_t LockFromOtherThread(LockAttempt* attempt)
{
	thread_id thread = spawn_thread(TryLock, "locker", B_NORMAL_PRIORITY, attempt);
	resume_thread(thread);
	return wait_for_thread(thread, nullptr);
}

}  // namespace

TEST(Looper, TheLockBelongsToOneThreadNestsAndTimesOut)
{
	Log log;
	auto* looper = new RecordingLooper(&log);
	looper->Run();

	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->LockWithTimeout(0), B_OK) << "the owner may always nest";
	EXPECT_TRUE(looper->IsLocked());
	// Two calls of Lock and one of LockWithTimeout make three levels.
	EXPECT_EQ(looper->CountLocks(), 3);
	EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

	// In microseconds, so 30 ms.
	const bigtime_t kTimeout = 30000;
	LockAttempt attempt{looper, kTimeout};
	ASSERT_EQ(LockFromOtherThread(&attempt), B_OK);
	EXPECT_EQ(attempt.result, B_TIMED_OUT);
	EXPECT_GE(attempt.elapsed, kTimeout);
	EXPECT_FALSE(attempt.wasLocked) << "IsLocked tells whether the caller holds it";
	EXPECT_EQ(attempt.locksSeen, 3);

	LockAttempt poll{looper, 0};
	LockFromOtherThread(&poll);
	EXPECT_EQ(poll.result, B_TIMED_OUT);

	looper->Unlock();
	looper->Unlock();
	// Two of the three levels are released by now, and the one left must still keep other threads
	// out.
	LockAttempt stillHeld{looper, 0};
	LockFromOtherThread(&stillHeld);
	EXPECT_EQ(stillHeld.result, B_TIMED_OUT) << "one nesting level is left";
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());
	EXPECT_EQ(looper->LockingThread(), -1);

	// TryLock releases what it gets, so the looper is free again for the message below.
	LockAttempt free{looper, kTimeout};
	LockFromOtherThread(&free);
	EXPECT_EQ(free.result, B_OK);

	// A message handled meanwhile sees the looper locked by its own thread.
	looper->PostMessage('PING');
	ASSERT_TRUE(log.WaitForMessages(1));
	EXPECT_FALSE(log.notLocked);
	QuitFromOutside(looper, log);
}

TEST(Looper, QuitFromAnotherThreadReturnsOnceTheLooperIsGone)
{
	Log log;
	Gate gate;
	auto* looper = new RecordingLooper(&log);
	looper->onMessage = [&](BMessage* message) {
		if (message->what == 'HOLD')
			gate.Pass();
	};
	thread_id thread = looper->Run();
	looper->PostMessage('HOLD');
	// This one may be handled before the test gets the lock or be dropped by Quit, so nothing is
	// asserted about it.
	looper->PostMessage('NEXT');
	ASSERT_TRUE(gate.WaitReached());
	EXPECT_TRUE(BLooper::IsValid(looper));

	// The lock waits for the message being handled; then Quit ends the loop.
	gate.Open();
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	{
		std::lock_guard<std::mutex> guard(log.lock);
		EXPECT_TRUE(log.destroyed) << "Quit from outside returns after the looper is deleted";
	}
	// The pointer dangles from here on; these calls use it just as an address to be checked.
	EXPECT_FALSE(BLooper::IsValid(looper));
	EXPECT_EQ(BLooper::LockValid(looper), B_BAD_VALUE);
	EXPECT_FALSE(LockThroughPointer(looper));
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_BAD_THREAD_ID)
		<< "its thread has been waited for";
}

TEST(Looper, QuitRequestedDecidesWhetherAPostedQuitEndsTheLooper)
{
	for (bool allow : {false, true}) {
		SCOPED_TRACE(allow ? "allowed" : "refused");
		Log log;
		auto* looper = new RecordingLooper(&log);
		looper->allowQuit = allow;
		thread_id thread = looper->Run();
		ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);

		if (!allow) {
			// Queued behind the refused request, so its arrival proves that the request was dealt
			// with and that the loop still runs.
			ASSERT_EQ(looper->PostMessage('MARK'), B_OK);
			ASSERT_TRUE(log.WaitForMessages(1));
			EXPECT_EQ(log.Codes(), std::vector<uint32>{'MARK'});
			EXPECT_EQ(log.quitRequests, 1);
			EXPECT_TRUE(BLooper::IsValid(looper));
			QuitFromOutside(looper, log);
			continue;
		}

		status_t result = B_ERROR;
		// The thread ends after the looper has been deleted, so from here the log can be read
		// without its lock.
		ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
		EXPECT_TRUE(log.destroyed) << "the looper deletes itself";
		EXPECT_EQ(log.quitRequests, 1);
		EXPECT_TRUE(log.messages.empty()) << "B_QUIT_REQUESTED goes to QuitRequested only";
		EXPECT_FALSE(BLooper::IsValid(looper));
		EXPECT_FALSE(LockThroughPointer(looper)) << "Lock on a looper that has quit";
		EXPECT_EQ(BLooper::LockValid(looper, 1000), B_BAD_VALUE);
	}
}

TEST(Looper, QuitFromItsOwnThreadEndsAfterTheCurrentMessage)
{
	Log log;
	auto* looper = new RecordingLooper(&log);
	looper->onMessage = [&](BMessage* message) {
		if (message->what == 'STOP')
			looper->Quit();
	};
	// Both are queued before the loop starts, so 'LATE' is certain to be waiting when 'STOP' calls
	// Quit.
	looper->PostMessage('STOP');
	looper->PostMessage('LATE');
	thread_id thread = looper->Run();
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_TRUE(log.destroyed);
	// 'STOP' is recorded after its callback, so Quit must return to the handler and leave the
	// deletion until the message is done.
	EXPECT_EQ(log.Codes(), std::vector<uint32>{'STOP'});
}

TEST(Looper, ALockerWaitingWhileTheLooperDeletesItselfFails)
{
	Log log;
	Gate gate;
	auto* looper = new RecordingLooper(&log);
	// Holds the loop inside QuitRequested, at a moment when it has the looper locked.
	looper->onQuitRequested = [&] { gate.Pass(); };
	thread_id thread = looper->Run();
	looper->PostMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(gate.WaitReached());

	// The loop holds the lock from the quit request to the deletion, so this
	// attempt can only fail, whether it starts waiting before or after.
	LockAttempt attempt{looper, B_INFINITE_TIMEOUT};
	attempt.inspect = false;
	thread_id locker = spawn_thread(TryLock, "late locker", B_NORMAL_PRIORITY, &attempt);
	resume_thread(locker);
	// Opened without waiting for the locker to block, because both orders must give the same
	// result.
	gate.Open();
	wait_for_thread(locker, nullptr);
	EXPECT_EQ(attempt.result, B_BAD_VALUE);
	wait_for_thread(thread, nullptr);
	EXPECT_TRUE(log.destroyed);
}

TEST(Looper, ALooperThatNeverRanIsDeletedByQuitAtOnce)
{
	Log log;
	auto* looper = new RecordingLooper(&log);
	looper->PostMessage('WAIT');
	ASSERT_TRUE(looper->Lock());
	// There is no loop thread to do the deletion, so it happens within this call, and the waiting
	// message is never handled.
	looper->Quit();
	EXPECT_TRUE(log.destroyed);
	EXPECT_FALSE(BLooper::IsValid(looper));
}

namespace {

class NamedHandler : public BHandler {
public:
	NamedHandler(const char* name, std::vector<std::string>* seen) : BHandler(name), fSeen(seen) {}

	void MessageReceived(BMessage* message) override
	{
		// Logs the handler's name and the low byte of the code, so 'a' sent to the second handler
		// gives "second:97".
		fSeen->push_back(std::string(Name()) + ":" + std::to_string(message->what & 0xff));
	}

private:
	std::vector<std::string>* fSeen;
};

}  // namespace

TEST(Looper, MessagesGoToTheirHandlerOrThePreferredOne)
{
	Log log;
	std::vector<std::string> seen;  // written by the looper's thread only
	auto* looper = new RecordingLooper(&log);
	// The handlers are locals that the looper does not own; they are still used after it has gone.
	NamedHandler first("first", &seen);
	NamedHandler second("second", &seen);
	looper->AddHandler(&first);
	looper->AddHandler(&second);
	EXPECT_EQ(first.Looper(), looper);
	// The looper is its own handler at index 0, so two added ones make three and the second has
	// index 2.
	EXPECT_EQ(looper->CountHandlers(), 3);
	EXPECT_EQ(looper->HandlerAt(0), looper);
	EXPECT_EQ(looper->IndexOf(&second), 2);

	NamedHandler stranger("stranger", &seen);
	// A handler that was not added to this looper is refused when posting, not when dispatching.
	EXPECT_EQ(looper->PostMessage(uint32('x'), &stranger), B_MISMATCHED_VALUES);

	looper->Run();
	looper->PostMessage(uint32('a'), &second);
	looper->PostMessage(uint32('b'));
	looper->PostMessage('SYNC', looper);
	// The log gets 'b', which names no handler, and 'SYNC'; 'a' goes to the second handler
	// instead. As order is kept, 'a' has been handled too once 'SYNC' is in.
	ASSERT_TRUE(log.WaitForMessages(2));

	ASSERT_TRUE(looper->Lock());
	looper->SetPreferredHandler(&first);
	looper->Unlock();
	EXPECT_EQ(looper->PreferredHandler(), &first);
	// Without a named target this now goes to the preferred handler, which logs 99, while 'd'
	// names the looper and becomes the log's third message.
	looper->PostMessage(uint32('c'));
	looper->PostMessage(uint32('d'), looper);
	ASSERT_TRUE(log.WaitForMessages(3));
	EXPECT_EQ(seen, (std::vector<std::string>{"second:97", "first:99"}));
	EXPECT_EQ(log.Codes(), (std::vector<uint32>{'b', 'SYNC', 'd'}));

	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->RemoveHandler(&first));
	EXPECT_FALSE(looper->RemoveHandler(&first));
	EXPECT_EQ(first.Looper(), nullptr);
	// Removing the preferred handler also withdraws the preference.
	EXPECT_EQ(looper->PreferredHandler(), nullptr);
	// The lock taken above is still held, as for the other calls of Quit from outside.
	looper->Quit();
	EXPECT_TRUE(log.destroyed);
	EXPECT_EQ(second.Looper(), nullptr) << "a deleted looper lets go of its handlers";
}

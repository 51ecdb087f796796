// The lock that keeps a second Newsvane off a services directory, and the
// pipe through which a later start raises the running one: real files in a
// temporary directory, a real second process for the lock a dead one leaves.

#include "desktop/InstanceLock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "Events.h"
#include "TempDir.h"

namespace {

mode_t ModeOf(const std::string& path)
{
	struct stat status;
	return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

}  // namespace

TEST(InstanceLock, OneHolderAtATime)
{
	TempDir services;
	{
		InstanceLock first;
		ASSERT_EQ(first.Acquire(services.Path()), InstanceLock::kAcquired);
		EXPECT_EQ(ModeOf(services.File(".newsvane.lock")) & 0777, 0600u);
		InstanceLock second;
		EXPECT_EQ(second.Acquire(services.Path()), InstanceLock::kHeldElsewhere);
		TempDir other;
		EXPECT_EQ(second.Acquire(other.Path()), InstanceLock::kAcquired)
			<< "another services directory is another instance's";
	}
	InstanceLock after;
	EXPECT_EQ(after.Acquire(services.Path()), InstanceLock::kAcquired);

	InstanceLock nowhere;
	EXPECT_EQ(nowhere.Acquire(services.File("missing")), InstanceLock::kFailed);
}

TEST(InstanceLock, AnInstanceThatDiedLeavesNoLock)
{
	TempDir services;
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		InstanceLock lock;
		char byte = lock.Acquire(services.Path()) == InstanceLock::kAcquired ? 'y' : 'n';
		if (write(ready[1], &byte, 1) != 1)
			_exit(2);
		pause();
		_exit(0);
	}
	close(ready[1]);
	char byte = 0;
	ASSERT_EQ(read(ready[0], &byte, 1), 1);
	close(ready[0]);
	ASSERT_EQ(byte, 'y');
	InstanceLock meanwhile;
	EXPECT_EQ(meanwhile.Acquire(services.Path()), InstanceLock::kHeldElsewhere);

	// Killed: it had no chance to let go, the kernel did.
	kill(child, SIGKILL);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	InstanceLock next;
	EXPECT_EQ(next.Acquire(services.Path()), InstanceLock::kAcquired);
}

TEST(InstanceLock, LaterStartsAskTheHolderToRaise)
{
	TempDir services;
	Events raises;
	{
		InstanceLock holder;
		ASSERT_EQ(holder.Acquire(services.Path()), InstanceLock::kAcquired);
		ASSERT_TRUE(holder.Listen([&] { raises.Note(); }));
		EXPECT_EQ(ModeOf(services.File(".newsvane.raise")) & 0777, 0600u);
		EXPECT_TRUE(S_ISFIFO(ModeOf(services.File(".newsvane.raise"))));

		EXPECT_TRUE(InstanceLock::AskToRaise(services.Path()));
		EXPECT_TRUE(raises.Wait(1));
		EXPECT_TRUE(InstanceLock::AskToRaise(services.Path()));
		EXPECT_TRUE(InstanceLock::AskToRaise(services.Path()));
		EXPECT_TRUE(raises.Wait(2));
	}
	// The pipe goes with its holder.
	EXPECT_FALSE(FileExists(services.File(".newsvane.raise")));
	int raised = raises.Count();

	// A holder that went without cleaning up left its pipe: the next one
	// makes its own.
	ASSERT_EQ(mkfifo(services.File(".newsvane.raise").c_str(), 0644), 0);
	InstanceLock next;
	ASSERT_EQ(next.Acquire(services.Path()), InstanceLock::kAcquired);
	ASSERT_TRUE(next.Listen([&] { raises.Note(); }));
	EXPECT_EQ(ModeOf(services.File(".newsvane.raise")) & 0777, 0600u);
	EXPECT_TRUE(InstanceLock::AskToRaise(services.Path()));
	EXPECT_TRUE(raises.Wait(raised + 1));
}

TEST(InstanceLock, OnlyAPipeIsWrittenTo)
{
	// Something that is no pipe where the pipe belongs is left as it is, and
	// the later start does not wait for it.
	TempDir services;
	WriteFile(services.File(".newsvane.raise"), "");
	EXPECT_FALSE(InstanceLock::AskToRaise(services.Path()));
	EXPECT_EQ(ReadFile(services.File(".newsvane.raise")), "");
}

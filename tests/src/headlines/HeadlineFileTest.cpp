#include "headlines/HeadlineFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "OS.h"
#include "Path.h"

#include "settings/NewsvaneSettings.h"
#include "TempDir.h"
#include "headlines/TickerItem.h"

namespace {

class HeadlineFileTest : public testing::Test {
protected:
	void SetUp() override
	{
		settings = std::make_unique<NewsvaneSettings>(BPath(appDir.Path().c_str()), "2001-03-10");
		ASSERT_TRUE(settings->isInit);
		// A save on an earlier day, so the filter date is StartDate - PastDays.
		settings->lastStartDate = "2001-03-01";
		settings->PastDays = 1;
	}

	void WriteHeadlines(const std::string& bytes)
	{
		WriteFile(appDir.File("Services/headlines.txt"), bytes);
	}

	// Reads with stdout and stderr captured.
	bool Read(HeadlineList* items, int32* older = nullptr)
	{
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		bool result = ReadHeadlineFile(settings.get(), items, older);
		out = testing::internal::GetCapturedStdout();
		err = testing::internal::GetCapturedStderr();
		return result;
	}

	std::vector<std::string> Messages(const HeadlineList& items)
	{
		std::vector<std::string> messages;
		for (const auto& item : items)
			messages.push_back(item->Message);
		return messages;
	}

	int32 SemaphoreCount()
	{
		int32 count = -1;
		EXPECT_EQ(get_sem_count(settings->headlineSem, &count), B_OK);
		return count;
	}

	TempDir appDir;
	std::unique_ptr<NewsvaneSettings> settings;
	std::string out;
	std::string err;
};

typedef std::vector<std::string> Lines;

}  // namespace

TEST_F(HeadlineFileTest, MissingFileLeavesTheListAlone)
{
	HeadlineList items;
	items.emplace_back(new TickerItem("shown", "2001-03-11", "http://a/", "src", false, ""));
	EXPECT_FALSE(Read(&items));
	EXPECT_EQ(err, "NewsvaneApp::LoadMessages: could not read message file\n");
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0]->Message, "shown");
	EXPECT_EQ(SemaphoreCount(), 1);
}

TEST_F(HeadlineFileTest, LinesBecomeItemsInFileOrder)
{
	struct {
		const char* name;
		std::string bytes;
		Lines expected;
	} cases[] = {
		{"empty file", "", {}},
		{"three lines",
			"A~2001-03-11~first one~http://a/1\r\nB~2001-03-12~second~http://b/2\r\n"
			"C~2001-03-13~third~http://c/3\r\n",
			{"first one", "second", "third"}},
		{"last line without its line end",
			"A~2001-03-11~one~http://a/1\r\nB~2001-03-12~two~http://b/2", {"one", "two"}},
		{"blank line ends the reading",
			"A~2001-03-11~one~l1\r\nB~2001-03-11~two~l2\r\n\r\n"
			"C~2001-03-11~three~l3\r\n",
			{"one", "two"}},
		{"NUL ends the text",
			std::string("A~2001-03-11~one~l1\r\nB~2001-03-11~tw\0o~l2\r\n", 41)
				+ "C~2001-03-11~three~l3\r\n",
			{"one"}},
		{"malformed line is skipped",
			"A~2001-03-11~one~l1\r\nonly~two\r\nC~2001-03-11~three~l3\r\n", {"one", "three"}},
		{"fifth field is dropped", "A~2001-03-11~one~l1~extra\r\n", {"one"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		WriteHeadlines(c.bytes);
		HeadlineList items;
		items.emplace_back(new TickerItem("stale", "d", "l", "s", false, ""));
		ASSERT_TRUE(Read(&items));
		EXPECT_EQ(Messages(items), c.expected);
		EXPECT_EQ(SemaphoreCount(), 1);
		EXPECT_NE(out.find("trying to acquire sem .. ok\n"), std::string::npos) << out;
		EXPECT_NE(out.find("releasing sem .. ok\n"), std::string::npos) << out;
	}
}

TEST_F(HeadlineFileTest, FieldsAndLinkRunOnWithLineFeedsOnly)
{
	WriteHeadlines("Src~2001-03-11~a b c~http://x/1\nSrc~2001-03-11~d~http://x/2\n");
	HeadlineList items;
	ASSERT_TRUE(Read(&items));
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0]->Source, "Src");
	EXPECT_EQ(items[0]->Date, "2001-03-11");
	EXPECT_EQ(items[0]->Message, "a b c");
	EXPECT_EQ(items[0]->Link, "http://x/1\nSrc");
}

TEST_F(HeadlineFileTest, MalformedLineReportsAndTheRestIsRead)
{
	WriteHeadlines("only~two\r\nA~2001-03-11~one~l1\r\n");
	HeadlineList items;
	ASSERT_TRUE(Read(&items));
	EXPECT_EQ(Messages(items), Lines{"one"});
	EXPECT_EQ(err, "TickerItem::SetTo: could not get param 2\n");
}

TEST_F(HeadlineFileTest, FilterDropsOldLinesSilently)
{
	const std::string bytes = "A~2001-03-08~old~l\r\nA~2001-03-09~on the filter date~l\r\n"
							  "A~2001-03-10~today~l\r\nA~2001-03-11~later~l\r\n";
	// How many were dropped is told, so that a ticker left without
	// headlines can say they were all too old.
	struct {
		bool filterPast;
		bool onlyNew;
		Lines expected;
		int32 older;
	} cases[] = {
		{false, false, {"old", "on the filter date", "today", "later"}, 0},
		// StartDate 2001-03-10 minus one day.
		{true, false, {"today", "later"}, 2},
		// Only new: later than the previous save, 2001-03-01.
		{false, true, {"old", "on the filter date", "today", "later"}, 0},
	};
	WriteHeadlines(bytes);
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.filterPast << c.onlyNew);
		settings->FilterPast = c.filterPast;
		settings->OnlyNew = c.onlyNew;
		HeadlineList items;
		int32 older = -1;
		ASSERT_TRUE(Read(&items, &older));
		EXPECT_EQ(Messages(items), c.expected);
		EXPECT_EQ(older, c.older);
		EXPECT_EQ(err, "");
	}

	settings->lastStartDate = "2001-03-09";
	settings->FilterPast = false;
	settings->OnlyNew = true;
	HeadlineList items;
	ASSERT_TRUE(Read(&items));
	EXPECT_EQ(Messages(items), (Lines{"today", "later"}));
}

// A load that comes while the converters run waits for them, and their run
// ends by renaming a new headline file over the old one: the load opened the
// old one before it waited, and showed the headlines from before the run.
TEST_F(HeadlineFileTest, ALoadThatWaitsForTheConvertersReadsWhatTheyWrote)
{
	WriteHeadlines("A~2001-03-11~before the run~l1\r\n");
	// The converters run.
	ASSERT_EQ(acquire_sem(settings->headlineSem), B_OK);
	HeadlineList items;
	bool read = false;
	testing::internal::CaptureStdout();
	std::thread loader([&] { read = ReadHeadlineFile(settings.get(), &items); });
	// Once the load waits for the lock, the run ends.
	bigtime_t until = system_time() + 10000000;
	while (SemaphoreCount() >= 0 && system_time() < until)
		snooze(1000);
	EXPECT_LT(SemaphoreCount(), 0) << "the load never waited";
	std::string fresh = appDir.File("Services/headlines.txt.new");
	WriteFile(fresh, "A~2001-03-11~from the run~l1\r\n");
	EXPECT_EQ(rename(fresh.c_str(), appDir.File("Services/headlines.txt").c_str()), 0);
	release_sem(settings->headlineSem);
	loader.join();
	testing::internal::GetCapturedStdout();
	EXPECT_TRUE(read);
	EXPECT_EQ(Messages(items), Lines{"from the run"});
	EXPECT_EQ(SemaphoreCount(), 1);
}

// A converter writes a few kilobytes per headline at the most. A file or a line
// far beyond that (a channel title repeated on every line gave a file of two
// gigabytes) is refused whole, before it is read, and the ticker keeps what
// it shows.
TEST_F(HeadlineFileTest, OversizedFileOrLineIsRefusedAndTheListKept)
{
	const std::string good = "A~2001-03-11~one~l1\r\n";
	const std::string longest = "A~2001-03-11~" + std::string(16384 - 16, 'x') + "~l1";
	ASSERT_EQ(longest.size(), 16384u);
	struct {
		const char* name;
		std::string bytes;
		off_t size;  // beyond the bytes, as a sparse file
		const char* message;
	} cases[] = {
		{"a file beyond 64 MiB", good, 64 * 1024 * 1024 + 1,
			"NewsvaneApp::LoadMessages: message file too large: 67108865 bytes, at most "
			"67108864\n"},
		{"a line beyond 16 KiB", good + longest + "y\r\n" + good, 0,
			"NewsvaneApp::LoadMessages: line 2 too long: 16385 bytes, at most 16384\n"},
		{"the last line beyond 16 KiB", good + good + longest + "y", 0,
			"NewsvaneApp::LoadMessages: line 3 too long: 16385 bytes, at most 16384\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		WriteHeadlines(c.bytes);
		if (c.size > 0) {
			ASSERT_EQ(truncate(appDir.File("Services/headlines.txt").c_str(), c.size), 0);
		}
		HeadlineList items;
		items.emplace_back(new TickerItem("shown", "2001-03-11", "http://a/", "src", false, ""));
		EXPECT_FALSE(Read(&items));
		EXPECT_EQ(err, c.message);
		EXPECT_EQ(Messages(items), Lines{"shown"});
		EXPECT_EQ(SemaphoreCount(), 1);
	}

	// A line of exactly 16 KiB is still a headline, and what follows a blank
	// line is never looked at.
	WriteHeadlines(good + longest + "\r\n\r\n" + longest + "yy\r\n");
	HeadlineList items;
	ASSERT_TRUE(Read(&items));
	EXPECT_EQ(items.size(), 2u);
}

// The loader built its own path below AppPath, so with a read-only install it
// read the installed folder while the fetcher wrote the user's copy.
TEST(HeadlineFile, ReadsTheServicesDirectoryTheFetcherWrites)
{
	TempDir root;
	ScopedEnv home("HOME", root.File("home").c_str());
	ScopedEnv data("XDG_DATA_HOME", root.File("data").c_str());
	std::string appPath = root.File("app");
	WriteFile(appPath + "/Services/headlines.txt", "Old~2001-03-11~INSTALLED~http://a/\r\n");
	ASSERT_EQ(chmod((appPath + "/Services").c_str(), 0555), 0);
	ASSERT_EQ(chmod(appPath.c_str(), 0555), 0);

	testing::internal::CaptureStdout();
	NewsvaneSettings settings(BPath(appPath.c_str()), "2001-03-10");
	std::string directory = settings.ServicesDirectory();
	WriteFile(directory + "/headlines.txt", "New~2001-03-11~FETCHED~http://b/\r\n");
	HeadlineList items;
	EXPECT_TRUE(ReadHeadlineFile(&settings, &items));
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(directory, root.File("data/newsvane/Services"));
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0]->Message, "FETCHED");

	chmod(appPath.c_str(), 0755);
	chmod((appPath + "/Services").c_str(), 0755);
}

#include "headlines/TickerShare.h"

#include <gtest/gtest.h>

#include <thread>

#include "headlines/TickerItem.h"

namespace {

HeadlineList Headlines(std::initializer_list<const char*> messages)
{
	HeadlineList list;
	for (const char* message : messages)
		list.emplace_back(new TickerItem(message, "2001-03-11", "http://x/", "src", false, ""));
	return list;
}

}  // namespace

TEST(TickerShare, NextItemWrapsAroundAndCountsFromOne)
{
	TickerShare share;
	int32 index = -1;
	EXPECT_EQ(share.NextItem(&index), nullptr);
	EXPECT_EQ(index, -1);

	share.SetHeadlines(Headlines({"a", "b", "c"}));
	const char* expected[] = {"a", "b", "c", "a", "b"};
	int32 expectedIndex[] = {1, 2, 3, 1, 2};
	for (int i = 0; i < 5; i++) {
		auto item = share.NextItem(&index);
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(item->Message, expected[i]);
		EXPECT_EQ(index, expectedIndex[i]);
	}
	EXPECT_NE(share.NextItem(nullptr), nullptr);
}

TEST(TickerShare, RefillKeepsThePositionUnlessItIsBeyondTheNewList)
{
	TickerShare share;
	share.SetHeadlines(Headlines({"a", "b", "c", "d"}));
	share.NextItem(nullptr);
	share.NextItem(nullptr);
	// Position 2 is inside a list of three: the third comes next.
	share.SetHeadlines(Headlines({"x", "y", "z"}));
	int32 index = 0;
	EXPECT_EQ(share.NextItem(&index)->Message, "z");
	EXPECT_EQ(index, 3);
	// Position 3 is beyond a list of two: it wraps to the first.
	share.SetHeadlines(Headlines({"p", "q"}));
	EXPECT_EQ(share.NextItem(&index)->Message, "p");
	EXPECT_EQ(index, 1);
	// An empty list yields nothing, and the next list starts at its first.
	share.SetHeadlines({});
	EXPECT_EQ(share.NextItem(&index), nullptr);
	share.SetHeadlines(Headlines({"m"}));
	EXPECT_EQ(share.NextItem(&index)->Message, "m");
	EXPECT_EQ(share.NextItem(&index)->Message, "m");
}

TEST(TickerShare, ReplacedItemsLiveWhileShownAndAreFreedAfter)
{
	TickerShare share;
	std::vector<std::weak_ptr<TickerItem>> replaced;
	std::shared_ptr<TickerItem> shown;
	for (int reload = 0; reload < 1000; reload++) {
		HeadlineList list = Headlines({"one", "two"});
		for (const auto& item : list)
			replaced.push_back(item);
		share.SetHeadlines(std::move(list));
		if (reload == 0)
			shown = share.NextItem(nullptr);
	}
	// The item an on-screen entry holds survived 999 reloads ...
	ASSERT_NE(shown, nullptr);
	EXPECT_EQ(shown->Message, "one");
	EXPECT_FALSE(replaced[0].expired());
	// ... and every other replaced item is gone.
	size_t alive = 0;
	for (size_t i = 0; i < replaced.size() - 2; i++)
		alive += replaced[i].expired() ? 0 : 1;
	EXPECT_EQ(alive, 1u);
	shown.reset();
	EXPECT_TRUE(replaced[0].expired());
}

TEST(TickerShare, ReaderNeverSeesAHalfChangedList)
{
	TickerShare share;
	share.SetHeadlines(Headlines({"a1", "a2", "a3"}));
	std::atomic<bool> done(false);
	std::thread writer([&] {
		for (int i = 0; i < 2000; i++)
			share.SetHeadlines(i % 2 ? Headlines({"a1", "a2", "a3"}) : Headlines({"b1", "b2"}));
		done = true;
	});
	int32 index = 0;
	while (!done) {
		auto item = share.NextItem(&index);
		ASSERT_NE(item, nullptr);
		// Every position delivered belongs to a list that holds that item.
		std::string expected = std::string(1, item->Message[0]) + std::to_string(index);
		EXPECT_EQ(item->Message, expected);
	}
	writer.join();
}

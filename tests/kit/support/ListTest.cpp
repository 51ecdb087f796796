/*
 * Compares BList with a std::vector or with literal numbers after each kind of change. Items are
 * small integers cast to pointers: ListOf() builds a list from them and Contents() turns a list
 * back into numbers. The block size varies between tests because growing the storage in different
 * steps must not change the order or the content.
 */
#include "List.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Distinct fake pointers; the list never dereferences them.
void* P(intptr_t value)
{
	return reinterpret_cast<void*>(value);
}

std::vector<intptr_t> Contents(const BList& list)
{
	std::vector<intptr_t> values;
	for (int32 i = 0; i < list.CountItems(); i++)
		values.push_back(reinterpret_cast<intptr_t>(list.ItemAt(i)));
	return values;
}

BList ListOf(std::initializer_list<intptr_t> values, int32 blockSize = 20)
{
	BList list(blockSize);
	for (intptr_t value : values)
		EXPECT_TRUE(list.AddItem(P(value)));
	return list;
}

}  // namespace

TEST(List, KeepsOrderAcrossManyBlockBoundaries)
{
	for (int32 blockSize : {0, 1, 3, 20}) {
		// A block size of 0 is passed too: the list still has to grow.
		BList list(blockSize);
		std::vector<intptr_t> expected;
		for (intptr_t i = 1; i <= 100; i++) {
			// Alternate between the end and the front to move items across
			// every reallocation.
			if (i % 2 == 0) {
				ASSERT_TRUE(list.AddItem(P(i)));
				expected.push_back(i);
			} else {
				ASSERT_TRUE(list.AddItem(P(i), 0));
				expected.insert(expected.begin(), i);
			}
		}
		// Odd numbers went to the front and even ones to the end, so the order is 99, 97 down to
		// 1, then 2, 4 up to 100.
		EXPECT_EQ(Contents(list), expected) << "block size " << blockSize;
		while (!list.IsEmpty()) {
			// The cast selects removal by index; a literal 0 is also a null pointer constant,
			// which the overload taking an item could accept.
			ASSERT_EQ(list.RemoveItem(int32(0)), P(expected.front()));
			expected.erase(expected.begin());
		}
		EXPECT_EQ(list.CountItems(), 0);
		// A list that was emptied item by item must still take new items.
		EXPECT_TRUE(list.AddItem(P(7)));
		EXPECT_EQ(Contents(list), std::vector<intptr_t>({7}));
	}
}

TEST(List, IndicesOutsideTheListAreRefused)
{
	BList list = ListOf({1, 2, 3});
	EXPECT_FALSE(list.AddItem(P(9), -1));
	// With three items the insert positions run from 0 to 3. Index 3 appends, as the next line
	// shows, and 4 would leave a hole.
	EXPECT_FALSE(list.AddItem(P(9), 4));
	EXPECT_TRUE(list.AddItem(P(4), 3));
	// The list has four items by now, so index 4 is good for an insert but names no item.
	for (int32 index : {-1, 4, 1000}) {
		EXPECT_EQ(list.ItemAt(index), nullptr) << index;
		EXPECT_EQ(list.RemoveItem(index), nullptr) << index;
		EXPECT_FALSE(list.ReplaceItem(index, P(9))) << index;
		EXPECT_FALSE(list.RemoveItems(index, 1)) << index;
	}
	EXPECT_EQ(Contents(list), std::vector<intptr_t>({1, 2, 3, 4}));

	BList empty;
	EXPECT_EQ(empty.ItemAt(0), nullptr);
	EXPECT_EQ(empty.FirstItem(), nullptr);
	EXPECT_EQ(empty.LastItem(), nullptr);
	EXPECT_EQ(empty.RemoveItem(int32(0)), nullptr);
}

TEST(List, RemoveByItemTakesTheFirstOccurrenceOnly)
{
	BList list = ListOf({1, 2, 1, 3});
	EXPECT_TRUE(list.RemoveItem(P(1)));
	EXPECT_EQ(Contents(list), std::vector<intptr_t>({2, 1, 3}));
	EXPECT_FALSE(list.RemoveItem(P(9)));
	EXPECT_EQ(list.IndexOf(P(1)), 1);
	EXPECT_EQ(list.IndexOf(P(9)), -1);
	EXPECT_TRUE(list.HasItem(P(3)));
	EXPECT_FALSE(list.HasItem(P(9)));
}

TEST(List, RemoveItemsClipsAtTheEnd)
{
	struct {
		int32 index;
		int32 count;
		bool result;
		std::vector<intptr_t> left;
	} cases[] = {
		{1, 2, true, {1, 4, 5}},
		{3, 100, true, {1, 2, 3}},
		{0, 0, true, {1, 2, 3, 4, 5}},
		{0, 5, true, {}},
		{2, -1, false, {1, 2, 3, 4, 5}},
	};
	// From index 3 there are two items left, so a count of 100 removes just 4 and 5. A count of 0
	// succeeds without a change, and a negative one is refused.
	for (const auto& testCase : cases) {
		BList list = ListOf({1, 2, 3, 4, 5}, 2);
		EXPECT_EQ(list.RemoveItems(testCase.index, testCase.count), testCase.result);
		EXPECT_EQ(Contents(list), testCase.left) << testCase.index << "," << testCase.count;
	}
}

TEST(List, AddListInsertsAtIndexAndAcceptsItself)
{
	BList list = ListOf({1, 2, 3}, 2);
	BList other = ListOf({8, 9});
	EXPECT_TRUE(list.AddList(&other, 1));
	EXPECT_EQ(Contents(list), std::vector<intptr_t>({1, 8, 9, 2, 3}));
	EXPECT_TRUE(list.AddList(&other));
	EXPECT_EQ(Contents(list), std::vector<intptr_t>({1, 8, 9, 2, 3, 8, 9}));
	// The list holds seven items here, which makes 7 the last position that could take an insert.
	EXPECT_FALSE(list.AddList(&other, 8));
	EXPECT_FALSE(list.AddList(nullptr));

	BList self = ListOf({1, 2, 3}, 1);
	// Source and target are the same storage, which may move as it grows and whose tail is
	// shifted. The items to insert have to be the original 1, 2, 3, placed between the 1 and the
	// old 2, 3.
	EXPECT_TRUE(self.AddList(&self, 1));
	EXPECT_EQ(Contents(self), std::vector<intptr_t>({1, 1, 2, 3, 2, 3}));
	EXPECT_EQ(Contents(other), std::vector<intptr_t>({8, 9}));
}

TEST(List, CopiesAreIndependent)
{
	BList list = ListOf({1, 2, 3}, 2);
	BList copy(list);
	copy.ReplaceItem(0, P(7));
	copy.AddItem(P(4));
	BList assigned;
	assigned = list;
	// Emptying the source last shows that neither copy still reads the source's storage.
	list.MakeEmpty();
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(Contents(copy), std::vector<intptr_t>({7, 2, 3, 4}));
	EXPECT_EQ(Contents(assigned), std::vector<intptr_t>({1, 2, 3}));
	EXPECT_EQ(assigned.FirstItem(), P(1));
	EXPECT_EQ(assigned.LastItem(), P(3));
	EXPECT_EQ(static_cast<void**>(assigned.Items())[1], P(2));
	const BList& same = assigned;
	// Assigning a list to itself must not drop the items before they are copied.
	assigned = same;
	EXPECT_EQ(Contents(assigned), std::vector<intptr_t>({1, 2, 3}));
}

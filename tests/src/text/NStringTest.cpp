/*
 * Checks that NString appends integers as decimal text, that adding with plus leaves its operand
 * unchanged, and that it can be built and assigned from std::string.
 */
#include "text/NString.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

TEST(NString, AppendsIntegersInDecimal)
{
	// The limits matter because INT_MIN has no positive counterpart: a conversion that negates
	// first would overflow.
	struct Case {
		int value;
		const char* expected;
	} cases[] = {
		{3, "Item3"},
		{0, "Item0"},
		{-12, "Item-12"},
		{1234567, "Item1234567"},
		{INT_MAX, "Item2147483647"},
		{INT_MIN, "Item-2147483648"},
	};
	for (const Case& c : cases) {
		NString name("Item");
		name += c.value;
		EXPECT_EQ(name, c.expected) << c.value;
	}
}

TEST(NString, PlusLeavesTheOriginalAlone)
{
	NString base("Item");
	NString numbered = base + 7;
	EXPECT_EQ(numbered, "Item7");
	EXPECT_EQ(base, "Item");

	// Chained appends mix strings and numbers.
	NString line("diff ");
	line += 5;
	line += std::string(" days ");
	line += 31;
	EXPECT_EQ(line, "diff 5 days 31");
}

TEST(NString, ConstructsAndAssignsFromStrings)
{
	std::string source("headline");
	EXPECT_EQ(NString(), "");
	EXPECT_EQ(NString(source), "headline");
	EXPECT_EQ(NString(&source), "headline");

	NString text("old content that is longer");
	text = std::string("new");
	EXPECT_EQ(text, "new");
	EXPECT_EQ(text.size(), 3u);

	// Bytes are bytes: an embedded NUL survives a copy and an append.
	std::string withNul("a\0b", 3);
	NString copy(withNul);
	copy += 1;
	// The explicit length is needed because a plain literal would end at the NUL.
	EXPECT_EQ(copy, std::string("a\0b1", 4));
}

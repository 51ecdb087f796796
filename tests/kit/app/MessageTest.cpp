/*
 * Checks BMessage as a store of typed, named values and as a flattened byte format. One group of
 * tests adds, finds, replaces, removes and copies fields; another flattens a message and reads it
 * back from memory, a stream or a file. Sample and ExpectSample are a pair that make and verify
 * one rich message, while Header, FieldBytes and MessageBytes build input by hand that the class
 * itself would not write. The last test compares stored seed files with messages built here, so a
 * change of the byte format shows up there too.
 */
#include "Message.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DataIO.h"
#include "File.h"
#include "TempDir.h"

namespace {

// The buffer has exactly the size FlattenedSize gives, so a Flatten that needs more fails here.
// The checks are EXPECT because gtest's ASSERT can only be used in functions returning void.
std::string Flat(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	EXPECT_GT(size, 0);
	std::string bytes(size_t(size), '\0');
	EXPECT_EQ(message.Flatten(bytes.data(), size), B_OK);
	return bytes;
}

// A message with a field of every family, several values under one name and
// two levels of sub-messages.
BMessage Sample()
{
	// Built from the inside out: AddMessage stores a copy, so a field added to inner after it went
	// into middle would not reach the sample.
	BMessage inner('INNR');
	inner.AddString("leaf", "deep");
	BMessage middle('MIDL');
	middle.AddMessage("inner", &inner);
	middle.AddInt32("level", 2);

	BMessage message('NVch');
	message.AddString("Link", "http://example.org/a?b=c");
	// An empty string is a value of its own, and must come back as "" and not as a missing one.
	message.AddString("Link", "");
	message.AddInt8("int8", -8);
	message.AddInt16("int16", -1600);
	message.AddInt32("int32", -320000);
	message.AddInt32("int32", 7);
	message.AddInt64("int64", -6400000000LL);
	message.AddBool("bool", true);
	message.AddBool("bool", false);
	message.AddFloat("float", 1.5f);
	message.AddDouble("double", -2.25);
	message.AddPoint("point", BPoint(3, -4));
	message.AddRect("WindowRect", BRect(10, 20, 310.5f, 80));
	message.AddMessage("middle", &middle);
	// The zero byte in front makes code that takes the data for a C string lose all three bytes.
	// The closing false in the call below says that values of this field need not share one size.
	const char raw[] = {'\x00', '\xff', '\x10'};
	message.AddData("raw", B_RAW_TYPE, raw, sizeof(raw), false);
	return message;
}

// Must be kept in step with Sample. An ASSERT that fails in here leaves only this function, and
// the calling test carries on.
void ExpectSample(const BMessage& message)
{
	EXPECT_EQ(message.what, uint32('NVch'));
	EXPECT_STREQ(message.FindString("Link"), "http://example.org/a?b=c");
	EXPECT_STREQ(message.FindString("Link", 1), "");
	EXPECT_EQ(message.FindInt8("int8"), -8);
	EXPECT_EQ(message.FindInt16("int16"), -1600);
	EXPECT_EQ(message.FindInt32("int32"), -320000);
	EXPECT_EQ(message.FindInt32("int32", 1), 7);
	EXPECT_EQ(message.FindInt64("int64"), -6400000000LL);
	EXPECT_TRUE(message.FindBool("bool"));
	EXPECT_FALSE(message.FindBool("bool", 1));
	EXPECT_EQ(message.FindFloat("float"), 1.5f);
	EXPECT_EQ(message.FindDouble("double"), -2.25);
	EXPECT_EQ(message.FindPoint("point"), BPoint(3, -4));
	EXPECT_EQ(message.FindRect("WindowRect"), BRect(10, 20, 310.5f, 80));

	BMessage middle;
	ASSERT_EQ(message.FindMessage("middle", &middle), B_OK);
	EXPECT_EQ(middle.what, uint32('MIDL'));
	EXPECT_EQ(middle.FindInt32("level"), 2);
	BMessage inner;
	ASSERT_EQ(middle.FindMessage("inner", &inner), B_OK);
	EXPECT_EQ(inner.what, uint32('INNR'));
	EXPECT_STREQ(inner.FindString("leaf"), "deep");

	const void* data;
	ssize_t size;
	ASSERT_EQ(message.FindData("raw", B_RAW_TYPE, &data, &size), B_OK);
	ASSERT_EQ(size, 3);
	EXPECT_EQ(memcmp(data, "\x00\xff\x10", 3), 0);
	// Names are counted, not values: the sample holds 15 values under 12 names, since Link, int32
	// and bool have two each.
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 12);
}

// Little-endian pieces for hand-made inputs.
std::string U16(uint16 value)
{
	// Low byte first, so 0x0102 becomes 02 01. The braces make a string of these two characters;
	// with parentheses the first would be taken as a repeat count.
	return std::string{char(value & 0xff), char(value >> 8)};
}

std::string U32(uint32 value)
{
	std::string bytes;
	// The shifts 0, 8, 16 and 24 put the low byte first whatever the byte order of the machine:
	// 0x01020304 becomes 04 03 02 01.
	for (int shift = 0; shift < 32; shift += 8)
		bytes.push_back(char((value >> shift) & 0xff));
	return bytes;
}

// The header is 4 + 2 + 2 + 4 + 4 + 4 = 20 bytes long. The size it states includes the header
// itself, so a message without fields states 20. The default version and flags are the ones the
// reader accepts.
std::string Header(uint32 size, uint32 fieldCount, uint16 version = 1, uint16 flags = 0)
{
	return "NVMF" + U16(version) + U16(flags) + U32(size) + U32('TEST') + U32(fieldCount);
}

// A claimedCount of 0 stands for the true number of values; any other number is written as it is,
// which lets a test claim more values than follow. A field starts with 12 bytes and its name, and
// each value has a 4-byte length in front: an int32 named "n" takes 12 + 1 + 4 + 4 = 21 bytes.
std::string FieldBytes(type_code type, const std::string& name, uint16 flags,
	const std::vector<std::string>& values, uint32 claimedCount = 0)
{
	std::string bytes = U32(type) + U16(uint16(name.size())) + U16(flags)
						+ U32(claimedCount != 0 ? claimedCount : uint32(values.size())) + name;
	for (const std::string& value : values)
		bytes += U32(uint32(value.size())) + value;
	return bytes;
}

// States the true size and field count, so input made with it gets past the header and is judged
// by its fields. The 21-byte int32 field above gives a message of 41 bytes.
std::string MessageBytes(const std::vector<std::string>& fields)
{
	std::string body;
	for (const std::string& field : fields)
		body += field;
	return Header(uint32(20 + body.size()), uint32(fields.size())) + body;
}

}  // namespace

// These finds return the value itself and have no status to report a failure with, so each needs a
// fixed default.
TEST(Message, ValueFindsGiveDefaultsWhenThereIsNothingToRead)
{
	BMessage message;
	message.AddString("text", "x");
	message.AddInt32("number", 5);
	// An absent name, a name holding another type, an index past the end.
	const struct {
		const char* name;
		int32 index;
	} cases[] = {{"absent", 0}, {"text", 0}, {"number", 1}, {"number", -1}, {nullptr, 0}};
	// For most of the finds the "number" rows fail by their type; only FindInt32 gets as far as
	// the index, where both 1 and -1 lie outside the single value.
	for (const auto& testCase : cases) {
		SCOPED_TRACE(testCase.name != nullptr ? testCase.name : "nullptr");
		EXPECT_EQ(message.FindInt8(testCase.name, testCase.index), 0);
		EXPECT_EQ(message.FindInt16(testCase.name, testCase.index), 0);
		EXPECT_EQ(message.FindInt32(testCase.name, testCase.index), 0);
		EXPECT_EQ(message.FindInt64(testCase.name, testCase.index), 0);
		EXPECT_FALSE(message.FindBool(testCase.name, testCase.index));
		EXPECT_EQ(message.FindFloat(testCase.name, testCase.index), 0.0f);
		EXPECT_EQ(message.FindDouble(testCase.name, testCase.index), 0.0);
		EXPECT_EQ(message.FindPoint(testCase.name, testCase.index), BPoint(0, 0));
		BRect rect = message.FindRect(testCase.name, testCase.index);
		// The default rectangle has its right edge left of its left edge, so a caller can tell it
		// from a stored one with IsValid, which an all-zero rectangle would pass.
		EXPECT_EQ(rect, BRect(0, 0, -1, -1));
		EXPECT_FALSE(rect.IsValid());
	}
	// A missing string is nullptr and not "", which keeps it apart from a stored empty string.
	// Callers have to check before using the pointer.
	EXPECT_EQ(message.FindString("absent"), nullptr);
	EXPECT_EQ(message.FindString("number"), nullptr);
	EXPECT_EQ(message.FindString("text", 1), nullptr);
	EXPECT_EQ(message.FindString(nullptr), nullptr);
	EXPECT_STREQ(message.FindString("text"), "x");
	EXPECT_EQ(message.FindInt32("number"), 5);
}

// A caller may put its own default into the output variable and ignore the status, which works
// only as long as a failed find writes nothing.
TEST(Message, StatusFindsReportWhatIsWrongAndLeaveTheOutputAlone)
{
	BMessage message;
	message.AddString("text", "x");
	message.AddInt32("number", 5);
	const struct {
		const char* name;
		int32 index;
		status_t expected;
	} cases[] = {
		{"absent", 0, B_NAME_NOT_FOUND},
		{"number", 1, B_BAD_INDEX},
		{"number", -1, B_BAD_INDEX},
		{"text", 0, B_BAD_TYPE},
		{nullptr, 0, B_BAD_VALUE},
	};
	for (const auto& testCase : cases) {
		SCOPED_TRACE(testCase.name != nullptr ? testCase.name : "nullptr");
		int32 value = 99;
		EXPECT_EQ(message.FindInt32(testCase.name, testCase.index, &value), testCase.expected);
		// 99 is held by no field, so a write of a found value or of a zero default would both
		// show.
		EXPECT_EQ(value, 99);
		BRect rect(1, 2, 3, 4);
		// Only failure is asked for here: "number" has the wrong type for a rectangle as well as a
		// bad index in two rows, so the status need not be the one listed for FindInt32.
		EXPECT_NE(message.FindRect(testCase.name, testCase.index, &rect), B_OK);
		EXPECT_EQ(rect, BRect(1, 2, 3, 4));
		EXPECT_FALSE(message.HasInt32(testCase.name, testCase.index));
	}
	const char* text = "untouched";
	EXPECT_EQ(message.FindString("number", &text), B_BAD_TYPE);
	EXPECT_STREQ(text, "untouched");
	std::string copy = "untouched";
	EXPECT_EQ(message.FindString("absent", &copy), B_NAME_NOT_FOUND);
	EXPECT_EQ(copy, "untouched");
	BMessage sub('KEEP');
	EXPECT_EQ(message.FindMessage("Services", &sub), B_NAME_NOT_FOUND);

	EXPECT_EQ(message.FindString("text", &text), B_OK);
	EXPECT_STREQ(text, "x");
	EXPECT_EQ(message.FindString("text", &copy), B_OK);
	EXPECT_EQ(copy, "x");
	EXPECT_TRUE(message.HasString("text"));
	EXPECT_TRUE(message.HasInt32("number"));
	EXPECT_FALSE(message.HasString("number"));
}

TEST(Message, KeepsSeveralValuesPerNameInOrderAndOneTypePerName)
{
	BMessage message;
	for (int32 i = 0; i < 5; i++)
		ASSERT_EQ(message.AddInt32("list", i * 10), B_OK);
	// The first value fixes the type of a name, and a value of another type is refused instead of
	// replacing the field.
	EXPECT_EQ(message.AddString("list", "other type"), B_BAD_TYPE);
	EXPECT_EQ(message.AddString("", "no name"), B_BAD_VALUE);
	EXPECT_EQ(message.AddString(nullptr, "no name"), B_BAD_VALUE);
	EXPECT_EQ(message.AddString("null", (const char*)nullptr), B_BAD_VALUE);
	// An int32 needs 4 bytes and gets 2. In the next line the size 2 leaves out the terminating
	// zero of "ab"; a size of 3 would include it.
	EXPECT_EQ(message.AddData("short", B_INT32_TYPE, "ab", 2), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("unterminated", B_STRING_TYPE, "ab", 2), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("not a message", B_MESSAGE_TYPE, "junk", 4), B_BAD_VALUE);

	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(message.GetInfo("list", &type, &count), B_OK);
	EXPECT_EQ(type, type_code(B_INT32_TYPE));
	EXPECT_EQ(count, 5);
	bool fixedSize = false;
	ASSERT_EQ(message.GetInfo("list", &type, &fixedSize), B_OK);
	EXPECT_TRUE(fixedSize);
	EXPECT_EQ(message.GetInfo("absent", &type, &count), B_NAME_NOT_FOUND);
	for (int32 i = 0; i < 5; i++)
		EXPECT_EQ(message.FindInt32("list", i), i * 10);

	// The count of 1 also shows that the refused adds above left no empty fields behind under
	// names such as "short" or "null".
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
	EXPECT_EQ(message.CountNames(B_STRING_TYPE), 0);
}

// The position of a field is set by its first value: the second "b" joins the field at the front
// and does not move it behind "c".
TEST(Message, FieldsAreListedInTheOrderTheyWereFirstAdded)
{
	BMessage message;
	message.AddString("b", "1");
	message.AddInt32("a", 1);
	message.AddString("c", "2");
	message.AddString("b", "3");

	const char* expectedAll[] = {"b", "a", "c"};
	for (int32 i = 0; i < 3; i++) {
		const char* name = nullptr;
		ASSERT_EQ(message.GetInfo(B_ANY_TYPE, i, &name, nullptr, nullptr), B_OK);
		EXPECT_STREQ(name, expectedAll[i]);
	}
	const char* name = nullptr;
	type_code type;
	int32 count;
	// With a type given, the index counts only fields of that type. The strings are "b" and "c",
	// so index 1 is "c", although it stands at 2 among all fields.
	ASSERT_EQ(message.GetInfo(B_STRING_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "c");
	EXPECT_EQ(count, 1);
	ASSERT_EQ(message.GetInfo(B_STRING_TYPE, 0, &name, &type, &count), B_OK);
	EXPECT_EQ(count, 2);
	// Two failures are kept apart: an index past the last string field is a bad index, while a
	// type that no field has is a bad type.
	EXPECT_EQ(message.GetInfo(B_STRING_TYPE, 2, &name, &type, &count), B_BAD_INDEX);
	EXPECT_EQ(message.GetInfo(B_RECT_TYPE, 0, &name, &type, &count), B_BAD_TYPE);
	EXPECT_EQ(message.CountNames(B_STRING_TYPE), 2);
	EXPECT_EQ(message.CountNames(B_INT32_TYPE), 1);
}

TEST(Message, ReplaceChangesOneValueAndRefusesWhatIsNotThere)
{
	BMessage message;
	message.AddString("FileFormat", "1.03");
	message.AddString("FileFormat", "second");
	message.AddInt32("PollInterval", 30);
	message.AddRect("WindowRect", BRect(0, 0, 10, 10));

	// The new text is longer than the old one, so a value must be able to grow without disturbing
	// the second value of the same name.
	EXPECT_EQ(message.ReplaceString("FileFormat", "1.04 and longer"), B_OK);
	EXPECT_EQ(message.ReplaceString("FileFormat", 1, std::string("2nd")), B_OK);
	EXPECT_EQ(message.ReplaceInt32("PollInterval", 5), B_OK);
	EXPECT_EQ(message.ReplaceRect("WindowRect", BRect(1, 2, 3, 4)), B_OK);
	EXPECT_STREQ(message.FindString("FileFormat"), "1.04 and longer");
	EXPECT_STREQ(message.FindString("FileFormat", 1), "2nd");
	EXPECT_EQ(message.FindInt32("PollInterval"), 5);
	EXPECT_EQ(message.FindRect("WindowRect"), BRect(1, 2, 3, 4));

	EXPECT_EQ(message.ReplaceString("absent", "x"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.ReplaceString("FileFormat", 2, "x"), B_BAD_INDEX);
	EXPECT_EQ(message.ReplaceInt32("FileFormat", 1), B_BAD_TYPE);
	EXPECT_EQ(message.ReplaceBool("PollInterval", true), B_BAD_TYPE);
	EXPECT_EQ(message.ReplaceData("PollInterval", B_INT32_TYPE, "ab", 2), B_BAD_VALUE);
	// Reads the value again after the refused replacements: neither the wrong type nor the 2-byte
	// int32 may have changed it.
	EXPECT_EQ(message.FindInt32("PollInterval"), 5);

	BMessage sub('SUB1');
	message.AddMessage("sub", &sub);
	BMessage replacement('SUB2');
	replacement.AddBool("flag", true);
	EXPECT_EQ(message.ReplaceMessage("sub", &replacement), B_OK);
	BMessage found;
	ASSERT_EQ(message.FindMessage("sub", &found), B_OK);
	EXPECT_EQ(found.what, uint32('SUB2'));
	EXPECT_TRUE(found.FindBool("flag"));
}

TEST(Message, RemoveDataAndRemoveNameDropValuesAndEmptyFields)
{
	BMessage message;
	message.AddInt32("n", 1);
	message.AddInt32("n", 2);
	message.AddInt32("n", 3);
	message.AddString("s", "x");

	// Later values close the gap: 1, 2, 3 without index 1 becomes 1, 3. So 3 is now found at index
	// 1, and index 2 is past the end.
	EXPECT_EQ(message.RemoveData("n", 1), B_OK);
	EXPECT_EQ(message.FindInt32("n", 0), 1);
	EXPECT_EQ(message.FindInt32("n", 1), 3);
	EXPECT_EQ(message.RemoveData("n", 2), B_BAD_INDEX);
	EXPECT_EQ(message.RemoveData("absent"), B_NAME_NOT_FOUND);
	// Without an index the first value goes, so these two calls take 1 and then 3. Removing the
	// last value must remove the name as well.
	EXPECT_EQ(message.RemoveData("n"), B_OK);
	EXPECT_EQ(message.RemoveData("n"), B_OK);
	EXPECT_FALSE(message.HasInt32("n"));
	type_code type;
	EXPECT_EQ(message.GetInfo("n", &type), B_NAME_NOT_FOUND) << "an emptied field goes";
	// The name is free for another type now.
	EXPECT_EQ(message.AddString("n", "text"), B_OK);

	EXPECT_EQ(message.RemoveName("s"), B_OK);
	EXPECT_EQ(message.RemoveName("s"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
	message.MakeEmpty();
	EXPECT_TRUE(message.IsEmpty());
}

// A message of many fields (a settings file's services are "Item0" to
// "Item9999") finds its fields by name through an index; every change of the
// fields must keep what a find gives, whatever the number of fields.
TEST(Message, ManyFieldsAreFoundAfterEveryChange)
{
	const int kFields = 40;
	auto name = [](int i) { return "Item" + std::to_string(i); };
	// What each present name must give; the order is the order of adding.
	std::vector<std::pair<std::string, int32>> expected;
	// Compares a message with expected as it stands at the time of the call, since the lambda
	// captures by reference. Every change of the message must therefore be repeated on expected
	// before the next check.
	auto check = [&](const BMessage& message, const char* step) {
		SCOPED_TRACE(step);
		ASSERT_EQ(message.CountNames(B_ANY_TYPE), int32(expected.size()));
		for (size_t i = 0; i < expected.size(); i++) {
			const char* found = nullptr;
			type_code type;
			ASSERT_EQ(message.GetInfo(B_INT32_TYPE, int32(i), &found, &type), B_OK);
			// expected holds std::string, so this compares the characters of the names and not
			// their addresses.
			EXPECT_EQ(found, expected[i].first);
			EXPECT_EQ(message.FindInt32(expected[i].first.c_str()), expected[i].second);
		}
		// Goes through all 40 names and not just the present ones, so that a name still found
		// after its removal is noticed too.
		for (int i = 0; i < kFields; i++) {
			bool present = false;
			for (const auto& entry : expected)
				present = present || entry.first == name(i);
			EXPECT_EQ(message.HasInt32(name(i).c_str()), present) << name(i);
		}
	};

	BMessage message;
	for (int i = 0; i < kFields; i++) {
		ASSERT_EQ(message.AddInt32(name(i).c_str(), i), B_OK);
		expected.push_back({name(i), i});
	}
	check(message, "added");
	// A second value joins its field; another type is refused.
	EXPECT_EQ(message.AddInt32("Item7", 70), B_OK);
	EXPECT_EQ(message.FindInt32("Item7", 1), 70);
	EXPECT_EQ(message.AddString("Item7", "x"), B_BAD_TYPE);
	// Takes the second value out again, because expected has one value for each name.
	EXPECT_EQ(message.RemoveData("Item7", 1), B_OK);
	check(message, "second value");

	// Down to a few fields and up again.
	for (int i = 0; i < kFields - 3; i++)
		ASSERT_EQ(message.RemoveName(name(i).c_str()), B_OK);
	// Item37, Item38 and Item39 are left.
	expected.erase(expected.begin(), expected.begin() + (kFields - 3));
	check(message, "removed");
	// Adds the even names from Item0 to Item36, 19 of them, which makes 22 fields. They now stand
	// behind Item37 to Item39, so the order of the fields no longer follows the numbers, and the
	// negative values tell them from the first round.
	for (int i = 0; i < kFields - 3; i += 2) {
		ASSERT_EQ(message.AddInt32(name(i).c_str(), -i), B_OK);
		expected.push_back({name(i), -i});
	}
	check(message, "added again");

	BMessage copy(message);
	BMessage assigned;
	// Item1 is not among the expected names at this point, so the check fails if assignment keeps
	// old fields.
	assigned.AddInt32("Item1", 1);
	assigned = message;
	check(copy, "copied");
	check(assigned, "assigned");
	BMessage unflattened;
	// The temporary string returned by Flat lives until the end of the whole statement, so its
	// data stays valid during Unflatten.
	ASSERT_EQ(unflattened.Unflatten(Flat(message).data(), message.FlattenedSize()), B_OK);
	check(unflattened, "unflattened");
	// The copies are their own.
	copy.RemoveName("Item0");
	EXPECT_TRUE(message.HasInt32("Item0"));
	EXPECT_FALSE(copy.HasInt32("Item0"));

	message.MakeEmpty();
	expected.clear();
	check(message, "emptied");
	// An emptied message must be usable again, with nothing remembered of the names it had before.
	EXPECT_EQ(message.AddInt32("Item3", 3), B_OK);
	expected.push_back({"Item3", 3});
	check(message, "refilled");
}

TEST(Message, CopiesAreIndependent)
{
	BMessage original = Sample();
	BMessage copy(original);
	BMessage assigned;
	assigned.AddString("old", "goes");
	assigned = original;
	BMessage& alias = assigned;
	// Assigning a message to itself must keep its fields; code that clears the target before
	// copying would lose them.
	assigned = alias;

	// The original is changed only after the copies are made, one value replaced and one field
	// removed, so storage shared with a copy would show in ExpectSample.
	original.ReplaceString("Link", "changed");
	original.RemoveName("middle");
	for (const BMessage* message : {&copy, &assigned}) {
		ExpectSample(*message);
		EXPECT_FALSE(message->HasString("old"));
	}

	// A sub-message is copied when added: changing it later changes nothing.
	BMessage sub('SUBM');
	sub.AddInt32("v", 1);
	BMessage holder;
	holder.AddMessage("sub", &sub);
	sub.ReplaceInt32("v", 2);
	BMessage found;
	holder.FindMessage("sub", &found);
	EXPECT_EQ(found.FindInt32("v"), 1);
	// Reading a sub-message into the message that holds it is safe.
	ASSERT_EQ(holder.FindMessage("sub", &holder), B_OK);
	// The found message took the place of its holder. The source lies inside the target here, so
	// it has to be read out before the old fields are dropped.
	EXPECT_EQ(holder.what, uint32('SUBM'));
	EXPECT_EQ(holder.FindInt32("v"), 1);
}

TEST(Message, FlattenRoundTripKeepsEveryFieldAndNesting)
{
	BMessage message = Sample();
	std::string bytes = Flat(message);
	EXPECT_EQ(bytes.substr(0, 4), "NVMF");

	BMessage back;
	// Unflatten replaces the content and does not add to it, so this field must be gone
	// afterwards.
	back.AddString("stale", "goes");
	ASSERT_EQ(back.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	ExpectSample(back);
	EXPECT_FALSE(back.HasString("stale"));
	// Equal messages must give equal bytes, which the seed corpus test at the end relies on when
	// it compares flattened messages.
	EXPECT_EQ(Flat(back), bytes) << "flattening is deterministic";

	// An empty message round-trips too.
	BMessage empty('EMPT');
	BMessage emptyBack;
	std::string emptyBytes = Flat(empty);
	ASSERT_EQ(emptyBack.Unflatten(emptyBytes.data(), ssize_t(emptyBytes.size())), B_OK);
	EXPECT_EQ(emptyBack.what, uint32('EMPT'));
	EXPECT_TRUE(emptyBack.IsEmpty());

	// Too small a buffer is refused.
	std::string small(bytes.size() - 1, '\0');
	// The buffer is one byte short, the closest case to one that fits.
	EXPECT_NE(message.Flatten(small.data(), ssize_t(small.size())), B_OK);
}

// An address means nothing to another process or a later run, so flattening leaves the pointer
// field out while the fields beside it are kept.
TEST(Message, PointersStayInTheProcess)
{
	int target = 0;
	BMessage message('PNTR');
	ASSERT_EQ(message.AddPointer("self", &target), B_OK);
	message.AddInt32("kept", 1);
	void* pointer = nullptr;
	ASSERT_EQ(message.FindPointer("self", &pointer), B_OK);
	EXPECT_EQ(pointer, &target);

	std::string bytes = Flat(message);
	BMessage back;
	ASSERT_EQ(back.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	EXPECT_FALSE(back.HasPointer("self"));
	EXPECT_EQ(back.FindInt32("kept"), 1);
}

// Since another message may follow directly, reading from a stream has to stop at the size the
// header states and must not read ahead.
TEST(Message, StreamsHoldMessagesOneAfterAnother)
{
	BMessage first = Sample();
	BMessage second('2ND ');
	second.AddString("x", "y");

	BMallocIO io;
	ssize_t firstSize = 0;
	ASSERT_EQ(first.Flatten(&io, &firstSize), B_OK);
	EXPECT_EQ(firstSize, first.FlattenedSize());
	ASSERT_EQ(second.Flatten(&io), B_OK);
	// 16 is the length of the text without its terminating zero.
	io.Write("trailing garbage", 16);

	io.Seek(0, SEEK_SET);
	BMessage back;
	ASSERT_EQ(back.Unflatten(&io), B_OK);
	ExpectSample(back);
	EXPECT_EQ(io.Position(), firstSize) << "the position is left just behind the message";
	ASSERT_EQ(back.Unflatten(&io), B_OK);
	EXPECT_EQ(back.what, uint32('2ND '));
	EXPECT_NE(back.Unflatten(&io), B_OK) << "garbage is not a message";
	// back held the second message before the failed read, so this shows that a failure clears the
	// old content too.
	EXPECT_TRUE(back.IsEmpty());
}

TEST(Message, AFileWithAnOldTailBehindTheMessageReadsTheMessage)
{
	TempDir dir;
	std::string path = dir.File("Newsvane.settings");

	// A long message first, then a shorter one written over its start without
	// truncating the file: the old tail stays behind the new message.
	BMessage longer('LONG');
	longer.AddString("padding", std::string(500, 'p'));
	BMessage shorter = Sample();
	{
		// The block closes the file before it is opened again below.
		BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(longer.Flatten(&file), B_OK);
	}
	{
		// Opened without B_ERASE_FILE, so writing starts at the front and the bytes past the
		// shorter message stay.
		BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(shorter.Flatten(&file), B_OK);
	}
	// Makes sure the old tail is really there; without it the test would pass and prove nothing.
	ASSERT_GT(ReadFile(path).size(), size_t(shorter.FlattenedSize()));

	BFile file(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	BMessage back;
	ASSERT_EQ(back.Unflatten(&file), B_OK);
	ExpectSample(back);
}

TEST(Message, EveryTruncationIsAnErrorAndLeavesTheMessageEmpty)
{
	std::string bytes = Flat(Sample());
	// Runs from no bytes at all to one byte less than the whole, so the cut falls once at every
	// place in the header, the names, the lengths and the values.
	for (size_t length = 0; length < bytes.size(); length++) {
		BMessage back;
		// Gives the message some content first, as otherwise it would be empty whether or not the
		// failure clears it.
		back.AddInt32("before", 1);
		EXPECT_NE(back.Unflatten(bytes.data(), ssize_t(length)), B_OK) << length;
		EXPECT_TRUE(back.IsEmpty()) << length;

		BMemoryIO io(bytes.data(), length);
		EXPECT_NE(back.Unflatten(&io), B_OK) << length;
	}
}

TEST(Message, DamagedOrRandomInputNeverCrashes)
{
	std::string bytes = Flat(Sample());
	// The seed is fixed, so a failing input comes again on the next run.
	std::mt19937 random(20261222);
	// Every byte changed in turn, to a few values each.
	for (size_t i = 0; i < bytes.size(); i++) {
		for (int value : {0x00, 0xff, 0x7f, int(random() & 0xff)}) {
			std::string damaged = bytes;
			damaged[i] = char(value);
			BMessage back;
			// Success is allowed: a changed byte inside a number, for instance, gives another
			// valid message. What was accepted must then flatten and read back.
			if (back.Unflatten(damaged.data(), ssize_t(damaged.size())) == B_OK) {
				// Whatever was accepted is a sound message.
				std::string again = Flat(back);
				BMessage twice;
				EXPECT_EQ(twice.Unflatten(again.data(), ssize_t(again.size())), B_OK);
			}
		}
	}
	// Random bytes, with and without a valid magic in front.
	for (int round = 0; round < 2000; round++) {
		// From 0 to 199 bytes, so empty input is tried as well.
		std::string noise(random() % 200, '\0');
		for (char& byte : noise)
			byte = char(random());
		// The first 8 bytes are the magic, the version and the flags. With them in front the noise
		// starts at the size field and gets further into the reader than it would alone.
		if (round % 2 == 0)
			noise = bytes.substr(0, 8) + noise;
		BMessage back;
		// The status is ignored on purpose, as random bytes may go either way; the test is that
		// the calls return.
		back.Unflatten(noise.data(), ssize_t(noise.size()));
		BMemoryIO io(noise.data(), noise.size());
		back.Unflatten(&io);
	}
}

TEST(Message, HostileInputsAreRefused)
{
	const std::string value4 = U32(1);
	// Some numbers are picked to overflow 32-bit arithmetic: 0x40000000 values of 4 bytes make
	// 2^32, which is 0 in 32 bits, and a length of 0xfffffff0 wraps round once an offset of 16 or
	// more is added. Limits must hold without such sums wrapping. Other rows miss by little, such
	// as a size of 19 where the header alone takes 20, or 4 bytes left over behind zero fields.
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
		{"not a message", "hello, this is plain text"},
		{"other version", Header(20, 0, 2)},
		{"unknown flags", Header(20, 0, 1, 1)},
		{"size below the header", Header(19, 0)},
		{"size beyond the input", Header(4000, 0)},
		{"size of 4 GiB", Header(0xffffffff, 0)},
		{"more fields than bytes", Header(40, 1000000) + std::string(20, '\0')},
		{"value count beyond the input",
			MessageBytes({FieldBytes(B_INT32_TYPE, "n", 1, {value4}, 0x40000000)})},
		{"value length beyond the input",
			MessageBytes({U32(B_RAW_TYPE) + U16(1) + U16(0) + U32(1) + "r" + U32(0xfffffff0)})},
		{"empty name", MessageBytes({FieldBytes(B_INT32_TYPE, "", 1, {value4})})},
		{"zero in the name",
			MessageBytes({FieldBytes(B_INT32_TYPE, std::string("a\0b", 3), 1, {value4})})},
		{"no values", MessageBytes({FieldBytes(B_INT32_TYPE, "n", 1, {})})},
		{"wrong fixed size", MessageBytes({FieldBytes(B_INT32_TYPE, "n", 1, {"ab"})})},
		{"fixed-size field of mixed lengths",
			MessageBytes({FieldBytes(B_RAW_TYPE, "r", 1, {"ab", "abc"})})},
		{"unknown field flags", MessageBytes({FieldBytes(B_INT32_TYPE, "n", 3, {value4})})},
		{"string without its zero", MessageBytes({FieldBytes(B_STRING_TYPE, "s", 0, {"abc"})})},
		{"a pointer", MessageBytes({FieldBytes(B_POINTER_TYPE, "p", 1, {std::string(8, 'x')})})},
		{"duplicate names", MessageBytes({FieldBytes(B_INT32_TYPE, "n", 1, {value4}),
								FieldBytes(B_STRING_TYPE, "n", 0, {std::string("a\0", 2)})})},
		{"a sub-message that is not one",
			MessageBytes({FieldBytes(B_MESSAGE_TYPE, "m", 0, {"junk"})})},
		{"bytes left over inside the size", Header(24, 0) + "xxxx"},
	};
	for (const auto& testCase : cases) {
		const std::string& bytes = testCase.bytes;
		BMessage back;
		EXPECT_NE(back.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK) << testCase.what;
		// The same bytes go through the stream reader, which learns the length of its input only
		// by reading and so must not rely on the size the header claims.
		BMemoryIO io(bytes.data(), bytes.size());
		EXPECT_NE(back.Unflatten(&io), B_OK) << testCase.what;
	}

	// The hand-made pieces are right: the same shapes, well formed, are read.
	std::string good = MessageBytes({FieldBytes(B_INT32_TYPE, "n", 1, {U32(7), U32(8)}),
		FieldBytes(B_STRING_TYPE, "s", 0, {std::string("abc\0", 4)}),
		FieldBytes(B_BOOL_TYPE, "b", 1, {std::string(1, '\x02')})});
	// If the helpers built broken bytes, every row above would be refused for the wrong reason;
	// this read rules that out.
	BMessage back;
	ASSERT_EQ(back.Unflatten(good.data(), ssize_t(good.size())), B_OK);
	EXPECT_EQ(back.what, uint32('TEST'));
	EXPECT_EQ(back.FindInt32("n", 1), 8);
	EXPECT_STREQ(back.FindString("s"), "abc");
	EXPECT_TRUE(back.FindBool("b")) << "any byte but 0 reads as true";
}

TEST(Message, NestingIsBounded)
{
	// Built level by level, a message can nest only so deep.
	BMessage message('LVL0');
	// Counts the levels that were accepted. When AddMessage refuses, the loop ends before the
	// assignment, and message remains the deepest one that worked.
	int depth = 0;
	for (; depth < 100; depth++) {
		BMessage outer('LVLn');
		if (outer.AddMessage("inner", &message) != B_OK)
			break;
		message = outer;
	}
	// The exact limit is left open: anything from 16 to 99 levels passes.
	EXPECT_GE(depth, 16) << "ordinary nesting must work";
	EXPECT_LT(depth, 100) << "nesting must have a limit";
	std::string bytes = Flat(message);
	BMessage back;
	// The reader must accept as many levels as AddMessage does, or a message could be written that
	// cannot be read again.
	EXPECT_EQ(back.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);

	// Hand-made input nested deeper than that is refused without recursing
	// without end.
	std::string nested = MessageBytes({});
	// Each round wraps the bytes in a 20-byte header, a 12-byte field start, the name "m" and a
	// 4-byte length, 37 bytes in all. After 2000 rounds the input has 20 + 2000 * 37 = 74020
	// bytes, small for its depth.
	for (int i = 0; i < 2000; i++)
		nested = MessageBytes({FieldBytes(B_MESSAGE_TYPE, "m", 0, {nested})});
	EXPECT_NE(back.Unflatten(nested.data(), ssize_t(nested.size())), B_OK);
}

TEST(Message, PrintToStreamShowsTheFields)
{
	BMessage message('NVse');
	message.AddString("Link", "http://x.org/");
	message.AddInt32("count", 3);
	BMessage sub('SUBM');
	sub.AddBool("flag", true);
	message.AddMessage("sub", &sub);

	testing::internal::CaptureStdout();
	message.PrintToStream();
	// Ends the capture before the checks run, so that their failure messages reach the real
	// output.
	std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_NE(printed.find("BMessage('NVse')"), std::string::npos) << printed;
	// The searched text stops after the closing quote, so what is printed behind the value may
	// change without failing the test.
	EXPECT_NE(printed.find("Link = string(\"http://x.org/\""), std::string::npos) << printed;
	EXPECT_NE(printed.find("count = int32(3)"), std::string::npos) << printed;
	EXPECT_NE(printed.find("BMessage('SUBM')"), std::string::npos) << printed;
	EXPECT_NE(printed.find("flag = bool(true)"), std::string::npos) << printed;
}

namespace {

// The seed inputs of the unflatten fuzz target: a few messages of the shapes
// the program stores.
std::vector<std::pair<std::string, BMessage>> SeedMessages()
{
	// Builds the services from the inside out, as each AddMessage takes a copy: the service goes
	// into services, and services into settings.
	BMessage service;
	service.AddString("class", "NewsService");
	service.AddString("ServiceName", "Example News");
	service.AddString("HttpAddress", "http://news.example.org/index.html");
	service.AddString("ScriptFile", "example.pl");
	service.AddBool("Active", true);
	BMessage services;
	services.AddInt32("NumItems", 1);
	services.AddMessage("Item0", &service);
	BMessage settings;
	settings.AddString("class", "NewsvaneSettings");
	settings.AddString("FileFormat", "1.04");
	settings.AddString("ProxyServer", "");
	settings.AddInt32("PollInterval", 30);
	settings.AddBool("PollOnce", false);
	settings.AddRect("WindowRect", BRect(100, 100, 400, 250));
	settings.AddString("StartDate", "2026-12-22");
	settings.AddMessage("Services", &services);

	BMessage many('MANY');
	for (int32 i = 0; i < 20; i++)
		many.AddInt32("value", i * i);

	// Ends with five levels around an empty message; the outermost has depth 5 and the one next to
	// the centre depth 1.
	BMessage nested('LVL0');
	for (int i = 1; i <= 5; i++) {
		BMessage outer('LVLn');
		outer.AddInt32("depth", i);
		outer.AddMessage("inner", &nested);
		nested = outer;
	}
	// The names serve as file names in the corpus directory, so a renamed or new seed needs its
	// file written.
	return {{"settings", settings}, {"sample", Sample()}, {"empty", BMessage('EMPT')},
		{"many-values", many}, {"nested", nested}};
}

}  // namespace

// With NEWSVANE_WRITE_CORPUS set, rewrites the seed corpus in the source tree
// (after a change of the format); otherwise checks that every seed still
// reads as the message it was made from.
TEST(Message, FuzzSeedCorpusMatchesTheFormat)
{
	std::string directory = std::string(NEWSVANE_SOURCE_DIR) + "/fuzz/corpus/MessageUnflattenFuzz/";
	// Being set is enough, whatever the value, even an empty one.
	bool write = getenv("NEWSVANE_WRITE_CORPUS") != nullptr;
	for (const auto& [name, message] : SeedMessages()) {
		std::string path = directory + name;
		if (write)
			WriteFile(path, Flat(message));
		ASSERT_TRUE(FileExists(path)) << path;
		std::string bytes = ReadFile(path);
		BMessage back;
		// Runs after writing too, so freshly written seeds are read back at once.
		ASSERT_EQ(back.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK) << name;
		// Compares flattened forms, which covers the code, names, types, order and values in one
		// step.
		EXPECT_EQ(Flat(back), Flat(message)) << name;
	}
}

/*
 * Checks the growing BMallocIO and the fixed-size BMemoryIO through reads, writes, seeks and
 * resizing. ReadAll() goes through the BPositionIO base, so both classes are read back by the same
 * code. Read() and Write() work at a current position and move it, while WriteAt() and GetSize()
 * have to leave it alone.
 */
#include "DataIO.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Rewinds first and leaves the position at the end. The loop stops on 0 at the end of the data or
// on a negative error, and the check after it tells the two apart.
std::string ReadAll(BPositionIO& io)
{
	std::string text;
	char buffer[3];
	io.Seek(0, SEEK_SET);
	ssize_t count;
	while ((count = io.Read(buffer, sizeof(buffer))) > 0)
		text.append(buffer, size_t(count));
	EXPECT_EQ(count, 0);
	return text;
}

}  // namespace

TEST(MallocIO, GrowsAndFillsGapsWithZeros)
{
	BMallocIO io;
	EXPECT_EQ(io.Write("abc", 3), 3);
	EXPECT_EQ(io.Position(), 3);
	// The data ends at 3, so two bytes at offset 6 leave a gap of bytes 3 to 5, and the length
	// becomes 6 + 2 = 8.
	EXPECT_EQ(io.WriteAt(6, "xy", 2), 2);
	EXPECT_EQ(io.BufferLength(), 8u);
	EXPECT_EQ(std::string(static_cast<const char*>(io.Buffer()), io.BufferLength()),
		std::string("abc\0\0\0xy", 8));
	EXPECT_EQ(io.Position(), 3) << "WriteAt must not move the position";

	// Many small writes across the growth steps keep every byte.
	std::string expected(static_cast<const char*>(io.Buffer()), io.BufferLength());
	// The position is still 3, so without this seek the loop would overwrite old bytes instead of
	// appending.
	io.Seek(0, SEEK_END);
	for (int i = 0; i < 5000; i++) {
		char byte = char('a' + i % 26);
		ASSERT_EQ(io.Write(&byte, 1), 1);
		expected += byte;
	}
	EXPECT_EQ(ReadAll(io), expected);
	off_t size = 0;
	EXPECT_EQ(io.GetSize(&size), B_OK);
	EXPECT_EQ(size, off_t(expected.size()));
}

TEST(MallocIO, SetSizeCutsAndExtends)
{
	BMallocIO io;
	io.Write("abcdef", 6);
	EXPECT_EQ(io.SetSize(2), B_OK);
	EXPECT_EQ(ReadAll(io), "ab");
	EXPECT_EQ(io.SetSize(4), B_OK);
	EXPECT_EQ(ReadAll(io), std::string("ab\0\0", 4));
	EXPECT_EQ(io.SetSize(-1), B_BAD_VALUE);
}

TEST(MemoryIO, StaysInsideTheCallersBuffer)
{
	char buffer[6] = {'1', '2', '3', '4', '5', '6'};
	// The object is told of 4 of the 6 bytes; '5' and '6' would show a write past its end.
	BMemoryIO io(static_cast<void*>(buffer), 4);
	EXPECT_EQ(io.WriteAt(2, "abcdef", 6), 2) << "only what fits is written";
	EXPECT_EQ(std::string(buffer, 6), "12ab56");
	EXPECT_EQ(io.WriteAt(4, "z", 1), 0);
	EXPECT_EQ(io.SetSize(5), B_NO_MEMORY);
	EXPECT_EQ(io.SetSize(3), B_OK);
	EXPECT_EQ(ReadAll(io), "12a");

	const char text[] = "hello";
	BMemoryIO readOnly(static_cast<const void*>(text), 5);
	EXPECT_EQ(readOnly.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(readOnly.SetSize(1), B_NOT_ALLOWED);
	EXPECT_EQ(ReadAll(readOnly), "hello");
	char out[8];
	EXPECT_EQ(readOnly.ReadAt(5, out, 1), 0);
	EXPECT_EQ(readOnly.ReadAt(100, out, 1), 0);
	EXPECT_EQ(readOnly.ReadAt(3, out, 8), 2);
	EXPECT_EQ(memcmp(out, "lo", 2), 0);
}

TEST(MemoryIO, SeekRulesAndSizeThroughTheBase)
{
	const char text[] = "0123456789";
	BMemoryIO io(static_cast<const void*>(text), 10);
	struct {
		off_t offset;
		uint32 mode;
		off_t result;
	} cases[] = {
		{4, SEEK_SET, 4},
		{2, SEEK_CUR, 6},
		{-1, SEEK_END, 9},
		{-20, SEEK_CUR, B_BAD_VALUE},
		{-1, SEEK_SET, B_BAD_VALUE},
		{5, 99, B_BAD_VALUE},
		{15, SEEK_SET, 15},
	};
	// The rows share one object and build on each other: 4, then 4 + 2 = 6, then 10 - 1 = 9. A
	// refused seek must not move the position. The last row leaves it at 15, beyond the 10 bytes,
	// for the read below.
	for (const auto& testCase : cases)
		EXPECT_EQ(io.Seek(testCase.offset, testCase.mode), testCase.result);
	char byte;
	EXPECT_EQ(io.Read(&byte, 1), 0) << "reading past the end yields nothing";

	io.Seek(3, SEEK_SET);
	off_t size = 0;
	EXPECT_EQ(io.GetSize(&size), B_OK);
	EXPECT_EQ(size, 10);
	EXPECT_EQ(io.Position(), 3) << "GetSize must leave the position alone";
	EXPECT_EQ(io.Read(&byte, 1), 1);
	EXPECT_EQ(byte, '3');
}

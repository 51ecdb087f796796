/*
 * Checks opening, reading, writing and resizing files, comparing what BFile reports with what is
 * then on disk. The open mode given to the constructor decides what later calls may do, and a file
 * that failed to open or was unset answers calls with errors. Read, Write and Seek share one
 * position inside the file, while ReadAt and WriteAt take their own offset and leave it alone.
 * Failures come back as negative values in place of a byte count.
 */
#include "File.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"
#include "TempDir.h"

TEST(File, OpenModes)
{
	TempDir dir;
	WriteFile(dir.File("existing"), "old contents");
	ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
	ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
	// The rows share one directory and run in order, so each sees what the ones before it did.
	// "existing" keeps its contents through two opens, also when opened for writing with
	// B_CREATE_FILE, and loses them only with B_ERASE_FILE.
	struct {
		const char* name;
		uint32 mode;
		status_t status;
		std::string contentsAfter;
	} cases[] = {
		{"absent", B_READ_ONLY, B_ENTRY_NOT_FOUND, ""},
		{"absent", B_WRITE_ONLY, B_ENTRY_NOT_FOUND, ""},
		{"new", B_WRITE_ONLY | B_CREATE_FILE, B_OK, ""},
		{"existing", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS,
			"old contents"},
		{"existing", B_WRITE_ONLY | B_CREATE_FILE, B_OK, "old contents"},
		{"existing", B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_OK, ""},
		{"sub", B_READ_ONLY, B_IS_A_DIRECTORY, ""},
		{"sub", B_WRITE_ONLY, B_IS_A_DIRECTORY, ""},
		// A named pipe would block the reader forever; it is refused at once.
		{"fifo", B_READ_ONLY, B_NOT_ALLOWED, ""},
		{"missing-dir/new", B_WRITE_ONLY | B_CREATE_FILE, B_ENTRY_NOT_FOUND, ""},
	};
	for (const auto& testCase : cases) {
		SCOPED_TRACE(std::string(testCase.name) + " mode " + std::to_string(testCase.mode));
		BFile file(dir.File(testCase.name).c_str(), testCase.mode);
		EXPECT_EQ(file.InitCheck(), testCase.status);
		// A failed open must not leave a descriptor behind, so the two have to agree in every row.
		EXPECT_EQ(file.FileDescriptor() >= 0, testCase.status == B_OK);
		// In the other rows there is no regular file to read back: the name is missing, a
		// directory or the pipe, and reading the pipe would block the test.
		if (testCase.status == B_OK || testCase.status == B_FILE_EXISTS) {
			EXPECT_EQ(ReadFile(dir.File(testCase.name)), testCase.contentsAfter);
		}
	}
	EXPECT_EQ(BFile(dir.File("x").c_str(), 0x40000000).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BFile(static_cast<const char*>(nullptr), B_READ_ONLY).InitCheck(), B_BAD_VALUE);
}

TEST(File, NewFilesAreReadableByAllWritableByTheOwner)
{
	TempDir dir;
	// With no umask the mode is the kit's own choice, nothing taken away.
	mode_t previous = umask(0);
	BFile file(dir.File("made").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
	// Put back before the first assertion, which could leave the test early; the umask applies to
	// the whole process.
	umask(previous);
	ASSERT_EQ(file.InitCheck(), B_OK);
	struct stat status;
	ASSERT_EQ(stat(dir.File("made").c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(File, ReadWriteSeekAndSizeAreBinarySafe)
{
	TempDir dir;
	// The length is given because the text holds a zero byte, where a plain C string would end.
	// The "~" is needed too: a hex escape takes in every hex digit that follows, so "e" right
	// after \xff would become part of it.
	const std::string bytes("a\0b\r\n\xff~end", 10);
	BFile file(dir.File("data").c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_TRUE(file.IsReadable());
	EXPECT_TRUE(file.IsWritable());
	EXPECT_EQ(file.Write(bytes.data(), bytes.size()), ssize_t(bytes.size()));
	EXPECT_EQ(file.Position(), 10);
	EXPECT_EQ(file.Sync(), B_OK);
	// The contents are read by name and not through this object, so they show what reached the
	// file.
	EXPECT_EQ(ReadFile(dir.File("data")), bytes);

	off_t size = 0;
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 10);
	EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
	char buffer[32] = {};
	EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 10);
	EXPECT_EQ(std::string(buffer, 10), bytes);
	// All ten bytes have been read, and the end of the file is a count of 0, not an error.
	EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);

	// Three before the end of ten bytes is 7, and one further is 8. The position stays there for
	// the check after ReadAt and WriteAt.
	EXPECT_EQ(file.Seek(-3, SEEK_END), 7);
	EXPECT_EQ(file.Seek(1, SEEK_CUR), 8);
	// A position before the start is refused; only the sign of the answer is pinned.
	EXPECT_LT(file.Seek(-100, SEEK_SET), 0);
	EXPECT_EQ(file.Seek(0, 77), B_BAD_VALUE);

	// Replaces the zero byte at offset 1, so the first three bytes become "aBb".
	EXPECT_EQ(file.WriteAt(1, "B", 1), 1);
	EXPECT_EQ(file.ReadAt(0, buffer, 3), 3);
	EXPECT_EQ(std::string(buffer, 3), "aBb");
	EXPECT_EQ(file.Position(), 8) << "ReadAt and WriteAt leave the position";
	EXPECT_EQ(file.ReadAt(-1, buffer, 1), B_BAD_VALUE);

	// Cutting to 3 keeps the first bytes, and growing to 5 fills the new part with zeros.
	EXPECT_EQ(file.SetSize(3), B_OK);
	EXPECT_EQ(ReadFile(dir.File("data")), "aBb");
	EXPECT_EQ(file.SetSize(5), B_OK);
	EXPECT_EQ(ReadFile(dir.File("data")), std::string("aBb\0\0", 5));
}

TEST(File, AccessFollowsTheOpenMode)
{
	TempDir dir;
	WriteFile(dir.File("data"), "abc");
	char buffer[4];

	BFile reader(dir.File("data").c_str(), B_READ_ONLY);
	ASSERT_EQ(reader.InitCheck(), B_OK);
	EXPECT_FALSE(reader.IsWritable());
	// Refused because of the mode it was opened with, by writing at the position, at an offset,
	// and by resizing alike.
	EXPECT_EQ(reader.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(reader.WriteAt(0, "x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(reader.SetSize(0), B_NOT_ALLOWED);

	// B_OPEN_AT_END puts the position behind "abc", so the write appends instead of overwriting
	// the start.
	BFile writer(dir.File("data").c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
	ASSERT_EQ(writer.InitCheck(), B_OK);
	EXPECT_FALSE(writer.IsReadable());
	EXPECT_EQ(writer.Read(buffer, 1), B_NOT_ALLOWED);
	EXPECT_EQ(writer.Write("de", 2), 2);
	EXPECT_EQ(ReadFile(dir.File("data")), "abcde");

	// A file that was never opened must fail each call. The exact error is left open here, only
	// that it is negative.
	BFile closed;
	EXPECT_EQ(closed.InitCheck(), B_NO_INIT);
	EXPECT_LT(closed.Read(buffer, 1), 0);
	EXPECT_LT(closed.Write("x", 1), 0);
	EXPECT_LT(closed.Seek(0, SEEK_SET), 0);
	off_t size;
	EXPECT_LT(closed.GetSize(&size), 0);
	EXPECT_FALSE(closed.IsReadable());
	// Unset turns a working file into a closed one: the descriptor is gone and reading fails
	// again.
	reader.Unset();
	EXPECT_EQ(reader.FileDescriptor(), -1);
	EXPECT_LT(reader.Read(buffer, 1), 0);
}

TEST(File, OpensThroughEntriesRefsAndDirectories)
{
	TempDir dir;
	WriteFile(dir.File("sub/data"), "xyz");
	BDirectory sub(dir.File("sub").c_str());
	BEntry entry(dir.File("sub/data").c_str());
	entry_ref ref(dir.File("sub/data").c_str());
	BFile viaDirectory(&sub, "data", B_READ_ONLY);
	BFile viaEntry(&entry, B_READ_ONLY);
	BFile viaRef(&ref, B_READ_ONLY);
	// Each object was opened separately and has its own position, so each reads the three bytes
	// from the start.
	for (BFile* file : {&viaDirectory, &viaEntry, &viaRef}) {
		char buffer[3];
		ASSERT_EQ(file->InitCheck(), B_OK);
		EXPECT_EQ(file->Read(buffer, 3), 3);
		EXPECT_EQ(std::string(buffer, 3), "xyz");
	}
	BDirectory unset;
	EXPECT_EQ(BFile(&unset, "data", B_READ_ONLY).InitCheck(), B_BAD_VALUE);
}

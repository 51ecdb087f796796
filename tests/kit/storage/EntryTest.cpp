/*
 * Checks that an entry is a name for a place, which may hold a file, a directory, a link or
 * nothing. The fixture builds the same small tree anew for each test, so tests may rename and
 * remove freely. Whether a link is followed is decided when the entry is made: followed, the entry
 * takes on the target's path; otherwise it stays on the link. The tests at the end cover
 * entry_ref, the plain path holder that entries are turned into and made from.
 */
#include "Entry.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Directory.h"
#include "Path.h"
#include "TempDir.h"

namespace {

// A directory holding a file, a subdirectory, a link to each, a dangling
// link and a pair of links that point at each other.
class EntryTest : public testing::Test {
protected:
	// This is in SetUp and not in a constructor because ASSERT returns from the function it stands
	// in, and gtest skips the test body after a fatal failure here.
	void SetUp() override
	{
		// Five bytes, which the size test relies on.
		WriteFile(fDir.File("file"), "12345");
		ASSERT_EQ(mkdir(fDir.File("sub").c_str(), 0755), 0);
		// A relative target is looked up from the directory holding the link, and the next link
		// has an absolute one, so both ways of resolving get tested.
		ASSERT_EQ(symlink("file", fDir.File("to-file").c_str()), 0);
		ASSERT_EQ(symlink(fDir.File("sub").c_str(), fDir.File("to-sub").c_str()), 0);
		ASSERT_EQ(symlink("missing", fDir.File("dangling").c_str()), 0);
		// symlink doesn't look at its target, so this link can be made before loop-b exists.
		ASSERT_EQ(symlink("loop-b", fDir.File("loop-a").c_str()), 0);
		ASSERT_EQ(symlink("loop-a", fDir.File("loop-b").c_str()), 0);
	}

	// A failure is recorded but doesn't stop the test. The null check matters because a
	// std::string must not be built from a null pointer.
	std::string PathOf(const BEntry& entry)
	{
		BPath path;
		EXPECT_EQ(entry.GetPath(&path), B_OK);
		return path.Path() != nullptr ? path.Path() : "";
	}

	TempDir fDir;
};

}  // namespace

TEST_F(EntryTest, KindsWithAndWithoutFollowingLinks)
{
	// Each row gives the path the entry should end up on and what it finds there. Traversing
	// "dangling" moves the entry to "missing", where nothing exists, while the untraversed link
	// does exist.
	struct {
		const char* name;
		bool traverse;
		const char* resolved;
		bool exists;
		bool isFile;
		bool isDirectory;
		bool isLink;
	} cases[] = {
		{"file", false, "file", true, true, false, false},
		{"sub", false, "sub", true, false, true, false},
		{"to-file", false, "to-file", true, false, false, true},
		{"to-file", true, "file", true, true, false, false},
		{"to-sub", false, "to-sub", true, false, false, true},
		{"to-sub", true, "sub", true, false, true, false},
		{"dangling", false, "dangling", true, false, false, true},
		{"dangling", true, "missing", false, false, false, false},
		{"absent", false, "absent", false, false, false, false},
	};
	for (const auto& testCase : cases) {
		SCOPED_TRACE(std::string(testCase.name) + (testCase.traverse ? " traversed" : ""));
		BEntry entry(fDir.File(testCase.name).c_str(), testCase.traverse);
		// Holds for the missing names too: an entry is valid when its path could be worked out,
		// whether or not anything is there. Exists() answers the other question.
		ASSERT_EQ(entry.InitCheck(), B_OK);
		EXPECT_EQ(PathOf(entry), fDir.File(testCase.resolved));
		EXPECT_EQ(entry.Exists(), testCase.exists);
		EXPECT_EQ(entry.IsFile(), testCase.isFile);
		EXPECT_EQ(entry.IsDirectory(), testCase.isDirectory);
		EXPECT_EQ(entry.IsSymLink(), testCase.isLink);
	}
	// Following loop-a leads to loop-b and back again, so there is no final path and the entry
	// itself fails. Unfollowed, the same name is an ordinary link.
	BEntry loop(fDir.File("loop-a").c_str(), true);
	EXPECT_EQ(loop.InitCheck(), B_LINK_LIMIT);
	EXPECT_FALSE(loop.Exists());
	EXPECT_EQ(BEntry(fDir.File("loop-a").c_str(), false).InitCheck(), B_OK);
}

TEST_F(EntryTest, RelativeToADirectory)
{
	BDirectory dir(fDir.Path().c_str());
	// The path is folded when it is joined: "sub/.." cancels out and leaves "file" in the
	// directory.
	BEntry entry(&dir, "sub/../file");
	EXPECT_EQ(PathOf(entry), fDir.File("file"));
	EXPECT_TRUE(entry.IsFile());
	// An absolute path wins over the directory passed with it.
	BEntry absolute(&dir, "/etc");
	EXPECT_EQ(PathOf(absolute), "/etc");
	// A directory that was never set gives a relative name nothing to start from.
	BDirectory unset;
	EXPECT_EQ(BEntry(&unset, "file").InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BEntry(static_cast<const char*>(nullptr)).InitCheck(), B_BAD_VALUE);
	EXPECT_FALSE(BEntry().Exists());
}

TEST_F(EntryTest, NameSizeParentAndRef)
{
	BEntry entry(fDir.File("file").c_str());
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(entry.GetName(name), B_OK);
	EXPECT_STREQ(name, "file");
	off_t size = 0;
	ASSERT_EQ(entry.GetSize(&size), B_OK);
	EXPECT_EQ(size, 5);
	EXPECT_EQ(BEntry(fDir.File("absent").c_str()).GetSize(&size), B_ENTRY_NOT_FOUND);

	BEntry parent;
	ASSERT_EQ(entry.GetParent(&parent), B_OK);
	EXPECT_EQ(PathOf(parent), fDir.Path());
	// The parent can be had as an entry or as an opened directory; both must name the same place.
	BDirectory parentDir;
	ASSERT_EQ(entry.GetParent(&parentDir), B_OK);
	EXPECT_STREQ(parentDir.PathName(), fDir.Path().c_str());
	// The root has nothing above it, and this is reported as not found instead of giving the root
	// again.
	EXPECT_EQ(BEntry("/").GetParent(&parent), B_ENTRY_NOT_FOUND);

	entry_ref ref;
	ASSERT_EQ(entry.GetRef(&ref), B_OK);
	EXPECT_EQ(std::string(ref.path), fDir.File("file"));
	EXPECT_STREQ(ref.name(), "file");
	// A ref made from an entry leads back to an equal entry, so nothing is lost on the way.
	BEntry again(&ref);
	EXPECT_TRUE(again == entry);
	EXPECT_TRUE(again != BEntry(fDir.File("sub").c_str()));
}

TEST_F(EntryTest, RenameRefusesToClobberUnlessAsked)
{
	WriteFile(fDir.File("other"), "other");
	BEntry entry(fDir.File("file").c_str());
	// The refusal must come before anything is touched, so both files are read back with their own
	// contents.
	EXPECT_EQ(entry.Rename("other"), B_FILE_EXISTS);
	EXPECT_EQ(ReadFile(fDir.File("file")), "12345");
	EXPECT_EQ(ReadFile(fDir.File("other")), "other");

	// The entry follows its file through each rename: from "file" to "renamed", then to
	// "sub/moved", then to "other". Each step starts from the path that the one before it left in
	// the entry.
	ASSERT_EQ(entry.Rename("renamed"), B_OK);
	EXPECT_EQ(PathOf(entry), fDir.File("renamed"));
	EXPECT_FALSE(FileExists(fDir.File("file")));
	// An absolute path moves the file to another directory; the bare name above kept it in its
	// own.
	ASSERT_EQ(entry.Rename(fDir.File("sub/moved").c_str()), B_OK);
	EXPECT_EQ(ReadFile(fDir.File("sub/moved")), "12345");

	// The second argument permits replacing: "other" now holds the five bytes of the moved file.
	ASSERT_EQ(entry.Rename(fDir.File("other").c_str(), true), B_OK);
	EXPECT_EQ(ReadFile(fDir.File("other")), "12345");
	EXPECT_EQ(entry.Rename(""), B_BAD_VALUE);
}

TEST_F(EntryTest, RemoveTakesTheEntryNotTheTarget)
{
	// Made without traversal, so the entry is the link and its target must survive the removal.
	BEntry link(fDir.File("to-file").c_str());
	ASSERT_EQ(link.Remove(), B_OK);
	EXPECT_FALSE(FileExists(fDir.File("to-file")));
	EXPECT_TRUE(FileExists(fDir.File("file")));
	BEntry sub(fDir.File("sub").c_str());
	EXPECT_EQ(BEntry(fDir.File("to-sub").c_str()).Remove(), B_OK);
	// This works because "sub" is empty, and it also proves that removing the link to it took
	// nothing else.
	ASSERT_EQ(sub.Remove(), B_OK);
	EXPECT_FALSE(sub.Exists());
	// The entry keeps its path after a removal, so a second attempt looks there again and finds
	// nothing.
	EXPECT_EQ(sub.Remove(), B_ENTRY_NOT_FOUND);
	WriteFile(fDir.File("full/inner"), "x");
	// Removal doesn't descend: a directory with something in it is refused.
	EXPECT_EQ(BEntry(fDir.File("full").c_str()).Remove(), B_DIRECTORY_NOT_EMPTY);
}

TEST(EntryRef, OwnsAFoldedCopyOfThePath)
{
	// Even a default ref has a path that can be read without a null check, but name() does return
	// null then.
	entry_ref empty;
	ASSERT_NE(empty.path, nullptr);
	EXPECT_STREQ(empty.path, "");
	EXPECT_EQ(empty.name(), nullptr);

	// Folding drops the "." part, the doubled slash and the slash at the end.
	entry_ref ref("/a/./b//c/");
	EXPECT_STREQ(ref.path, "/a/b/c");
	EXPECT_STREQ(ref.name(), "c");
	entry_ref copy(ref);
	entry_ref assigned;
	assigned = ref;
	// The copies were made before this change. If they shared the buffer with ref instead of
	// owning one, they would now show "/z" or freed memory.
	ref = entry_ref("/z");
	EXPECT_STREQ(copy.path, "/a/b/c");
	EXPECT_TRUE(copy == assigned);
	EXPECT_TRUE(copy != ref);
	// Assigning through a reference makes it a self-assignment. An operator that freed its old
	// path before copying would read freed memory here.
	const entry_ref& same = assigned;
	assigned = same;
	EXPECT_STREQ(assigned.path, "/a/b/c");

	entry_ref fromPath;
	// The ".." takes "q" away, which leaves "/r".
	ASSERT_EQ(get_ref_for_path("/q/../r", &fromPath), B_OK);
	EXPECT_STREQ(fromPath.path, "/r");
	EXPECT_EQ(get_ref_for_path("", &fromPath), B_BAD_VALUE);
	EXPECT_EQ(get_ref_for_path(nullptr, &fromPath), B_BAD_VALUE);
}

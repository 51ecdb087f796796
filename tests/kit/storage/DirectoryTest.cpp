/*
 * Checks listing, lookup and creation of directories on real trees, built by each test in its own
 * TempDir. A listing is a cursor inside the BDirectory: GetNextEntry moves it on, Rewind takes it
 * back to the start, and CountEntries leaves it alone. Lookups take relative and absolute paths
 * and can follow a link or stop at it. Failures are pinned to their status, and to the state they
 * leave in the object or the entry passed in.
 */
#include "Directory.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Entry.h"
#include "Path.h"
#include "TempDir.h"

namespace {

// Reads from where the cursor stands to the end, so after one GetNextEntry it returns only the
// rest. It leaves the cursor at the end; a caller that wants to list again must call Rewind. It
// uses EXPECT because ASSERT can't be used in a function that returns a value.
std::set<std::string> ListNames(BDirectory& dir)
{
	std::set<std::string> names;
	BEntry entry;
	// Declared outside the loop so that the status that ended it can be checked: a proper end is
	// B_ENTRY_NOT_FOUND, and anything else is a read error.
	status_t status;
	while ((status = dir.GetNextEntry(&entry)) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		EXPECT_EQ(entry.GetName(name), B_OK);
		EXPECT_TRUE(names.insert(name).second) << "listed twice: " << name;
	}
	EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
	EXPECT_EQ(entry.InitCheck(), B_NO_INIT) << "the entry is cleared at the end";
	return names;
}

}  // namespace

TEST(Directory, ListsEveryEntryOnceWithoutDotEntries)
{
	TempDir dir;
	WriteFile(dir.File("a.service"), "");
	WriteFile(dir.File("b"), "");
	WriteFile(dir.File("sub/inner"), "");
	// The link points at nothing and must still be listed, because a listing doesn't follow links.
	// The file inside "sub" must not appear, because it doesn't descend either.
	ASSERT_EQ(symlink("nowhere", dir.File("link").c_str()), 0);

	BDirectory directory(dir.Path().c_str());
	ASSERT_EQ(directory.InitCheck(), B_OK);
	const std::set<std::string> expected = {"a.service", "b", "sub", "link"};
	EXPECT_EQ(directory.CountEntries(), 4);
	EXPECT_EQ(ListNames(directory), expected);
	BEntry entry;
	// Asking again at the end keeps giving the end; the listing doesn't start over by itself.
	EXPECT_EQ(directory.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(directory.Rewind(), B_OK);

	// Counting in the middle of a listing does not disturb it.
	ASSERT_EQ(directory.GetNextEntry(&entry), B_OK);
	char first[B_FILE_NAME_LENGTH];
	entry.GetName(first);
	EXPECT_EQ(directory.CountEntries(), 4);
	// The order of a listing is up to the file system, so the first name is unknown. It is put
	// back into the rest, and the whole is compared as a set.
	std::set<std::string> rest = ListNames(directory);
	rest.insert(first);
	EXPECT_EQ(rest, expected);

	ASSERT_EQ(mkdir(dir.File("emptydir").c_str(), 0755), 0);
	BDirectory none(dir.File("emptydir").c_str());
	EXPECT_EQ(none.CountEntries(), 0);
	EXPECT_EQ(none.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
}

TEST(Directory, EntriesCarryFullPathsAndTraverseOnRequest)
{
	TempDir dir;
	WriteFile(dir.File("target"), "");
	ASSERT_EQ(symlink("target", dir.File("zlink").c_str()), 0);
	BDirectory directory(dir.Path().c_str());
	BEntry entry;
	std::set<std::string> plain;
	// Without traversal the link is reported under its own path, so there are two paths.
	while (directory.GetNextEntry(&entry, false) == B_OK) {
		BPath path;
		entry.GetPath(&path);
		plain.insert(path.Path());
	}
	EXPECT_EQ(plain, std::set<std::string>({dir.File("target"), dir.File("zlink")}));
	// The loop above ran to the end; without this the next one would see no entries.
	directory.Rewind();
	std::set<std::string> traversed;
	// With traversal the link resolves to "target". Two entries are read, but both give the same
	// path and the set holds one.
	while (directory.GetNextEntry(&entry, true) == B_OK) {
		BPath path;
		entry.GetPath(&path);
		traversed.insert(path.Path());
		EXPECT_TRUE(entry.IsFile());
	}
	EXPECT_EQ(traversed, std::set<std::string>({dir.File("target")}));
}

TEST(Directory, SetToFailures)
{
	TempDir dir;
	WriteFile(dir.File("file"), "");
	struct {
		std::string path;
		status_t status;
	} cases[] = {
		{dir.File("missing"), B_ENTRY_NOT_FOUND},
		{dir.File("file"), B_NOT_A_DIRECTORY},
		{dir.File("file/below"), B_NOT_A_DIRECTORY},
		{"", B_BAD_VALUE},
	};
	for (const auto& testCase : cases) {
		// Starts out on a good directory, so each failed SetTo has an old state to drop: the path
		// must be gone, not kept.
		BDirectory directory(dir.Path().c_str());
		EXPECT_EQ(directory.SetTo(testCase.path.c_str()), testCase.status) << testCase.path;
		EXPECT_EQ(directory.InitCheck(), testCase.status);
		EXPECT_EQ(directory.PathName(), nullptr);
		BEntry entry;
		EXPECT_NE(directory.GetNextEntry(&entry), B_OK);
		// The old directory does hold "file", so a true here would mean that it is still being
		// searched.
		EXPECT_FALSE(directory.Contains("file"));
	}
	// The cast picks the constructor that takes a path, as a bare nullptr could fit several.
	EXPECT_EQ(BDirectory(static_cast<const char*>(nullptr)).InitCheck(), B_BAD_VALUE);
}

TEST(Directory, FindEntryAndContains)
{
	TempDir dir;
	WriteFile(dir.File("script.pl"), "");
	WriteFile(dir.File("sub/deep"), "");
	ASSERT_EQ(symlink("absent", dir.File("dangling").c_str()), 0);
	BDirectory directory(dir.Path().c_str());

	// "dangling" shows what the flag does: untraversed the link itself is found, traversed its
	// missing target is not. A file used as a directory has a status of its own, apart from a
	// missing name.
	struct {
		std::string path;
		bool traverse;
		status_t status;
	} finds[] = {
		{"script.pl", false, B_OK},
		{"sub/deep", false, B_OK},
		{dir.File("script.pl"), false, B_OK},
		// The directory itself, as an empty script name joined to it gives.
		{dir.Path(), false, B_OK},
		{"absent.pl", false, B_ENTRY_NOT_FOUND},
		{"dangling", false, B_OK},
		{"dangling", true, B_ENTRY_NOT_FOUND},
		{"script.pl/x", false, B_NOT_A_DIRECTORY},
		{"", false, B_BAD_VALUE},
	};
	for (const auto& testCase : finds) {
		SCOPED_TRACE(testCase.path);
		// Set to some path beforehand, so the InitCheck below proves that a failed search clears
		// the entry instead of leaving the old path in it.
		BEntry entry("/somewhere");
		EXPECT_EQ(directory.FindEntry(testCase.path.c_str(), &entry, testCase.traverse),
			testCase.status);
		EXPECT_EQ(entry.InitCheck() == B_OK, testCase.status == B_OK);
	}
	BEntry found;
	ASSERT_EQ(directory.FindEntry("sub/deep", &found), B_OK);
	BPath path(&found);
	EXPECT_EQ(std::string(path.Path()), dir.File("sub/deep"));

	// Flags of 0 accept every kind, like B_ANY_NODE in these rows. A link counts as a link and not
	// as what it points to. The path through ".." leads back inside and is contained, but the
	// directory does not contain itself, so "." is refused.
	struct {
		std::string path;
		int32 flags;
		bool contained;
	} contains[] = {
		{"script.pl", 0, true},
		{"sub/deep", B_ANY_NODE, true},
		{dir.File("sub/deep"), 0, true},
		{"missing", 0, false},
		{"/etc/passwd", 0, false},
		{std::string("../") + BPath(dir.Path().c_str()).Leaf() + "/script.pl", 0, true},
		{"script.pl", B_DIRECTORY_NODE, false},
		{"sub", B_DIRECTORY_NODE, true},
		{"dangling", B_SYMLINK_NODE, true},
		{"dangling", B_FILE_NODE, false},
		{".", 0, false},
	};
	for (const auto& testCase : contains) {
		EXPECT_EQ(directory.Contains(testCase.path.c_str(), testCase.flags), testCase.contained)
			<< testCase.path << " flags " << testCase.flags;
	}

	// GetEntry gives the entry of the directory itself, not of something in it.
	BEntry self;
	ASSERT_EQ(directory.GetEntry(&self), B_OK);
	EXPECT_TRUE(self.IsDirectory());
}

TEST(CreateDirectory, MakesEveryMissingParent)
{
	TempDir dir;
	std::string deep = dir.File("a/b/c");
	// None of the three levels exists yet, so one call has to make a, a/b and a/b/c.
	EXPECT_EQ(create_directory(deep.c_str(), 0755), B_OK);
	EXPECT_TRUE(BEntry(deep.c_str()).IsDirectory());
	EXPECT_EQ(create_directory(deep.c_str(), 0755), B_OK) << "an existing one is fine";
	EXPECT_EQ(create_directory((deep + "/").c_str(), 0755), B_OK);

	ASSERT_EQ(symlink("a", dir.File("to-a").c_str()), 0);
	EXPECT_EQ(create_directory(dir.File("to-a/new").c_str(), 0755), B_OK)
		<< "a link to a directory leads on";
	EXPECT_TRUE(BEntry(dir.File("a/new").c_str()).IsDirectory());

	WriteFile(dir.File("file"), "");
	// The file is in the way first as the last part of the path and then as a parent. Both give
	// the same status.
	EXPECT_EQ(create_directory(dir.File("file").c_str(), 0755), B_NOT_A_DIRECTORY);
	EXPECT_EQ(create_directory(dir.File("file/below").c_str(), 0755), B_NOT_A_DIRECTORY);
	EXPECT_EQ(create_directory("", 0755), B_BAD_VALUE);
	EXPECT_EQ(create_directory(nullptr, 0755), B_BAD_VALUE);

	// The umask would take bits away from the mode. It belongs to the whole process, so it is put
	// back right after the call.
	mode_t previous = umask(0);
	EXPECT_EQ(create_directory(dir.File("modes/x").c_str(), 0750), B_OK);
	umask(previous);
	struct stat status;
	// Looks at the parent and not at "x": directories made on the way get the requested mode as
	// well, here 0750.
	ASSERT_EQ(stat(dir.File("modes").c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 0777, 0750u);
}

TEST(CreateDirectory, ReportsAParentItMayNotWrite)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "root may write everywhere";
	TempDir dir;
	// Mode 0500 lets the owner list and enter the directory but not add to it, so making "x" fails
	// already, before "y" is tried.
	ASSERT_EQ(mkdir(dir.File("locked").c_str(), 0500), 0);
	EXPECT_EQ(create_directory(dir.File("locked/x/y").c_str(), 0755), B_PERMISSION_DENIED);
	chmod(dir.File("locked").c_str(), 0700);
}

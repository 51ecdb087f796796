/*
 * Exercises how BPath turns text, a directory with a leaf, an entry or a ref into one absolute
 * path, and what is left of it when that fails. Relative input is measured against the working
 * directory of the test process, which CurrentDirectory() supplies for the expected values.
 */
#include "Path.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "Entry.h"

namespace {

std::string CurrentDirectory()
{
	char buffer[4096];
	EXPECT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
	return buffer;
}

}  // namespace

TEST(Path, SetToFoldsIntoOneAbsolutePath)
{
	std::string cwd = CurrentDirectory();
	struct {
		const char* path;
		const char* leaf;
		std::string expected;
	} cases[] = {
		{"/a/b", nullptr, "/a/b"},
		{"/a//b/", nullptr, "/a/b"},
		{"/a/./b/../c", nullptr, "/a/c"},
		{"/..", nullptr, "/"},
		{"/", nullptr, "/"},
		{"/a/b", "c/d", "/a/b/c/d"},
		{"/a/b", "../c", "/a/c"},
		{"/a/b", "", "/a/b"},
		{"rel/x", nullptr, cwd + "/rel/x"},
		{".", nullptr, cwd},
		{"/dir with space/f~1", nullptr, "/dir with space/f~1"},
	};
	// In "/a/./b/../c" the dot vanishes and ".." cancels b, which leaves "/a/c"; at the root ".."
	// has nothing to cancel. A leaf may climb out of its directory, so "/a/b" with "../c" is also
	// "/a/c".
	for (const auto& testCase : cases) {
		BPath path(testCase.path, testCase.leaf);
		// A failed object has a null Path(), and a std::string must not be built from null, so a
		// failure has to end the test here.
		ASSERT_EQ(path.InitCheck(), B_OK) << testCase.path;
		EXPECT_EQ(std::string(path.Path()), testCase.expected) << testCase.path;
	}
}

TEST(Path, BadArgumentsLeaveItUninitialised)
{
	struct {
		const char* path;
		const char* leaf;
	} cases[] = {
		{nullptr, nullptr},
		{"", nullptr},
		{"/a", "/b"},
	};
	for (const auto& testCase : cases) {
		// Starting from a valid path shows that a refused SetTo() clears the old value.
		BPath path("/kept");
		EXPECT_EQ(path.SetTo(testCase.path, testCase.leaf), B_BAD_VALUE);
		EXPECT_EQ(path.Path(), nullptr);
		EXPECT_EQ(path.Leaf(), nullptr);
	}
	// The inserted slash makes the 5001 bytes an absolute path, so the length is the one thing
	// wrong with it.
	EXPECT_EQ(BPath(std::string(5000, 'a').insert(0, "/").c_str()).InitCheck(), B_NAME_TOO_LONG);
}

TEST(Path, AppendJoinsRelativeComponentsOnly)
{
	BPath path("/srv/app");
	EXPECT_EQ(path.Append("Services"), B_OK);
	EXPECT_EQ(path.Append("headlines.txt"), B_OK);
	EXPECT_STREQ(path.Path(), "/srv/app/Services/headlines.txt");
	EXPECT_STREQ(path.Leaf(), "headlines.txt");
	// An empty component names the directory itself.
	EXPECT_EQ(path.Append(""), B_OK);
	EXPECT_STREQ(path.Path(), "/srv/app/Services/headlines.txt");
	// Unlike a refused SetTo(), a refused Append() leaves the path as it was.
	EXPECT_EQ(path.Append("/etc"), B_BAD_VALUE);
	EXPECT_STREQ(path.Path(), "/srv/app/Services/headlines.txt");

	BPath unset;
	EXPECT_NE(unset.Append("x"), B_OK);
	EXPECT_EQ(unset.Path(), nullptr);
}

TEST(Path, ParentLeafAndComparison)
{
	BPath path("/a/b/c");
	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/a/b");
	BPath root("/");
	EXPECT_STREQ(root.Leaf(), "");
	EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(BPath("/a").GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/");

	EXPECT_TRUE(BPath("/a/b/") == BPath("/a//b"));
	EXPECT_TRUE(BPath("/a/b") == "/a/b");
	EXPECT_TRUE(BPath("/a/b") != BPath("/a/c"));
	EXPECT_TRUE(BPath() == BPath());
	EXPECT_FALSE(BPath() == BPath("/"));

	BPath copy(path);
	copy = "/other";
	EXPECT_STREQ(path.Path(), "/a/b/c");
	EXPECT_STREQ(copy.Path(), "/other");
	copy = path;
	EXPECT_STREQ(copy.Path(), "/a/b/c");
}

TEST(Path, SetToFromItsOwnText)
{
	BPath path("/a/b/../c");
	// The argument points into the text being replaced, so the new path has to be complete before
	// the old text is released or overwritten.
	EXPECT_EQ(path.SetTo(path.Path()), B_OK);
	EXPECT_STREQ(path.Path(), "/a/c");
	EXPECT_EQ(path.SetTo(path.Path(), "d"), B_OK);
	EXPECT_STREQ(path.Path(), "/a/c/d");
	path = path.Path();
	EXPECT_STREQ(path.Path(), "/a/c/d");
}

TEST(Path, FromEntryAndRef)
{
	BEntry entry("/x/y/../z");
	BPath fromEntry(&entry);
	EXPECT_STREQ(fromEntry.Path(), "/x/z");
	entry_ref ref("/p/q");
	BPath fromRef(&ref);
	EXPECT_STREQ(fromRef.Path(), "/p/q");
	entry_ref empty;
	EXPECT_EQ(BPath(&empty).InitCheck(), B_BAD_VALUE);
	BEntry unset;
	EXPECT_NE(BPath(&unset).InitCheck(), B_OK);
}

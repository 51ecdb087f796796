/*
 * Runs the directory, file and environment helpers against the real file system and process
 * environment. What a destructor does is checked after the inner scope closes, through values that
 * outlive it.
 */
#include "TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPrivateDirectory(const std::string& path)
{
	struct stat status;
	return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
		   && (status.st_mode & 0777) == 0700;
}

}  // namespace

TEST(TempDir, RemovesItsTreeButNothingALinkPointsTo)
{
	TempDir outside;
	WriteFile(outside.File("keep/me"), "precious");
	std::string path;
	{
		TempDir dir;
		path = dir.Path();
		EXPECT_NE(path.find("/newsvane-test-"), std::string::npos) << path;
		EXPECT_TRUE(IsPrivateDirectory(path));
		EXPECT_EQ(dir.File("a/b"), path + "/a/b");
		WriteFile(dir.File("a/b/c.txt"), "x");
		// The link leads to a directory in another tree, so a removal that followed it would
		// delete keep/me.
		ASSERT_EQ(symlink(outside.File("keep").c_str(), dir.File("a/link").c_str()), 0);
		ASSERT_EQ(mkdir(dir.File("locked").c_str(), 0755), 0);
		WriteFile(dir.File("locked/inner"), "y");
		// A test may leave a directory it cannot read; it goes all the same.
		chmod(dir.File("locked").c_str(), 0);
	}
	EXPECT_FALSE(FileExists(path));
	EXPECT_EQ(ReadFile(outside.File("keep/me")), "precious");
}

TEST(TempDir, FilesAreBinarySafe)
{
	TempDir dir;
	// The explicit length of 8 keeps the leading NUL from ending the string, and the space ends
	// the hex escape before the "e".
	const std::string bytes("\0\r\n\xff end", 8);
	WriteFile(dir.File("data"), bytes);
	EXPECT_EQ(ReadFile(dir.File("data")), bytes);
	// Writing nothing over existing data shows that the file is truncated.
	WriteFile(dir.File("data"), "");
	EXPECT_EQ(ReadFile(dir.File("data")), "");
	EXPECT_FALSE(FileExists(dir.File("absent")));
	ASSERT_EQ(symlink("absent", dir.File("dangling").c_str()), 0);
	EXPECT_TRUE(FileExists(dir.File("dangling")));
}

TEST(TempDir, HonoursTmpdir)
{
	TempDir base;
	ScopedEnv tmpdir("TMPDIR", base.Path().c_str());
	// Destruction runs backwards: inner goes first, then TMPDIR is restored, then base is removed.
	TempDir inner;
	// rfind limited to position 0 matches only a prefix.
	EXPECT_EQ(inner.Path().rfind(base.Path() + "/", 0), 0u) << inner.Path();
}

TEST(ScopedEnv, RestoresValueOrAbsence)
{
	const char* name = "NEWSVANE_SCOPED_ENV_TEST";
	unsetenv(name);
	{
		ScopedEnv set(name, "one");
		EXPECT_STREQ(getenv(name), "one");
		{
			ScopedEnv inner(name, nullptr);
			EXPECT_EQ(getenv(name), nullptr);
		}
		EXPECT_STREQ(getenv(name), "one");
		{
			// An empty string sets the variable, unlike nullptr, which unsets it.
			ScopedEnv inner(name, "");
			EXPECT_STREQ(getenv(name), "");
		}
		EXPECT_STREQ(getenv(name), "one");
	}
	EXPECT_EQ(getenv(name), nullptr);
}

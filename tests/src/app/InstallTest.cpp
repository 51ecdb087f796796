// "cmake --install" into a temporary prefix: the program in a folder of its
// own with its services beside it, a link in bin/ and a desktop entry that
// starts it.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"

TEST(Install, ProgramServicesLinkAndDesktopEntry)
{
	TempDir prefix;
	std::string command = "cmake --install '" + std::string(NEWSVANE_BINARY_DIR) + "' --prefix '"
		+ prefix.Path() + "' >/dev/null 2>&1";
	ASSERT_EQ(system(command.c_str()), 0) << command;

	std::string program = prefix.File("lib/newsvane/newsvane");
	struct stat info;
	ASSERT_EQ(stat(program.c_str(), &info), 0);
	EXPECT_TRUE(info.st_mode & S_IXUSR);
	// The program finds its services next to its own file.
	EXPECT_TRUE(FileExists(prefix.File("lib/newsvane/Services/rss.pl")));

	char target[PATH_MAX];
	ssize_t length = readlink(prefix.File("bin/newsvane").c_str(), target, sizeof(target) - 1);
	ASSERT_GT(length, 0);
	target[length] = '\0';
	EXPECT_STREQ(target, "../lib/newsvane/newsvane");
	char resolved[PATH_MAX];
	ASSERT_NE(realpath(prefix.File("bin/newsvane").c_str(), resolved), nullptr);
	char expected[PATH_MAX];
	ASSERT_NE(realpath(program.c_str(), expected), nullptr);
	EXPECT_STREQ(resolved, expected);

	std::string entry = ReadFile(prefix.File("share/applications/newsvane.desktop"));
	EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
	EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
	EXPECT_NE(entry.find("\nName=Newsvane\n"), std::string::npos);
	EXPECT_NE(entry.find("\nExec=" + program + "\n"), std::string::npos) << entry;
}

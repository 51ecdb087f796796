/*
 * Checks where the user's standard directories are looked for. An absolute path in the matching
 * environment variable wins; otherwise the place is built below HOME, and without a usable HOME
 * below the home in the password database. ScopedEnv sets the variables for a block, so the
 * answers don't depend on the environment of whoever runs the tests. Directories are made only on
 * request.
 */
#include "FindDirectory.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Path.h"
#include "TempDir.h"

namespace {

// Returns the path for comparison. After a failure, already recorded here, the path may be unset,
// so it isn't read.
std::string Found(directory_which which, bool create = false)
{
	BPath path;
	status_t status = find_directory(which, &path, create);
	EXPECT_EQ(status, B_OK);
	return status == B_OK ? path.Path() : "";
}

}  // namespace

TEST(FindDirectory, XdgVariablesWhenAbsoluteElseTheHome)
{
	TempDir dir;
	const std::string home = dir.File("home");
	const std::string config = dir.File("config");
	// A relative value is ignored, as if the variable were not set, since it would depend on the
	// working directory. The B_USER_DIRECTORY row shows that a variable for one directory doesn't
	// move another.
	struct {
		directory_which which;
		const char* variable;
		const char* value;
		std::string expected;
	} cases[] = {
		{B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", config.c_str(), config},
		{B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", nullptr, home + "/.config"},
		{B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", "", home + "/.config"},
		{B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", "relative/conf", home + "/.config"},
		{B_USER_DATA_DIRECTORY, "XDG_DATA_HOME", config.c_str(), config},
		{B_USER_DATA_DIRECTORY, "XDG_DATA_HOME", nullptr, home + "/.local/share"},
		{B_USER_CACHE_DIRECTORY, "XDG_CACHE_HOME", nullptr, home + "/.cache"},
		{B_USER_DIRECTORY, "XDG_CONFIG_HOME", config.c_str(), home},
		{B_SYSTEM_TEMP_DIRECTORY, "TMPDIR", config.c_str(), config},
		{B_SYSTEM_TEMP_DIRECTORY, "TMPDIR", nullptr, "/tmp"},
		{B_SYSTEM_TEMP_DIRECTORY, "TMPDIR", "tmp", "/tmp"},
	};
	// Points to a directory that doesn't exist, so the test can tell at the end that looking up a
	// path made nothing.
	ScopedEnv homeVariable("HOME", home.c_str());
	for (const auto& testCase : cases) {
		// Lives for one row only; a null value stands for a variable that is not set.
		ScopedEnv variable(testCase.variable, testCase.value);
		EXPECT_EQ(Found(testCase.which), testCase.expected)
			<< testCase.variable << "=" << (testCase.value ? testCase.value : "(unset)");
	}
	EXPECT_FALSE(FileExists(home)) << "nothing is created unless asked";
}

TEST(FindDirectory, WithoutHomeFallsBackToThePasswordEntry)
{
	// getpwuid returns storage that a later call may overwrite. The directory is therefore copied
	// into a string before find_directory, which may ask the database itself.
	struct passwd* entry = getpwuid(getuid());
	if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/')
		GTEST_SKIP() << "this user has no home in the password database";
	const std::string home = entry->pw_dir;
	for (const char* value : {static_cast<const char*>(nullptr), "", "not/absolute"}) {
		ScopedEnv homeVariable("HOME", value);
		// Has to be out of the way, or an absolute value in it would decide the settings directory
		// and the home would not be tested.
		ScopedEnv config("XDG_CONFIG_HOME", nullptr);
		EXPECT_EQ(Found(B_USER_DIRECTORY), home);
		// When the home is the root, joining must not double the slash: "/.config", not
		// "//.config".
		EXPECT_EQ(Found(B_USER_SETTINGS_DIRECTORY), home == "/" ? "/.config" : home + "/.config");
	}
}

TEST(FindDirectory, CreatesPrivateDirectoriesOnRequest)
{
	TempDir dir;
	ScopedEnv home("HOME", dir.File("home").c_str());
	ScopedEnv config("XDG_CONFIG_HOME", nullptr);
	// With nothing masked, the mode checked below is the one find_directory asks for: 0700, closed
	// to group and others.
	mode_t previous = umask(0);
	// HOME itself doesn't exist yet, so both "home" and ".config" below it have to be made.
	std::string found = Found(B_USER_SETTINGS_DIRECTORY, true);
	umask(previous);
	EXPECT_EQ(found, dir.File("home/.config"));
	struct stat status;
	ASSERT_EQ(stat(found.c_str(), &status), 0);
	EXPECT_TRUE(S_ISDIR(status.st_mode));
	EXPECT_EQ(status.st_mode & 0777, 0700u);

	WriteFile(dir.File("blocked"), "");
	// The path is absolute and so is accepted, but its parent is a file. The failure to create
	// comes back as the status, without falling back to HOME.
	ScopedEnv blocked("XDG_CONFIG_HOME", dir.File("blocked/conf").c_str());
	BPath path;
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_NOT_A_DIRECTORY);
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
	// A value outside the enumeration is a bad argument, like the null path above.
	EXPECT_EQ(find_directory(static_cast<directory_which>(99), &path), B_BAD_VALUE);
}

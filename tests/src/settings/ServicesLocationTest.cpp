// Where the services directory is: the program's own beside its file when the
// user may write there, else the user's own copy under $XDG_DATA_HOME, seeded
// with the shipped files. Real directories in a temporary tree, made
// read-only as an install under /usr is.

#include "settings/ServicesLocation.h"

#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "SettingsTestSupport.h"

namespace {

const char* const kConverter = "while (<STDIN>) { print if /~/; }\n";

int WithoutWrite(const char* path, const struct stat* status, int, struct FTW*)
{
	chmod(path, status->st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
	return 0;
}

int WithWrite(const char* path, const struct stat* status, int, struct FTW*)
{
	chmod(path, status->st_mode | S_IWUSR);
	return 0;
}

void MakeReadOnly(const std::string& path)
{
	ASSERT_EQ(nftw(path.c_str(), WithoutWrite, 16, FTW_PHYS | FTW_DEPTH), 0);
}

void MakeWritable(const std::string& path)
{
	ASSERT_EQ(nftw(path.c_str(), WithWrite, 16, FTW_PHYS), 0);
}

// Every entry below path with its size and modification time: what a run
// wrote there shows as a difference.
std::map<std::string, std::string> sSnapshot;

int Note(const char* path, const struct stat* status, int, struct FTW*)
{
	sSnapshot[path] = std::to_string(status->st_size) + "@" + std::to_string(status->st_mtim.tv_sec)
					  + "." + std::to_string(status->st_mtim.tv_nsec);
	return 0;
}

std::map<std::string, std::string> Snapshot(const std::string& path)
{
	sSnapshot.clear();
	nftw(path.c_str(), Note, 16, FTW_PHYS);
	return sSnapshot;
}

// An installed program's folder in a temporary tree with one shipped service
// and its converter, and a home of its own for the user's data.
class ServicesLocationTest : public testing::Test {
protected:
	void SetUp() override
	{
		WriteFile(Shipped("Local.service"), "Local News\nhttp://127.0.0.1:9/news\nlocal.pl\n");
		WriteFile(Shipped("local.pl"), kConverter);
	}

	void TearDown() override { MakeWritable(root.Path()); }

	std::string AppPath() const { return root.File("lib/newsvane"); }
	std::string Shipped(const std::string& name) const
	{
		return root.File("lib/newsvane/Services/" + name);
	}
	std::string UserCopy() const { return root.File("data/newsvane/Services"); }
	std::string User(const std::string& name) const { return UserCopy() + "/" + name; }

	bool Prepare() { return PrepareServicesDirectory(UserCopy(), AppPath()); }

	TempDir root;
	ScopedEnv home{"HOME", root.File("home").c_str()};
	ScopedEnv data{"XDG_DATA_HOME", root.File("data").c_str()};
};

}  // namespace

// Installed where the user cannot write, every download failed: the program
// wrote its downloads and working files into the installed folder.
TEST_F(ServicesLocationTest, ReadOnlyInstallUsesTheUsersCopyWithTheShippedFiles)
{
	MakeReadOnly(AppPath());
	std::map<std::string, std::string> installed = Snapshot(root.File("lib"));

	EXPECT_EQ(ResolveServicesDirectory(AppPath()), UserCopy());
	std::unique_ptr<NewsvaneSettings> settings;
	Captured captured = CaptureOutput([&] {
		settings = std::make_unique<NewsvaneSettings>(BPath(AppPath().c_str()), "2001-03-05");
	});
	EXPECT_EQ(captured.err, "");
	EXPECT_EQ(settings->AppPath, AppPath());
	EXPECT_EQ(settings->ServicesDirectory(), UserCopy());
	ASSERT_EQ(ServiceNames(*settings), "Local News");
	EXPECT_STREQ(settings->ServiceAt(0)->InfoFile.Path(), User("Local.service").c_str());
	EXPECT_EQ(ReadFile(User("local.pl")), kConverter);
	EXPECT_EQ(Snapshot(root.File("lib")), installed) << "nothing is written into the install";

	// The user's copy holds what servers sent: it is the user's alone.
	struct stat status;
	ASSERT_EQ(stat(UserCopy().c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(ServicesLocationTest, PlacesTheUserMayWriteKeepTheProgramsDirectory)
{
	struct Case {
		const char* what;
		std::string appPath;
	} cases[] = {
		{"a build tree with its Services", AppPath()},
		{"Services not made yet", root.File("fresh")},
		{"not even the program's folder made yet", root.File("deep/er/app")},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(ResolveServicesDirectory(c.appPath), c.appPath + "/Services");
		EXPECT_TRUE(PrepareServicesDirectory(c.appPath + "/Services", c.appPath));
	}
	EXPECT_FALSE(FileExists(root.File("data")));

	// A read-only folder without its Services: the user's copy, with nothing
	// to seed it from.
	mkdir(root.File("bare").c_str(), 0755);
	MakeReadOnly(root.File("bare"));
	EXPECT_EQ(ResolveServicesDirectory(root.File("bare")), UserCopy());
	EXPECT_TRUE(PrepareServicesDirectory(UserCopy(), root.File("bare")));
	EXPECT_TRUE(FileExists(UserCopy()));
}

TEST_F(ServicesLocationTest, SeedingNeverOverwritesAndKeepsWhatTheUserDeleted)
{
	WriteFile(Shipped("Other.service"), "Other\nhttp://127.0.0.1:9/other\nlocal.pl\n");
	MakeReadOnly(AppPath());
	// The user had a converter of that name already.
	WriteFile(User("local.pl"), "mine\n");
	ASSERT_TRUE(Prepare());
	EXPECT_EQ(ReadFile(User("local.pl")), "mine\n");
	EXPECT_TRUE(FileExists(User("Local.service")));
	EXPECT_TRUE(FileExists(User("Other.service")));

	// A shipped service the user deleted does not come back, and a changed
	// one stays changed.
	ASSERT_EQ(unlink(User("Other.service").c_str()), 0);
	WriteFile(User("Local.service"), "Local News\nhttp://127.0.0.1:9/mine\nlocal.pl\n");
	ASSERT_TRUE(Prepare());
	EXPECT_FALSE(FileExists(User("Other.service")));
	EXPECT_EQ(ReadFile(User("Local.service")), "Local News\nhttp://127.0.0.1:9/mine\nlocal.pl\n");

	// A later version ships one more: it is added, and only it.
	MakeWritable(AppPath());
	WriteFile(Shipped("New.service"), "New\nhttp://127.0.0.1:9/new\nlocal.pl\n");
	MakeReadOnly(AppPath());
	ASSERT_TRUE(Prepare());
	EXPECT_EQ(ReadFile(User("New.service")), "New\nhttp://127.0.0.1:9/new\nlocal.pl\n");
	EXPECT_FALSE(FileExists(User("Other.service")));
	EXPECT_EQ(ReadFile(User("local.pl")), "mine\n");
	// No temporary copy is left behind.
	std::map<std::string, std::string> copy = Snapshot(UserCopy());
	for (const auto& entry : copy)
		EXPECT_EQ(entry.first.find(".newsvane-seed-"), std::string::npos) << entry.first;
}

TEST_F(ServicesLocationTest, TheUsersCopyFollowsTheDataDirectory)
{
	struct Case {
		const char* dataHome;
		std::string expected;
	} cases[] = {
		{nullptr, root.File("home/.local/share/newsvane/Services")},
		{"relative/data", root.File("home/.local/share/newsvane/Services")},
		{"/elsewhere/data", "/elsewhere/data/newsvane/Services"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.dataHome != nullptr ? c.dataHome : "unset");
		ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
		EXPECT_EQ(UserServicesDirectory(), c.expected);
	}
}

TEST_F(ServicesLocationTest, TheProgramsOwnFilesAreNoConverters)
{
	for (const char* name : {"Convert.sh", "headlines.txt", "headlines.txt.new", "foo.out",
			 "Any-down.html", "Any-down.html.new", "Any-headlines.txt", "Any-headlines.txt.new",
			 ".newsvane.lock", ".newsvane.raise", ".newsvane-shipped", ".newsvane-seed-AbC123"})
		EXPECT_TRUE(IsProgramFileName(name)) << name;
	for (const char* name : {"rss.pl", "Local.service", "down.html.pl", ".newsvane"})
		EXPECT_FALSE(IsProgramFileName(name)) << name;
}

// Whoever else may write in the services directory could plant a service
// whose converter the fetch cycle runs, or a link where it writes. A group
// the user has to itself (what a umask of 002 gives where each user has a
// group of their own) is no one else.
TEST_F(ServicesLocationTest, OnlyADirectoryNobodyElseMayWriteIsSafe)
{
	struct passwd* user = getpwuid(geteuid());
	ASSERT_NE(user, nullptr);
	struct group* own = getgrgid(user->pw_gid);
	bool privateGroup =
		own != nullptr && std::string(own->gr_name) == user->pw_name && own->gr_mem[0] == nullptr;
	bool superuser = geteuid() == 0;
	struct Case {
		const char* what;
		mode_t mode;
		uid_t owner;
		gid_t group;
		bool runs;        // the set-up can be made here
		std::string why;  // empty: safe
	} cases[] = {
		{"the user's, mode 0755", 0755, geteuid(), getegid(), true, ""},
		{"the user's, mode 0700", 0700, geteuid(), getegid(), true, ""},
		{"writable by the user's own group", 0775, geteuid(), user->pw_gid, privateGroup, ""},
		{"writable by a shared group", 0775, geteuid(), 100, superuser,
			"the group users may write in it (mode 0775)"},
		{"writable by everybody", 0777, geteuid(), getegid(), true,
			"everybody may write in it (mode 0777)"},
		{"writable by everybody, sticky", 01777, geteuid(), getegid(), true,
			"everybody may write in it (mode 1777)"},
		{"another user's", 0755, 65534, getegid(), superuser,
			std::string("it belongs to nobody, not to ") + user->pw_name},
	};
	std::string directory = root.File("services");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (!c.runs)
			continue;
		ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
		ASSERT_EQ(chown(directory.c_str(), c.owner, c.group), 0);
		ASSERT_EQ(chmod(directory.c_str(), c.mode), 0);
		std::string why;
		EXPECT_EQ(IsSafeServicesDirectory(directory, &why), c.why.empty());
		EXPECT_EQ(why, c.why);
		ASSERT_EQ(rmdir(directory.c_str()), 0);
	}

	WriteFile(directory, "a file\n");
	std::string why;
	EXPECT_FALSE(IsSafeServicesDirectory(directory, &why));
	EXPECT_EQ(why, "it is not a directory");
}

// An install others may write in (a group-writable one, a folder open to
// everybody) is no place for the user's converters either: the user's own
// copy is used, as for an install the user cannot write.
TEST_F(ServicesLocationTest, AnInstallOthersMayWriteInUsesTheUsersCopy)
{
	ASSERT_EQ(chmod(Shipped("").c_str(), 0777), 0);
	EXPECT_EQ(ResolveServicesDirectory(AppPath()), UserCopy());
	ASSERT_TRUE(Prepare());
	EXPECT_TRUE(FileExists(User("Local.service")));
	std::string why;
	EXPECT_TRUE(IsSafeServicesDirectory(UserCopy(), &why)) << why;

	ASSERT_EQ(chmod(Shipped("").c_str(), 0755), 0);
	EXPECT_EQ(ResolveServicesDirectory(AppPath()), AppPath() + "/Services");
}

/*
 * Saves settings records with WriteSettingsFile and loads them with ReadSettingsFile, working on
 * real files in temporary directories. A test usually takes a fresh record from FirstStart, passes
 * it through Write, and then checks the disk or loads it again with Read. Both helpers leave what
 * the call printed to standard error in err, so a test must look at it before the next call
 * replaces it. The later tests cover what a save must preserve: old bytes under a second name,
 * symbolic links and permissions.
 */
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "File.h"
#include "Message.h"
#include "Path.h"

#include "settings/NewsvaneSettings.h"
#include "TempDir.h"
#include "headlines/TickerItem.h"

namespace {

class SettingsFileTest : public testing::Test {
protected:
	std::string SettingsPath() const { return configDir.File("Newsvane.settings"); }

	// Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void
	// function; a failed start is reported and the test goes on.
	std::unique_ptr<NewsvaneSettings> FirstStart()
	{
		auto settings =
			std::make_unique<NewsvaneSettings>(BPath(appDir.Path().c_str()), "2001-03-10");
		EXPECT_TRUE(settings->isInit);
		return settings;
	}

	bool Write(NewsvaneSettings* settings, const std::string& path)
	{
		// GoogleTest allows one capture of standard error at a time, so it is ended right after
		// the call, before anything else can start another.
		testing::internal::CaptureStderr();
		bool result = WriteSettingsFile(BPath(path.c_str()), settings);
		err = testing::internal::GetCapturedStderr();
		return result;
	}

	// Takes ownership of the raw pointer; a failed load gives an empty pointer, which the tests
	// check as a boolean. The date differs from the one in FirstStart, so a test can tell which of
	// the two a loaded record carries.
	std::unique_ptr<NewsvaneSettings> Read(const std::string& path, const std::string& newAppDir)
	{
		testing::internal::CaptureStderr();
		NewsvaneSettings* settings =
			ReadSettingsFile(BPath(path.c_str()), BPath(newAppDir.c_str()), "2001-04-01");
		err = testing::internal::GetCapturedStderr();
		return std::unique_ptr<NewsvaneSettings>(settings);
	}

	// Gives names in the order of readdir, which is unspecified, so a caller expecting several
	// entries must sort them. A directory that cannot be opened gives an empty list, just like an
	// empty one.
	std::vector<std::string> Entries(const std::string& directory)
	{
		std::vector<std::string> names;
		DIR* dir = opendir(directory.c_str());
		if (dir == nullptr)
			return names;
		while (dirent* entry = readdir(dir)) {
			std::string name = entry->d_name;
			if (name != "." && name != "..")
				names.push_back(name);
		}
		closedir(dir);
		return names;
	}

	// Writes an archive straight to the settings path, bypassing WriteSettingsFile, so that a test
	// can store contents a save would not produce. A fatal failure here leaves only this helper,
	// not the calling test.
	void WriteMessage(const BMessage& message)
	{
		BFile file(SettingsPath().c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(message.Flatten(&file), B_OK);
	}

	TempDir appDir;
	// Kept apart from appDir so that listing it shows only what the test and the save put there.
	TempDir configDir;
	std::string err;
};

}  // namespace

TEST_F(SettingsFileTest, RoundTripKeepsTheFrameAndTakesTheNewDirectory)
{
	auto settings = FirstStart();
	settings->WindowRect = BRect(123, 45, 678, 190);
	settings->NumItems = 7;
	settings->PollOnce = false;
	settings->PollInterval = 30;
	settings->ProxyServer = "proxy.example";
	ASSERT_TRUE(Write(settings.get(), SettingsPath()));
	EXPECT_EQ(err, "");

	TempDir movedApp;
	auto loaded = Read(SettingsPath(), movedApp.Path());
	ASSERT_TRUE(loaded) << err;
	EXPECT_EQ(loaded->WindowRect, BRect(123, 45, 678, 190));
	EXPECT_EQ(loaded->NumItems, 7);
	EXPECT_FALSE(loaded->PollOnce);
	EXPECT_EQ(loaded->PollInterval, 30);
	EXPECT_EQ(std::string(loaded->ProxyServer), "proxy.example");
	EXPECT_EQ(loaded->AppPath, movedApp.Path());
	EXPECT_EQ(loaded->StartDate, "2001-04-01");
	// The services directory of the new place was read (and so created).
	EXPECT_TRUE(FileExists(movedApp.File("Services")));
}

TEST_F(SettingsFileTest, UnusableFilesGiveNoRecord)
{
	// Each prepare step gets one stage further than the one before: opening, unflattening,
	// instantiating, and finally casting to the settings class.
	struct {
		const char* name;
		std::function<void()> prepare;
		std::string expected;
	} cases[] = {
		{"missing", [] {},
			"NewsvaneApp::LoadSettings: could not open file " + SettingsPath() + "\n"},
		{"not a message", [&] { WriteFile(SettingsPath(), "this is no flattened message\n"); },
			"NewsvaneApp::LoadSettings: could not unflatten message\n"},
		{"unknown class",
			[&] {
				BMessage message('sett');
				// The message unflattens well, but instantiation looks up the class by this field
				// and finds none.
				message.AddString("class", "NoSuchClass");
				WriteMessage(message);
			},
			"NewsvaneApp::LoadSettings: unable to instantiate object\n"},
		{"another class",
			[&] {
				// A headline item's archive: a class that is known, but not the
				// settings.
				TickerItem item("m", "2001-03-11", "http://l/", "s", false, "");
				BMessage message;
				ASSERT_EQ(item.Archive(&message, true), B_OK);
				WriteMessage(message);
			},
			"NewsvaneApp::LoadSettings: unable to cast object\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// The cases share one path, so the file of the previous case must go first; the "missing"
		// case relies on this alone.
		RemoveTree(SettingsPath());
		c.prepare();
		EXPECT_FALSE(Read(SettingsPath(), appDir.Path()));
		EXPECT_EQ(err, c.expected);
	}
}

TEST_F(SettingsFileTest, OtherFormatIsFirstStartWithoutOwnMessage)
{
	auto settings = FirstStart();
	BMessage archive;
	ASSERT_EQ(settings->Archive(&archive, true), B_OK);
	// ReplaceString succeeds only on an existing field, so this also proves that the archive
	// carries a FileFormat.
	ASSERT_EQ(archive.ReplaceString("FileFormat", "1.03"), B_OK);
	WriteMessage(archive);
	EXPECT_FALSE(Read(SettingsPath(), appDir.Path()));
	// Only the loader's own prefix is ruled out; other text on standard error is allowed.
	EXPECT_EQ(err.find("NewsvaneApp::"), std::string::npos) << err;
}

TEST_F(SettingsFileTest, SaveReplacesTheFileWholeAndNeverWritesIntoTheOldOne)
{
	// An old file longer than any archive, with a second name for its bytes.
	const std::string oldBytes(64 * 1024, 'x');
	WriteFile(SettingsPath(), oldBytes);
	std::string keptName = configDir.File("kept");
	// A hard link gives the same inode a second name. Writing in place would change what "kept"
	// reads, while putting a new file under the settings name leaves it alone.
	ASSERT_EQ(link(SettingsPath().c_str(), keptName.c_str()), 0);

	auto settings = FirstStart();
	ASSERT_TRUE(Write(settings.get(), SettingsPath())) << err;

	// The old bytes were never touched: a crash during the save would have
	// left them in place.
	EXPECT_EQ(ReadFile(keptName), oldBytes);
	// The new file is exactly one archive, without the old tail.
	BMessage archive;
	ASSERT_EQ(settings->Archive(&archive, true), B_OK);
	EXPECT_EQ((ssize_t)ReadFile(SettingsPath()).size(), archive.FlattenedSize());
	EXPECT_TRUE(Read(SettingsPath(), appDir.Path())) << err;
	// No temporary file is left behind.
	auto names = Entries(configDir.Path());
	// Byte order puts the capital N before the small k, hence the order of the expected list.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"Newsvane.settings", "kept"}));
}

TEST_F(SettingsFileTest, MissingDirectoryIsCreated)
{
	auto settings = FirstStart();
	// Neither "fresh" nor "fresh/config" exists, so the save has to create two levels.
	std::string path = configDir.File("fresh/config/Newsvane.settings");
	ASSERT_TRUE(Write(settings.get(), path)) << err;
	EXPECT_TRUE(Read(path, appDir.Path())) << err;
}

TEST_F(SettingsFileTest, UnwritablePlaceFailsAndKeepsNothing)
{
	auto settings = FirstStart();
	// A regular file where the directory should be.
	WriteFile(configDir.File("blocker"), "not a directory");
	std::string path = configDir.File("blocker/Newsvane.settings");
	EXPECT_FALSE(Write(settings.get(), path));
	EXPECT_EQ(err, "NewsvaneApp::SaveSettings: could not open file " + path + "\n");
	EXPECT_EQ(Entries(configDir.Path()), std::vector<std::string>{"blocker"});
}

// A settings file kept elsewhere (a dotfiles repository) and linked into the
// settings directory: a save writes the file the links lead to, in its own
// directory, with its permissions, and leaves every link as it was.
TEST_F(SettingsFileTest, SaveThroughLinksWritesTheTargetAndKeepsTheLinks)
{
	struct Link {
		std::string at;    // relative to the test's root
		std::string text;  // what the link holds; "@" stands for the root
	};
	struct {
		const char* name;
		std::vector<Link> links;  // the first is the settings file
		std::string target;       // relative to the root
		bool targetExists;
	} cases[] = {
		{"absolute link into another directory",
			{{"config/Newsvane.settings", "@/dotfiles/Newsvane.settings"}},
			"dotfiles/Newsvane.settings", true},
		{"relative link", {{"config/Newsvane.settings", "../dotfiles/newsvane/settings"}},
			"dotfiles/newsvane/settings", true},
		{"chain of two links, the second relative",
			{{"config/Newsvane.settings", "@/dotfiles/current"},
				{"dotfiles/current", "newsvane/settings"}},
			"dotfiles/newsvane/settings", true},
		{"dangling link into a directory that exists",
			{{"config/Newsvane.settings", "../dotfiles/newsvane/not-yet"}},
			"dotfiles/newsvane/not-yet", false},
	};
	auto settings = FirstStart();
	settings->NumItems = 7;
	settings->WindowRect = BRect(5, 6, 300, 120);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		TempDir root;
		ASSERT_EQ(mkdir(root.File("config").c_str(), 0700), 0);
		ASSERT_EQ(mkdir(root.File("dotfiles").c_str(), 0700), 0);
		ASSERT_EQ(mkdir(root.File("dotfiles/newsvane").c_str(), 0700), 0);
		std::string target = root.File(c.target);
		if (c.targetExists) {
			// The mode 0640 differs from the 0600 expected of a new file, so the check below can
			// tell kept permissions from default ones.
			WriteFile(target, "old settings");
			ASSERT_EQ(chmod(target.c_str(), 0640), 0);
		}
		for (const Link& l : c.links) {
			// The root is known only at run time: "@/dotfiles/current" becomes the root's path
			// plus "/dotfiles/current". Other texts stay relative and resolve from the directory
			// holding the link, so "newsvane/settings" inside dotfiles leads to
			// dotfiles/newsvane/settings.
			std::string text = l.text[0] == '@' ? root.Path() + l.text.substr(1) : l.text;
			ASSERT_EQ(symlink(text.c_str(), root.File(l.at).c_str()), 0) << l.at;
		}

		std::string file = root.File("config/Newsvane.settings");
		ASSERT_TRUE(Write(settings.get(), file)) << err;
		EXPECT_EQ(err, "");

		for (const Link& l : c.links) {
			struct stat info;
			// lstat looks at the link itself; stat would follow it and report the regular file
			// behind it.
			ASSERT_EQ(lstat(root.File(l.at).c_str(), &info), 0) << l.at;
			EXPECT_TRUE(S_ISLNK(info.st_mode)) << l.at;
		}
		struct stat info;
		ASSERT_EQ(lstat(target.c_str(), &info), 0);
		EXPECT_TRUE(S_ISREG(info.st_mode));
		EXPECT_EQ(info.st_mode & 07777, c.targetExists ? 0640u : 0600u);
		auto loaded = Read(target, appDir.Path());
		ASSERT_TRUE(loaded) << err;
		EXPECT_EQ(loaded->NumItems, 7);
		EXPECT_EQ(loaded->WindowRect, BRect(5, 6, 300, 120));
		// Read back through the link, as the next start reads it.
		EXPECT_TRUE(Read(file, appDir.Path())) << err;
		// No temporary file is left anywhere.
		EXPECT_EQ(Entries(root.File("config")), std::vector<std::string>{"Newsvane.settings"});
		std::string leaf = target.substr(target.rfind('/') + 1);
		for (const char* directory : {"dotfiles", "dotfiles/newsvane"}) {
			// A leftover would be named after the target plus a dot and a suffix. With the leaf
			// "settings", "settings.tmp" is caught because the prefix is found at position 0,
			// while "settings" itself passes.
			for (const std::string& name : Entries(root.File(directory)))
				EXPECT_NE(name.rfind(leaf + ".", 0), 0u) << directory << "/" << name;
		}
	}
}

TEST_F(SettingsFileTest, LinksThatLeadNowhereAreNotReplaced)
{
	struct {
		const char* name;
		// The link is made when the case runs, after the cleanup, because symlink fails on a name
		// that already exists.
		std::function<std::string(const std::string&)> link;  // makes it, gives the message
	} cases[] = {
		{"dangling link into a missing directory",
			[&](const std::string& file) {
				std::string target = configDir.File("gone/Newsvane.settings");
				EXPECT_EQ(symlink("gone/Newsvane.settings", file.c_str()), 0);
				return "NewsvaneApp::SaveSettings: " + file + " links to " + target
					   + ", whose directory does not exist\n";
			}},
		{"link to itself",
			[&](const std::string& file) {
				EXPECT_EQ(symlink("Newsvane.settings", file.c_str()), 0);
				return "NewsvaneApp::SaveSettings: could not follow the links of " + file + "\n";
			}},
		{"two links to each other",
			[&](const std::string& file) {
				EXPECT_EQ(symlink("other", file.c_str()), 0);
				EXPECT_EQ(symlink("Newsvane.settings", configDir.File("other").c_str()), 0);
				return "NewsvaneApp::SaveSettings: could not follow the links of " + file + "\n";
			}},
	};
	auto settings = FirstStart();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		RemoveTree(SettingsPath());
		RemoveTree(configDir.File("other"));
		std::string expected = c.link(SettingsPath());
		// readlink adds no terminating NUL; the zeroed buffer and the byte held back supply it for
		// the string comparison.
		char before[PATH_MAX] = {};
		ASSERT_GT(readlink(SettingsPath().c_str(), before, sizeof(before) - 1), 0);

		EXPECT_FALSE(Write(settings.get(), SettingsPath()));
		EXPECT_EQ(err, expected);
		char after[PATH_MAX] = {};
		ASSERT_GT(readlink(SettingsPath().c_str(), after, sizeof(after) - 1), 0);
		EXPECT_STREQ(after, before);
		// A missing directory is created for a plain path, but not when a link leads into it.
		EXPECT_FALSE(FileExists(configDir.File("gone")));
	}
}

TEST_F(SettingsFileTest, SaveKeepsThePermissionsOfTheFile)
{
	auto settings = FirstStart();
	WriteFile(SettingsPath(), "old settings");
	// Set explicitly because the umask affects the mode of a newly created file.
	ASSERT_EQ(chmod(SettingsPath().c_str(), 0644), 0);
	ASSERT_TRUE(Write(settings.get(), SettingsPath())) << err;
	struct stat info;
	ASSERT_EQ(stat(SettingsPath().c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 07777, 0644u);
	EXPECT_TRUE(Read(SettingsPath(), appDir.Path())) << err;
}

// The OPML commands of the program itself, run as a user runs them:
// build/newsvane copied into a temporary application directory with the
// shipped feed converter beside it, from a temporary home without a display,
// writing to whatever the file named is.

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feeds/Opml.h"
#include "settings/NewsvaneSettings.h"

#include "ChildProcess.h"
#include "TempDir.h"

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

const bigtime_t kRunTimeout = 120 * 1000000;

struct Ran {
	int exit = -1;
	std::string out;
	std::string err;
};

mode_t TypeOf(const std::string& path)
{
	struct stat status;
	return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

mode_t PermissionsOf(const std::string& path)
{
	struct stat status;
	return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Everything the read end of a pipe holds once its writer has gone.
std::string Drain(int fd)
{
	std::string text;
	char buffer[4096];
	ssize_t count;
	while ((count = read(fd, buffer, sizeof(buffer))) > 0)
		text.append(buffer, (size_t)count);
	return text;
}

class CommandLineOpmlTest : public testing::Test {
protected:
	void SetUp() override
	{
		fApp = fRoot.File("app");
		fServices = fApp + "/Services";
		std::string program = std::string(NEWSVANE_BINARY_DIR) + "/newsvane";
		ASSERT_TRUE(FileExists(program)) << program;
		WriteFile(fApp + "/newsvane", ReadFile(program));
		ASSERT_EQ(chmod((fApp + "/newsvane").c_str(), 0755), 0);
		WriteFile(fServices + "/rss.pl",
			ReadFile(std::string(NEWSVANE_BINARY_DIR) + "/Services/rss.pl"));
	}

	Ran Newsvane(const std::vector<std::string>& arguments)
	{
		std::vector<std::string> argv = {fApp + "/newsvane"};
		argv.insert(argv.end(), arguments.begin(), arguments.end());
		std::string home = fRoot.File("home");
		Ran run;
		{
			ChildProcess program(argv,
				{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"},
					{"XDG_DATA_HOME", home + "/data"}, {"XDG_CONFIG_DIRS", home + "/none"},
					{"XDG_DATA_DIRS", home + "/none"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
					{"NEWSVANE_BACKEND", "x11"}, {"http_proxy", ""}, {"https_proxy", ""}},
				fRoot.File("out"), fRoot.File("err"));
			run.exit = program.Wait(kRunTimeout);
		}
		run.out = ReadFile(fRoot.File("out"));
		run.err = ReadFile(fRoot.File("err"));
		return run;
	}

	void AddService(const std::string& name, const std::string& address)
	{
		WriteFile(fServices + "/" + name + ".service", name + "\n" + address + "\nrss.pl\n");
	}

	int CountServiceFiles()
	{
		int count = 0;
		DIR* directory = opendir(fServices.c_str());
		while (struct dirent* entry = readdir(directory))
			count += strstr(entry->d_name, ".service") != nullptr;
		closedir(directory);
		return count;
	}

	TempDir fRoot;
	std::string fApp;
	std::string fServices;
};

// Whether text is the export of the one service the export tests have.
void ExpectTheExport(const std::string& text)
{
	std::vector<OpmlFeed> feeds;
	std::string error;
	ASSERT_TRUE(ReadOpml(text, &feeds, &error)) << error << "\n" << text;
	ASSERT_EQ(feeds.size(), 1u) << text;
	EXPECT_EQ(feeds[0].name, "Only");
	EXPECT_EQ(feeds[0].address, "http://only.example/feed");
	EXPECT_THAT(text, EndsWith("</opml>\n"));
}

}  // namespace

TEST_F(CommandLineOpmlTest, ExportWritesToWhatTheFileIs)
{
	AddService("Only", "http://only.example/feed");
	const std::string target = fRoot.File("target");
	int reader = -1;
	const struct {
		const char* what;
		// Makes target; false when this machine cannot.
		std::function<bool()> make;
		// Where the OPML then is as a regular file, with its permissions
		// ("" when it is elsewhere or nowhere).
		std::string written;
		mode_t permissions;
		// What it says when it refuses ("" when it writes).
		std::string refused;
	} cases[] = {
		{"a new file", [] { return true; }, target, 0644, ""},
		{"a file with permissions of its own",
			[&] {
				WriteFile(target, "old");
				return chmod(target.c_str(), 0600) == 0;
			},
			target, 0600, ""},
		{"a link to a file",
			[&] {
				WriteFile(fRoot.File("real.opml"), "old");
				return symlink("real.opml", target.c_str()) == 0;
			},
			fRoot.File("real.opml"), 0644, ""},
		{"a link to nothing yet", [&] { return symlink("made.opml", target.c_str()) == 0; },
			fRoot.File("made.opml"), 0644, ""},
		{"a FIFO with a reader waiting",
			[&] {
				if (mkfifo(target.c_str(), 0600) != 0)
					return false;
				reader = open(target.c_str(), O_RDONLY | O_NONBLOCK);
				return reader >= 0;
			},
			"", 0, ""},
		{"a device node", [&] { return mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
			"", 0, ""},
		{"a link to /dev/null", [&] { return symlink("/dev/null", target.c_str()) == 0; }, "", 0,
			""},
		// As "/dev/stdout" is.
		{"a link to standard output",
			[&] { return symlink("/proc/self/fd/1", target.c_str()) == 0; }, "", 0, ""},
		{"a directory", [&] { return mkdir(target.c_str(), 0755) == 0; }, "", 0,
			"cannot write " + target + ": it is a directory\n"},
		{"a link to a directory",
			[&] {
				return mkdir(fRoot.File("folder").c_str(), 0755) == 0
					   && symlink("folder", target.c_str()) == 0;
			},
			"", 0, "cannot write " + target + ": it is a directory\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		for (const char* name : {"target", "real.opml", "made.opml", "folder"})
			RemoveTree(fRoot.File(name));
		if (!c.make()) {
			// Device nodes need CAP_MKNOD; the link to /dev/null stands for
			// them.
			std::cout << "[ NOTE     ] no " << c.what << " here: " << strerror(errno) << "\n";
			continue;
		}
		mode_t type = TypeOf(target);
		Ran run = Newsvane({"--export-opml", target});
		// Whatever the export did, what the file was it still is.
		EXPECT_EQ(TypeOf(target), type != 0 ? type : (mode_t)S_IFREG);
		if (!c.refused.empty()) {
			EXPECT_EQ(run.exit, 1);
			EXPECT_THAT(run.err, EndsWith(c.refused));
			EXPECT_EQ(run.out, "");
			continue;
		}
		EXPECT_EQ(run.exit, 0) << run.err;
		EXPECT_EQ(run.err, "");
		if (std::string(c.what) == "a link to standard output") {
			// Nothing but the OPML, as without a file.
			ExpectTheExport(run.out);
			continue;
		}
		EXPECT_EQ(run.out, "Exported 1 services to " + target + ".\n");
		if (reader >= 0) {
			ExpectTheExport(Drain(reader));
			close(reader);
			reader = -1;
		}
		if (c.written.empty())
			continue;
		bool regular = TypeOf(c.written) == S_IFREG;
		EXPECT_TRUE(regular) << c.written << " is no regular file";
		if (regular) {
			EXPECT_EQ(PermissionsOf(c.written), c.permissions);
			ExpectTheExport(ReadFile(c.written));
		}
	}
	// No temporary file is left behind.
	DIR* directory = opendir(fRoot.Path().c_str());
	while (struct dirent* entry = readdir(directory))
		EXPECT_THAT(entry->d_name, Not(HasSubstr(".opml.")));
	closedir(directory);
}

TEST_F(CommandLineOpmlTest, ImportStopsAtTheMostServicesADirectoryHolds)
{
	// Two short of the most, one of them at an address the file has too.
	for (int32 i = 0; i < kMaxServices - 2; i++)
		AddService("Service " + std::to_string(i), "http://s" + std::to_string(i) + ".example/");
	std::string opml = "<opml version=\"2.0\"><body>";
	for (const char* feed : {"New 1\" xmlUrl=\"http://n1.example/",
			 "Old\" xmlUrl=\"http://s7.example/", "New 2\" xmlUrl=\"http://n2.example/",
			 "New 3\" xmlUrl=\"http://n3.example/", "New 4\" xmlUrl=\"http://n4.example/"})
		opml += "<outline text=\"" + std::string(feed) + "\"/>";
	WriteFile(fRoot.File("more.opml"), opml + "</body></opml>");

	Ran run = Newsvane({"--import-opml", fRoot.File("more.opml")});
	EXPECT_EQ(run.exit, 1);
	EXPECT_THAT(run.out, HasSubstr("added \"New 1\""));
	EXPECT_THAT(run.out, HasSubstr("added \"New 2\""));
	EXPECT_THAT(run.out, HasSubstr("skipped \"Old\": a duplicate, \"Service 7\" fetches"));
	EXPECT_THAT(run.out, Not(HasSubstr("New 3")));
	EXPECT_THAT(run.out, HasSubstr("Imported 2 of 5 feeds"));
	EXPECT_THAT(run.err,
		HasSubstr("left out 2 feeds of " + fRoot.File("more.opml") + ": " + fServices
				  + " holds as many services as the ticker reads (10000)\n"));
	EXPECT_EQ(CountServiceFiles(), kMaxServices);

	// Full, it adds nothing more, and says so.
	Ran again = Newsvane({"--import-opml", fRoot.File("more.opml")});
	EXPECT_EQ(again.exit, 1);
	EXPECT_THAT(again.out, HasSubstr("Imported 0 of 5 feeds"));
	EXPECT_THAT(again.err, HasSubstr("left out 2 feeds"));
	EXPECT_EQ(CountServiceFiles(), kMaxServices);
}

TEST_F(CommandLineOpmlTest, FilesBrokenOrTooLarge)
{
	// Cut short in the middle of its second feed: the first is added, and
	// the import says where the file broke off.
	WriteFile(fRoot.File("cut.opml"),
		"<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body>\n"
		"<outline text=\"Whole\" xmlUrl=\"http://whole.example/\"/>\n<outline text=\"Cut");
	Ran cut = Newsvane({"--import-opml", fRoot.File("cut.opml")});
	EXPECT_EQ(cut.exit, 0) << cut.err;
	EXPECT_THAT(cut.out, StartsWith(fRoot.File("cut.opml") + " is not well-formed XML (line 4: "));
	EXPECT_THAT(cut.out, HasSubstr("added \"Whole\" (http://whole.example/)\n"));
	EXPECT_THAT(cut.out, HasSubstr("Imported 1 of 1 feeds"));

	// A file far larger than any list of feeds is not read at all.
	std::string outline = "<outline text=\"Big\" xmlUrl=\"http://big.example/\"/>\n";
	std::string big = "<opml><body>";
	while (big.size() <= 16 * 1024 * 1024)
		big += outline;
	WriteFile(fRoot.File("big.opml"), big + "</body></opml>");
	Ran large = Newsvane({"--import-opml", fRoot.File("big.opml")});
	EXPECT_EQ(large.exit, 1);
	EXPECT_THAT(large.err, HasSubstr(fRoot.File("big.opml") + " is larger than 16777216 bytes"));
	EXPECT_EQ(CountServiceFiles(), 1);
}

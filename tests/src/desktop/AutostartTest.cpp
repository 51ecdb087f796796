/*
 * Runs the autostart command in-process against a temporary config folder and checks its exit
 * status, its two output streams and the entry file it leaves. Both command tests point
 * XDG_CONFIG_HOME at that folder before the first call, so the entry path resolves inside it. The
 * last test feeds program paths straight to the Exec quoting and touches no files.
 */
#include "desktop/Autostart.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

std::string ThisProgram()
{
	std::vector<char> path(4096);
	// readlink adds no terminating null, so the string is built from the returned length; a
	// failure gives an empty string.
	ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
	return length > 0 ? std::string(path.data(), size_t(length)) : std::string();
}

struct Result {
	int status;
	std::string out;
	std::string err;
};

Result Autostart(const char* argument)
{
	// Both captures must be ended before the next call, since gtest allows only one active capture
	// per stream.
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	int status = RunAutostart(argument);
	std::string out = testing::internal::GetCapturedStdout();
	return {status, out, testing::internal::GetCapturedStderr()};
}

}  // namespace

TEST(Autostart, OnWritesTheLoginEntryAndOffRemovesIt)
{
	TempDir config;
	ScopedEnv configHome("XDG_CONFIG_HOME", config.Path().c_str());
	std::string entry = config.File("autostart/newsvane.desktop");
	EXPECT_EQ(AutostartEntryPath(), entry);

	Result on = Autostart("on");
	EXPECT_EQ(on.status, 0) << on.err;
	EXPECT_EQ(on.err, "");
	EXPECT_NE(on.out.find(entry), std::string::npos) << on.out;
	ASSERT_TRUE(FileExists(entry));
	std::string text = ReadFile(entry);
	EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
	EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
	// The newlines on both sides make this match a whole line, not a prefix of a longer value.
	EXPECT_NE(text.find("\nExec=" + DesktopExecValue(ThisProgram()) + "\n"), std::string::npos)
		<< text;
	if (MissingTool({"desktop-file-validate"}).empty()) {
		std::string command = "desktop-file-validate '" + entry + "' >&2";
		EXPECT_EQ(system(command.c_str()), 0) << text;
	}

	// Again: the same entry, no second one and no temporary left.
	EXPECT_EQ(Autostart("on").status, 0);
	EXPECT_EQ(ReadFile(entry), text);
	EXPECT_FALSE(FileExists(entry + ".new"));

	Result off = Autostart("off");
	EXPECT_EQ(off.status, 0) << off.err;
	EXPECT_FALSE(FileExists(entry));
	EXPECT_EQ(Autostart("off").status, 0) << "off when it is off already is no failure";
}

TEST(Autostart, RefusesAnythingButOnAndOffAndReportsFailures)
{
	TempDir config;
	ScopedEnv configHome("XDG_CONFIG_HOME", config.Path().c_str());
	// The null case stands for no argument at all, hence the guard in the trace below.
	for (const char* argument : {"", "yes", "ON", "on ", static_cast<const char*>(nullptr)}) {
		SCOPED_TRACE(argument != nullptr ? argument : "none");
		Result result = Autostart(argument);
		EXPECT_EQ(result.status, 2);
		EXPECT_EQ(result.out, "");
		EXPECT_NE(result.err.find("--autostart takes on or off"), std::string::npos) << result.err;
	}
	EXPECT_FALSE(FileExists(config.File("autostart")));

	// A file where the autostart folder belongs.
	WriteFile(config.File("autostart"), "");
	// Status 1 is a failed write, as against 2 for a bad argument.
	Result on = Autostart("on");
	EXPECT_EQ(on.status, 1);
	EXPECT_NE(on.err.find("could not write"), std::string::npos) << on.err;
}

TEST(Autostart, ExecValuesQuoteWhatADesktopWouldSplitOrExpand)
{
	// Escaping happens twice, once for the quotes and once for the entry file: $ gains two
	// backslashes, and one backslash becomes four. A newline yields an empty value.
	struct Case {
		std::string program;
		std::string exec;
	} cases[] = {
		{"/usr/local/lib/newsvane/newsvane", "/usr/local/lib/newsvane/newsvane"},
		{"/home/a b/newsvane", "\"/home/a b/newsvane\""},
		{"/opt/$HOME/newsvane", "\"/opt/\\\\$HOME/newsvane\""},
		{"/opt/say\"hi\"/newsvane", "\"/opt/say\\\\\"hi\\\\\"/newsvane\""},
		{"/opt/back\\slash/newsvane", "\"/opt/back\\\\\\\\slash/newsvane\""},
		{"/opt/`id`/newsvane", "\"/opt/\\\\`id\\\\`/newsvane\""},
		{"/opt/100%/newsvane", "\"/opt/100%%/newsvane\""},
		{"/opt/line\nend/newsvane", ""},
		{"", ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(DesktopExecValue(c.program), c.exec) << c.program;
}

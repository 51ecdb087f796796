// Which display the program opens, told by what it says when that display
// cannot be opened: Wayland in a Wayland session, else X11; a forced one is
// never traded for the other, and without a display the program ends with
// one line, while its commands need none.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

const bigtime_t kSecond = 1000000;

struct ChoiceCase {
	const char* what;
	std::map<std::string, std::string> environment;
	// What $XDG_RUNTIME_DIR holds as "wayland-0": nothing, a socket nobody
	// answers on, or a file that is no socket.
	enum { kNothing, kSocket, kFile } runtimeEntry;
	// What standard error says (its first line), and the exit status.
	const char* said;
	int status;
};

void PrintTo(const ChoiceCase& choice, std::ostream* out)
{
	*out << choice.what;
}

class DisplayChoiceWaylandTest : public testing::TestWithParam<ChoiceCase> {};

}  // namespace

TEST_P(DisplayChoiceWaylandTest, OpensTheDisplayChosenOrSaysWhyNot)
{
	TempDir home;
	TempDir runtime;
	// No display of the test's own reaches the program.
	std::map<std::string, std::string> environment = {{"HOME", home.Path()},
		{"XDG_CONFIG_HOME", home.File("config")}, {"XDG_DATA_HOME", home.File("data")},
		{"XDG_RUNTIME_DIR", runtime.Path()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
		{"NEWSVANE_DISPLAY", ""}, {"NEWSVANE_BACKEND", ""}};
	for (const auto& [name, value] : GetParam().environment)
		environment[name] = value;
	// Bound and closed: the name stays a socket that refuses connections.
	std::string entry = runtime.File("wayland-0");
	if (GetParam().runtimeEntry == ChoiceCase::kSocket) {
		int fd = socket(AF_UNIX, SOCK_STREAM, 0);
		ASSERT_GE(fd, 0);
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		ASSERT_LT(entry.size(), sizeof(address.sun_path));
		entry.copy(address.sun_path, entry.size());
		ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
		close(fd);
	} else if (GetParam().runtimeEntry == ChoiceCase::kFile)
		WriteFile(entry, "");
	std::string out = home.File("out.txt"), err = home.File("err.txt");
	ChildProcess program({std::string(NEWSVANE_BINARY_DIR) + "/newsvane"}, environment, out, err);
	ASSERT_GT(program.Pid(), 0);
	EXPECT_EQ(program.Wait(20 * kSecond), GetParam().status);
	std::string said = ReadFile(err);
	EXPECT_EQ(said.substr(0, said.find('\n')), GetParam().said) << said;
}

INSTANTIATE_TEST_SUITE_P(Environments, DisplayChoiceWaylandTest,
	testing::Values(ChoiceCase{"NoDisplayAtAll", {}, ChoiceCase::kNothing,
						"newsvane: cannot open the X display: DISPLAY is not set", 1},
		ChoiceCase{"X11WithoutAWaylandSession", {{"DISPLAY", ":4093"}}, ChoiceCase::kNothing,
			"newsvane: cannot open the X display \":4093\"", 1},
		ChoiceCase{"X11WhereTheRuntimeEntryIsNoSocket", {{"DISPLAY", ":4093"}}, ChoiceCase::kFile,
			"newsvane: cannot open the X display \":4093\"", 1},
		ChoiceCase{"WaylandFirstWhereItsDisplayIsNamed",
			{{"DISPLAY", ":4093"}, {"WAYLAND_DISPLAY", "w-9"}}, ChoiceCase::kNothing,
			"newsvane: cannot open the Wayland display \"w-9\"", 1},
		ChoiceCase{"WaylandFirstWhereItsSocketIsInTheRuntimeDirectory", {{"DISPLAY", ":4093"}},
			ChoiceCase::kSocket, "newsvane: cannot open the Wayland display \"wayland-0\"", 1},
		ChoiceCase{"X11Forced", {{"NEWSVANE_DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "w-9"}},
			ChoiceCase::kSocket, "newsvane: cannot open the X display: DISPLAY is not set", 1},
		ChoiceCase{"X11ForcedIsNotTradedForWayland",
			{{"NEWSVANE_DISPLAY", "x11"}, {"DISPLAY", ":4093"}, {"WAYLAND_DISPLAY", "w-9"}},
			ChoiceCase::kSocket, "newsvane: cannot open the X display \":4093\"", 1},
		ChoiceCase{"WaylandForcedIsNotTradedForX11",
			{{"NEWSVANE_DISPLAY", "wayland"}, {"WAYLAND_DISPLAY", "w-9"}, {"DISPLAY", ":4093"}},
			ChoiceCase::kNothing, "newsvane: cannot open the Wayland display \"w-9\"", 1},
		ChoiceCase{"WaylandForcedWithoutItsName", {{"NEWSVANE_DISPLAY", "wayland"}},
			ChoiceCase::kNothing, "newsvane: cannot open the Wayland display \"wayland-0\"", 1},
		ChoiceCase{"AnUnknownDisplay", {{"NEWSVANE_DISPLAY", "mir"}, {"DISPLAY", ":4093"}},
			ChoiceCase::kSocket,
			"newsvane: NEWSVANE_DISPLAY is \"mir\"; it may be \"wayland\" or \"x11\"", 1}));

TEST(DisplayChoiceWaylandCommandTest, CommandsNeedNoDisplay)
{
	TempDir home;
	ChildProcess program({std::string(NEWSVANE_BINARY_DIR) + "/newsvane", "--list"},
		{{"HOME", home.Path()}, {"XDG_CONFIG_HOME", home.File("config")},
			{"XDG_DATA_HOME", home.File("data")}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
			{"NEWSVANE_DISPLAY", "wayland"}},
		home.File("out.txt"), home.File("err.txt"));
	ASSERT_GT(program.Pid(), 0);
	EXPECT_EQ(program.Wait(20 * kSecond), 0) << ReadFile(home.File("err.txt"));
}

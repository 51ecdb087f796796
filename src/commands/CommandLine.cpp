/*
 * Runs one command named by the program's first argument and turns its outcome into an exit code.
 * The constructor splits the command line into an option and its arguments; Run looks the option
 * up in kCommands, checks the number of arguments and calls the row's handler. Handlers write only
 * through fOut and fErr, because std::cout and std::cerr are silenced during a command started by
 * the plain Run. _Load fills fSettings and fDirectory, so it has to succeed before _IsFull or
 * _HasFeedConverter is asked.
 */
#include "commands/CommandLine.h"

#include <cctype>
#include <iostream>
#include <streambuf>
#include <sys/stat.h>

#include "Directory.h"
#include "Entry.h"
#include "FindDirectory.h"

#include "commands/ServiceFile.h"
#include "desktop/Autostart.h"
#include "settings/NewsvaneSettings.h"
#include "settings/SettingsFile.h"
#include "text/TerminalText.h"

#ifndef NEWSVANE_VERSION
// Has to be a string literal, since _Version joins it to its neighbours at compile time.
#define NEWSVANE_VERSION "0"
#endif

namespace {

// The same name and fallback directory as in NewsvaneApp.cpp; if they differed, commands and
// ticker would work on different settings.
const char* const kSettingsFileName = "Newsvane.settings";
const char* const kFallbackSettingsDirectory = "/boot/home/config/settings";

// Where the program's own trace lines go while a command runs.
class NullBuffer : public std::streambuf {
protected:
	// not_eof never yields the end-of-file value, so a silenced stream does not go into an error
	// state.
	int overflow(int c) override { return traits_type::not_eof(c); }
	std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Sends a stream to nowhere until it goes.
class Silenced {
public:
	explicit Silenced(std::ostream& stream) : fStream(stream), fBuffer(stream.rdbuf(&fNull)) {}
	~Silenced() { fStream.rdbuf(fBuffer); }

	Silenced(const Silenced&) = delete;
	Silenced& operator=(const Silenced&) = delete;

private:
	std::ostream& fStream;
	// Declared before fBuffer because fBuffer's initialiser already installs this buffer in the
	// stream. The destructor puts the old buffer back before this one is destroyed.
	NullBuffer fNull;
	std::streambuf* fBuffer;
};

bool IsFile(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// One row per option. The order is the order of "--help".
const CommandLine::Command CommandLine::kCommands[] = {
	{"--add", "URL [NAME]", 1, 2,
		"add the RSS or Atom feed at URL (or the feed an HTML page there names) as a service, "
		"named NAME or by the feed's title",
		&CommandLine::_Add},
	{"--remove", "NAME", 1, 1, "remove the service NAME", &CommandLine::_Remove},
	{"--list", "", 0, 0, "list the services by name: name, address, last result",
		&CommandLine::_List},
	{"--import-opml", "FILE", 1, 1,
		"add every feed of an OPML file from another feed reader, folders flattened",
		&CommandLine::_ImportOpml},
	{"--export-opml", "[FILE]", 0, 1,
		"write the services as OPML 2.0 to FILE, or to standard output", &CommandLine::_ExportOpml},
	{"--status", "", 0, 0,
		"show each service's last fetch: time, HTTP status, bytes, headlines, error",
		&CommandLine::_Status},
	{"--autostart", "on|off", 1, 1, "start the ticker at login (on) or not (off)",
		&CommandLine::_Autostart},
	{"--version", "", 0, 0, "show the program's version", &CommandLine::_Version},
	{"--help", "", 0, 0, "show this help", &CommandLine::_Help},
};

CommandLine::CommandLine(int argc, char** argv) : fOut(&std::cout), fErr(&std::cerr)
{
	// "/usr/bin/newsvane" becomes "newsvane"; a name without a slash stays whole, and a missing
	// one gets the default.
	fProgram = argc > 0 && argv[0] != nullptr ? argv[0] : "newsvane";
	size_t slash = fProgram.rfind('/');
	if (slash != std::string::npos)
		fProgram = fProgram.substr(slash + 1);
	fProgram = Printable(fProgram);
	if (argc > 1)
		fOption = argv[1];
	for (int i = 2; i < argc; i++)
		fArguments.push_back(argv[i]);
}

CommandLine::~CommandLine() {}

int CommandLine::_Autostart()
{
	// The entry's own lines are this command's output, not the parts' trace.
	std::streambuf* out = std::cout.rdbuf(fOut->rdbuf());
	std::streambuf* err = std::cerr.rdbuf(fErr->rdbuf());
	// Index 0 exists because the option's row demands exactly one argument.
	int result = RunAutostart(fArguments[0].c_str());
	std::cout.rdbuf(out);
	std::cerr.rdbuf(err);
	return result;
}

bool CommandLine::Wanted(int argc, char**)
{
	// Even an unknown option counts, so a mistyped one ends in a usage error instead of starting
	// the ticker.
	return argc > 1;
}

void CommandLine::SetAppDirectory(const BPath& directory)
{
	// Takes effect at the next _Load; a directory without a path leaves the lookup through the
	// program file in place.
	fAppDirectory = directory;
}

int CommandLine::Run()
{
	// The command's own lines go where the program's would; those of the
	// parts it uses go nowhere.
	std::ostream out(std::cout.rdbuf());
	// Both streams must take their buffers before the Silenced objects exist, or they would write
	// to nowhere as well.
	std::ostream err(std::cerr.rdbuf());
	Silenced quietOut(std::cout);
	Silenced quietErr(std::cerr);
	int result = Run(out, err);
	// Destroying a plain ostream does not flush it, so this is done by hand.
	out.flush();
	err.flush();
	return result;
}

int CommandLine::Run(std::ostream& out, std::ostream& err)
{
	fOut = &out;
	fErr = &err;
	std::string option = fOption == "-h" ? "--help" : fOption;
	for (const Command& command : kCommands) {
		if (option != command.option)
			continue;
		// "--add" takes one or two arguments: none or three end here with "--add takes URL
		// [NAME]". Handlers can therefore index up to their minimum without checking.
		if (fArguments.size() < command.minArguments || fArguments.size() > command.maxArguments) {
			return _Usage(
				std::string(command.option)
				+ (command.arguments[0] != '\0' ? std::string(" takes ") + command.arguments
												: std::string(" takes no arguments")));
		}
		return (this->*command.handler)();
	}
	return _Usage("unknown option \"" + fOption + "\"");
}

int CommandLine::_Version()
{
	*fOut << "Newsvane " NEWSVANE_VERSION "\n";
	return kExitOk;
}

int CommandLine::_Help()
{
	const size_t kIndent = 24;
	const size_t kWidth = 79;
	*fOut << "Usage: " << fProgram << " [OPTION [ARGUMENT]...]\n"
		  << "Without an option " << fProgram << " starts the news ticker.\n\n";
	for (const Command& command : kCommands) {
		std::string line = "  " + std::string(command.option) + " " + command.arguments;
		// Pads the option to the help column: "  --list " has 9 characters and gets 15 spaces. One
		// of 24 or more puts its help on the next line.
		line += line.size() < kIndent ? std::string(kIndent - line.size(), ' ')
									  : "\n" + std::string(kIndent, ' ');
		// The help text wrapped at word ends.
		size_t column = kIndent;
		std::string help = command.help;
		for (size_t start = 0; start < help.size();) {
			size_t end = help.find(' ', start);
			std::string word = help.substr(start, end == std::string::npos ? end : end - start);
			start = end == std::string::npos ? help.size() : end + 1;
			// The 1 is the space before the word: at column 70 a word of 8 letters still fits, one
			// of 9 wraps. The first word of a line is never wrapped, so an overlong one simply
			// sticks out.
			if (column > kIndent && column + 1 + word.size() > kWidth) {
				line += "\n" + std::string(kIndent, ' ');
				column = kIndent;
			} else if (column > kIndent) {
				line += " ";
				column++;
			}
			line += word;
			column += word.size();
		}
		*fOut << line << "\n";
	}
	*fOut << "\nA running ticker takes the services added or removed at its next start.\n";
	return kExitOk;
}

// A message is one line, and what it quotes from outside (an address, a
// server's answer, a name) cannot make it more than that nor act on the
// terminal.
int CommandLine::_Fail(const std::string& message)
{
	*fErr << fProgram << ": " << Printable(message) << "\n";
	return kExitFailed;
}

int CommandLine::_Usage(const std::string& message)
{
	*fErr << fProgram << ": " << Printable(message) << "\n"
		  << "Try \"" << fProgram << " --help\" for the options.\n";
	return kExitUsage;
}

bool CommandLine::_Load()
{
	BPath appDirectory = fAppDirectory;
	if (appDirectory.Path() == nullptr) {
		// The program file's directory, as the ticker finds it.
		BEntry program("/proc/self/exe", true);
		BPath programPath;
		if (program.GetPath(&programPath) != B_OK || programPath.GetParent(&appDirectory) != B_OK) {
			_Fail("cannot find the program's own directory");
			return false;
		}
	}
	BPath settingsFile;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &settingsFile, false) != B_OK)
		settingsFile.SetTo(kFallbackSettingsDirectory);
	settingsFile.Append(kSettingsFileName);

	NewsvaneSettings* settings = nullptr;
	if (settingsFile.Path() != nullptr && IsFile(settingsFile.Path()))
		settings = ReadSettingsFile(settingsFile, appDirectory, Today());
	// No settings yet (or none usable): the ticker starts with the defaults,
	// and so does this.
	if (settings == nullptr)
		settings = new NewsvaneSettings(appDirectory, Today());
	// fSettings owns the object from here on; a repeated _Load replaces the earlier settings.
	fSettings.reset(settings);
	// Set before the checks so that the failure message can name the directory.
	fDirectory = fSettings->ServicesDirectory();
	if (!fSettings->isInit || fDirectory.empty()
		|| BDirectory(fDirectory.c_str()).InitCheck() != B_OK) {
		_Fail("cannot read the services directory " + _Where());
		return false;
	}
	// The scan's own message is silenced with the rest of its trace.
	if (fSettings->leftOutServices > 0 && !fToldLeftOut) {
		*fErr << fProgram << ": " << _Where() << " holds more than " << kMaxServices
			  << " services, the most the ticker reads; " << fSettings->leftOutServices
			  << " are left out\n";
		// Keeps a command that loads more than once from repeating the warning, which does not
		// make the load fail.
		fToldLeftOut = true;
	}
	return true;
}

bool CommandLine::_IsFull()
{
	// Left-out services mean the directory already holds more than the limit, whatever the list
	// counts.
	return fSettings->Services.CountItems() >= kMaxServices || fSettings->leftOutServices > 0;
}

bool CommandLine::_HasFeedConverter()
{
	std::string converter = fDirectory + "/" + ServiceFile::kFeedConverter;
	if (IsFile(converter))
		return true;
	_Fail(std::string("the feed converter ") + converter + " is missing; nothing added");
	return false;
}

std::string CommandLine::_Where() const
{
	return fDirectory.empty() ? std::string("(none)") : Printable(fDirectory);
}

// Strips the trace prefix: "NewsvaneApp::ExecLink: could not launch x" becomes "could not launch
// x". Text that does not fit the pattern comes back unchanged.
std::string WithoutOrigin(const std::string& message)
{
	// "Class::Operation: " or "Class::Operation(WHAT): "
	size_t at = 0;
	// The cast matters because isalnum is undefined for negative char values, such as UTF-8 bytes
	// where char is signed.
	while (at < message.size() && isalnum((unsigned char)message[at]))
		at++;
	if (at == 0 || message.compare(at, 2, "::") != 0)
		return message;
	size_t colon = message.find(": ", at + 2);
	if (colon == std::string::npos)
		return message;
	// A space or other punctuation before the colon means ordinary text, as in "Foo::bar baz: x",
	// which is kept whole.
	for (size_t i = at + 2; i < colon; i++) {
		char c = message[i];
		if (!isalnum((unsigned char)c) && c != '(' && c != ')' && c != '_')
			return message;
	}
	return message.substr(colon + 2);
}

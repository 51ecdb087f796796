#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Path.h"

class HtmlFetcher;
class NewsvaneSettings;
struct FeedDocument;
struct OpmlFeed;

// The program's commands, for managing the services without the ticker:
//
//     newsvane --add URL [NAME]       newsvane --remove NAME     newsvane --list
//     newsvane --import-opml FILE     newsvane --export-opml [FILE]
//     newsvane --status               newsvane --autostart on|off
//     newsvane --version              newsvane --help
//
// A command needs no display. It reads the settings and the services
// directory as the ticker does at its start, does its work, says on its own
// lines what it did (or why it could not) and ends with an exit code:
// kExitOk, kExitFailed, or kExitUsage for arguments it cannot take. The
// program's own trace lines (the scan, the download) are kept out of its
// output, so that "--export-opml" gives nothing but the OPML. Whatever a
// line shows that came from outside (an address, a server's answer, a
// feed's title, a name, a file name) goes through Printable (TerminalText.h):
// a server or a planted info file cannot act on the user's terminal. A
// running ticker takes the services added or removed at its next start.
//
// Dispatch is by table (kCommands in CommandLine.cpp): one row per option,
// with the arguments it takes and its handler. The handlers for the services
// are in CommandLineServices.cpp, those for OPML in CommandLineOpml.cpp.
class CommandLine {
public:
	enum {
		kExitOk = 0,
		kExitFailed = 1,
		kExitUsage = 2,
	};

	// The arguments as main has them, the program's name first.
	CommandLine(int argc, char** argv);
	~CommandLine();

	CommandLine(const CommandLine&) = delete;
	CommandLine& operator=(const CommandLine&) = delete;

	// Whether the arguments ask for a command: with none the program starts
	// the ticker.
	static bool Wanted(int argc, char** argv);

	// For tests: the application directory in place of the program file's.
	void SetAppDirectory(const BPath& directory);

	// Runs the command with standard output and error as its streams; the
	// exit code.
	int Run();
	int Run(std::ostream& out, std::ostream& err);

private:
	struct Command {
		const char* option;
		const char* arguments;
		size_t minArguments;
		size_t maxArguments;
		const char* help;
		int (CommandLine::*handler)();
	};
	static const Command kCommands[];
	struct ImportTally;

	int _Help();
	int _Version();
	int _Autostart();
	int _Add();
	int _Remove();
	int _List();
	int _Status();
	int _ImportOpml();
	int _ExportOpml();

	// One line on the error stream, then kExitFailed.
	int _Fail(const std::string& message);
	int _Usage(const std::string& message);
	// The settings and their services as the ticker would start with them,
	// and the services directory; false, said why, when there are none. Says
	// (once) when the directory holds more services than the ticker reads.
	bool _Load();
	// Whether the services directory holds as many services as the ticker
	// reads (kMaxServices), so that a new one would not be read.
	bool _IsFull();
	// Whether the feed converter is in the services directory; says why not.
	bool _HasFeedConverter();
	// Downloads url with fetcher and reads what came, with every coding
	// undone: false, said why, when nothing usable did.
	bool _FetchDocument(HtmlFetcher* fetcher, const std::string& url, FeedDocument* document);
	// What the page at url names as its feed, fetched into document; false,
	// said why, when that is no feed or cannot be had.
	bool _FollowAlternate(HtmlFetcher* fetcher, const std::string& url, std::string* feedUrl,
		FeedDocument* document);
	// Adds one feed of an OPML file, or says why not.
	void _ImportFeed(const OpmlFeed& feed, ImportTally* tally);
	// The services directory as it may be printed.
	std::string _Where() const;

	std::string fProgram;
	std::string fOption;
	std::vector<std::string> fArguments;
	BPath fAppDirectory;
	std::unique_ptr<NewsvaneSettings> fSettings;
	std::string fDirectory;
	bool fToldLeftOut = false;
	std::ostream* fOut;
	std::ostream* fErr;
};

// A message of the program without the class and operation it comes from:
// "http status 404 from ..." for "HtmlFetcher::SaveURL: http status 404 from
// ...".
std::string WithoutOrigin(const std::string& message);

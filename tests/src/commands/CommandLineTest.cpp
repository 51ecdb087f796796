// The command line of the program itself: build/newsvane copied into a
// temporary application directory with the shipped feed converter beside it,
// run from a temporary home without a display, against feeds on a local HTTP
// server.

#include "commands/CommandLine.h"

#include <dirent.h>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feeds/Opml.h"
#include "fetch/FetchStatus.h"
#include "settings/NewsvaneSettings.h"
#include "settings/SettingsFile.h"
#include "text/TerminalText.h"

#include "../fetch/FetcherFixture.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "UnusedPort.h"

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

// A bigtime_t counts microseconds, so this is 60,000,000 of them: a run of the program gets one
// minute before Wait gives up on it.
const bigtime_t kRunTimeout = 60 * 1000000;

// Both arguments go into the XML as they are, so a caller writes its own entities: "World &amp;
// More" must already be escaped. That also lets tests put markup or control characters into a
// title. With items left empty the result is still a feed, one with no headlines.
std::string Rss(const std::string& title, const std::string& items = "")
{
	return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>"
		   + title + "</title><link>https://news.example/</link>" + items + "</channel></rss>\n";
}

// The title is also the end of the item's link, so items with different titles get different
// links. It therefore has to suit both an XML element and a URL, as "One" and "Two" do.
std::string Item(const std::string& title)
{
	return "<item><title>" + title + "</title><link>https://news.example/" + title
		   + "</link><pubDate>Tue, 01 Oct 2024 10:00:00 GMT</pubDate></item>";
}

// The entry has a title of its own, so that taking the wrong title element for the service's name
// shows up as "Not the name". The feed's title is pasted in unescaped: "Tech <b>Notes</b>" becomes
// text with an element inside it.
std::string Atom(const std::string& title)
{
	return "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><title "
		   "type=\"text\">"
		   + title
		   + "</title><entry><title>Not the name</title><link href=\"https://a.example/1\"/>"
			 "</entry></feed>";
}

// What one run of the program left behind: its exit status and everything it wrote to standard
// output and to standard error, kept apart because the tests check which of the two a message went
// to.
struct Ran {
	// Stands for no result yet; a process that exits by itself reports 0 to 255, so -1 cannot pass
	// for a real status.
	int exit = -1;
	std::string out;
	std::string err;
};

// Google Test builds a new fixture for each test, so no services, settings or downloads carry over
// from one test to another. Within a test, all runs of Newsvane share one home and one services
// directory, and many tests depend on that: what one run adds, the next one lists, skips or
// removes.
class CommandLineTest : public testing::Test {
protected:
	void SetUp() override
	{
		// The paths come first, since InstallCopy and the helpers below build on them. A failed
		// ASSERT in InstallCopy returns from that method alone, but Google Test skips the test
		// body once SetUp has recorded a fatal failure.
		fApp = fRoot.File("app");
		fServices = fApp + "/Services";
		InstallCopy(fApp);
	}

	// A copy of the program in directory, with the feed converter in its
	// services directory.
	void InstallCopy(const std::string& directory)
	{
		std::string program = std::string(NEWSVANE_BINARY_DIR) + "/newsvane";
		ASSERT_TRUE(FileExists(program)) << program;
		// Nothing here creates the directory beforehand, so this relies on WriteFile making the
		// parents it needs.
		WriteFile(directory + "/newsvane", ReadFile(program));
		// The copy is written as ordinary data, so it needs its execute permission set before
		// ChildProcess can start it.
		ASSERT_EQ(chmod((directory + "/newsvane").c_str(), 0755), 0);
		// The info files name rss.pl as their converter. Writing it also brings the Services
		// directory into being, which ServiceFiles opens even in tests that add no service.
		WriteFile(directory + "/Services/rss.pl",
			ReadFile(std::string(NEWSVANE_BINARY_DIR) + "/Services/rss.pl"));
	}

	// The program (the copy in app, else the one in fApp) with these
	// arguments, without a display: a command that tried to open one would
	// fail.
	Ran Newsvane(const std::vector<std::string>& arguments, const std::string& app = "")
	{
		// The path of the program picks the copy that runs, and with it the services directory:
		// each copy works on the Services beside it.
		std::vector<std::string> argv = {(app.empty() ? fApp : app) + "/newsvane"};
		argv.insert(argv.end(), arguments.begin(), arguments.end());
		// The same home for each run in a test, whichever copy is started, so settings saved there
		// once are found by all the runs after it.
		std::string home = fRoot.File("home");
		Ran run;
		{
			// The environment is pinned so that the machine running the tests has no say: empty
			// proxy variables keep requests for the local server from going elsewhere, and the XDG
			// paths lead into the temporary home or to "none", which no test creates. The inner
			// block ends the ChildProcess before its output files are read.
			ChildProcess program(argv,
				{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"},
					{"XDG_DATA_HOME", home + "/data"}, {"XDG_CONFIG_DIRS", home + "/none"},
					{"XDG_DATA_DIRS", home + "/none"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
					{"NEWSVANE_BACKEND", "x11"}, {"http_proxy", ""}, {"https_proxy", ""}},
				fRoot.File("out"), fRoot.File("err"));
			run.exit = program.Wait(kRunTimeout);
		}
		// Read right away, because the next run in the same test writes to the same two files.
		run.out = ReadFile(fRoot.File("out"));
		run.err = ReadFile(fRoot.File("err"));
		return run;
	}

	// The info files now in fServices, as a set because readdir gives no particular order. A name
	// counts if it has ".service" anywhere in it, not just at its end, so a leftover such as
	// "World.service.tmp" would show up and fail a comparison.
	std::set<std::string> ServiceFiles()
	{
		std::set<std::string> names;
		DIR* directory = opendir(fServices.c_str());
		while (struct dirent* entry = readdir(directory)) {
			std::string name = entry->d_name;
			if (name.find(".service") != std::string::npos)
				names.insert(name);
		}
		closedir(directory);
		return names;
	}

	// The whole info file called name: the service's name, its address and its converter, one to a
	// line. "--add" calls the file after the service, but a test may write one under another name,
	// such as "world.service" for "World"; the argument here is the file's.
	std::string Info(const std::string& name)
	{
		return ReadFile(fServices + "/" + name + ".service");
	}

	// Lies in the directory that Newsvane passes as XDG_CONFIG_HOME, so settings a test writes
	// here are the ones the program loads.
	std::string SettingsPath() { return fRoot.File("home/config/Newsvane.settings"); }

	// One cycle of the fetcher, as the ticker runs it, over what the scan
	// finds in the directory, with the settings as configure leaves them.
	void FetchCycle(const std::function<void(NewsvaneSettings&)>& configure = {})
	{
		// Keeps the trace lines of the settings scan and the fetcher out of the test's own output.
		// Google Test allows one capture of each stream at a time, so both have to be ended below
		// before anything else captures.
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		NewsvaneSettings settings(BPath(fApp.c_str()), "2026-01-01");
		if (configure)
			configure(settings);
		// Made with new and not deleted here: these are used as loopers, and a looper's Quit
		// destroys it. The recorder runs before the fetcher that is given a pointer to it.
		HeadlineRecorder* recorder = new HeadlineRecorder;
		recorder->Run();
		CycleFetcher* fetcher = new CycleFetcher(&settings, recorder);
		fetcher->Run();
		fetcher->PostMessage(kMsgFetchPages);
		// An EXPECT and not an ASSERT: if the wait fails, the code below must still stop both
		// loopers and end the captures. The argument stays 1 whether the directory holds two
		// services or five.
		EXPECT_TRUE(fetcher->WaitForRequests(1));
		// A looper has to be locked by the thread that calls Quit. The fetcher goes first because
		// it holds the recorder's pointer; the other way round it could still report to an object
		// that is gone.
		fetcher->Lock();
		fetcher->Quit();
		recorder->Lock();
		recorder->Quit();
		// The text is dropped; the call matters because it gives the stream back.
		testing::internal::GetCapturedStdout();
		testing::internal::GetCapturedStderr();
	}

	TempDir fRoot;
	std::string fApp;
	std::string fServices;
};

}  // namespace

// Pins the exit statuses the other tests build on: 0 when a command did its work, 2 when the
// arguments themselves make no sense. A command that was understood but could not be carried out
// ends with 1, as the tests further down check.
TEST_F(CommandLineTest, HelpAndArgumentsItCannotTake)
{
	Ran help = Newsvane({"--help"});
	EXPECT_EQ(help.exit, 0);
	for (const char* option : {"--add URL [NAME]", "--remove NAME", "--list", "--import-opml FILE",
			 "--export-opml [FILE]", "--status", "--autostart on|off", "--version", "--help"})
		EXPECT_THAT(help.out, HasSubstr("  " + std::string(option))) << option;
	EXPECT_EQ(help.err, "");
	Ran version = Newsvane({"--version"});
	EXPECT_EQ(version.exit, 0);
	// NEWSVANE_VERSION has to be a string literal, since the compiler joins it with its
	// neighbours.
	EXPECT_EQ(version.out, "Newsvane " NEWSVANE_VERSION "\n");
	EXPECT_EQ(version.err, "");

	// Each message here is just the first line; the loop appends the hint about "--help" that
	// follows it in every case. An argument without dashes is reported as an unknown option too,
	// and "--add" with three arguments is one over its URL and NAME.
	const struct {
		std::vector<std::string> arguments;
		std::string message;
	} cases[] = {
		{{"--frobnicate"}, "newsvane: unknown option \"--frobnicate\"\n"},
		{{"news.example"}, "newsvane: unknown option \"news.example\"\n"},
		{{"--add"}, "newsvane: --add takes URL [NAME]\n"},
		{{"--add", "a", "b", "c"}, "newsvane: --add takes URL [NAME]\n"},
		{{"--list", "x"}, "newsvane: --list takes no arguments\n"},
		{{"--version", "x"}, "newsvane: --version takes no arguments\n"},
		{{"--remove"}, "newsvane: --remove takes NAME\n"},
	};
	for (const auto& entry : cases) {
		Ran run = Newsvane(entry.arguments);
		EXPECT_EQ(run.exit, 2) << entry.message;
		EXPECT_EQ(run.err, entry.message + "Try \"newsvane --help\" for the options.\n");
		EXPECT_EQ(run.out, "");
	}
	// None of them touched the services directory.
	EXPECT_TRUE(ServiceFiles().empty());
}

TEST_F(CommandLineTest, AddsRssAtomAndThePageThatNamesAFeed)
{
	// Three ways to a feed: RSS, Atom, and a page whose head names one. The page puts a stylesheet
	// link before the feed's link, writes tag and attributes in capitals and adds a charset to the
	// type, and none of that may hide the feed. Its relative "feed.xml", found at /blog/, leads to
	// /blog/feed.xml.
	TestHttpServer server;
	server.Serve("/rss", TestReply::Page(Rss("World &amp; More\n  News", Item("One"))));
	server.Serve("/atom", TestReply::Page(Atom("Tech <b>Notes</b>")));
	server.Serve("/blog/",
		TestReply::Page("<!DOCTYPE html><html><head><title>A blog</title>"
						"<link rel=\"stylesheet\" href=\"/s.css\">"
						"<LINK REL=\"Alternate\" TYPE=\"application/rss+xml; charset=utf-8\" "
						"HREF=\"feed.xml\" title=\"Posts\"></head><body></body></html>"));
	// Compressed and chunked, as many servers send their feeds.
	server.Serve("/blog/feed.xml", TestReply::Gzipped(Rss("The Blog"), "", 30));

	Ran rss = Newsvane({"--add", server.Url("/rss")});
	EXPECT_EQ(rss.exit, 0) << rss.err;
	// The title was served as "World &amp; More", a line break, two blanks and "News". The entity
	// is decoded and the run of white space becomes one blank, which gives "World & More News" for
	// both the service and its file.
	EXPECT_EQ(rss.out, "Added \"World & More News\" (RSS feed " + server.Url("/rss") + ") as "
						   + fServices + "/World & More News.service.\n"
						   + "A running ticker takes the new service at its next start.\n");
	EXPECT_EQ(rss.err, "");
	EXPECT_EQ(Info("World & More News"), "World & More News\n" + server.Url("/rss") + "\nrss.pl\n");

	Ran atom = Newsvane({"--add", server.Url("/atom")});
	EXPECT_EQ(atom.exit, 0) << atom.err;
	// The bold markup inside the Atom title is gone, its text kept, and the entry's own title was
	// not taken.
	EXPECT_EQ(Info("Tech Notes"), "Tech Notes\n" + server.Url("/atom") + "\nrss.pl\n");

	Ran page = Newsvane({"--add", server.Url("/blog/"), "My Blog"});
	EXPECT_EQ(page.exit, 0) << page.err;
	EXPECT_THAT(page.out, StartsWith(server.Url("/blog/") + " is a page; the feed it names is "
									 + server.Url("/blog/feed.xml") + "\n"));
	// The NAME given on the command line wins over the feed's title, "The Blog", and the address
	// stored is the feed's, not the page's, so that the ticker fetches the feed directly.
	EXPECT_EQ(Info("My Blog"), "My Blog\n" + server.Url("/blog/feed.xml") + "\nrss.pl\n");

	// The program's own client fetched them, asking for compression.
	for (const std::string& request : server.Requests()) {
		// The leading line break ties the match to the start of a header line. The loop covers the
		// request for the page as well as those for the feeds.
		EXPECT_THAT(request, HasSubstr("\r\nUser-Agent: Newsvane/"));
		EXPECT_THAT(request, HasSubstr("\r\nAccept-Encoding: gzip\r\n"));
	}
	EXPECT_EQ(ServiceFiles(), (std::set<std::string>{"World & More News.service",
								  "Tech Notes.service", "My Blog.service"}));
	// What the ticker's scan makes of them at its next start.
	NewsvaneSettings settings(BPath(fApp.c_str()), "2026-01-01");
	// Counted by the scan in the test's own process: an info file it refused would leave fewer
	// than 3, although the file exists.
	EXPECT_EQ(settings.Services.CountItems(), 3);
}

TEST_F(CommandLineTest, NamesAServiceInTheEncodingOfItsFeed)
{
	// A feed that declares its encoding, and one whose answer names it.
	TestHttpServer server;
	server.Serve("/gb",
		TestReply::Page(ReadFile(std::string(NEWSVANE_TEST_DATA) + "/feeds/RSParser-kc0011.rss")));
	// The feed has no XML declaration, so the charset in the Content-Type header is the one place
	// that tells its encoding. That is why the answer is written out by hand, with its length
	// taken from the bytes: the title's 7 bytes become 14 in the UTF-8 name expected below.
	std::string koi8 = "<rss><channel><title>\xee\xcf\xd7\xcf\xd3\xd4\xc9</title></channel></rss>";
	server.Serve("/koi8",
		TestReply::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=KOI8-R\r\n"
					   "Content-Length: "
					   + std::to_string(koi8.size()) + "\r\nConnection: close\r\n\r\n" + koi8));
	// The literal is broken before "20" because a hexadecimal escape takes in every hex digit
	// after it, and those two would become part of the byte before them.
	const std::string gb =
		"\xe6\x8a\x95\xe8\xb5\x84\xe8\xb5\x84\xe8\xae\xaf\xe7\xbd\x91\xe4\xba\xa4"
		"\xe6\x98\x93\xe5\x9c\xa8\xe7\xba\xbf--\xe6\xb5\x81\xe9\x80\x9a\xe7\xba\xaa"
		"\xe5\xbf\xb5\xe5\xb8\x81\xe6\x9c\x80\xe6\x96\xb0"
		"20\xe7\xaf\x87\xe8\xae\xba\xe5\x9d\x9b\xe4\xb8\xbb\xe9\xa2\x98-\xe5\x85\xa8\xe6\x96\x87";
	const std::string russian = "\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd1\x81\xd1\x82\xd0\xb8";

	Ran declared = Newsvane({"--add", server.Url("/gb")});
	EXPECT_EQ(declared.exit, 0) << declared.err;
	// The name is used twice, to find the file and as its first line, so both must be in UTF-8.
	EXPECT_EQ(Info(gb), gb + "\n" + server.Url("/gb") + "\nrss.pl\n");
	Ran named = Newsvane({"--add", server.Url("/koi8")});
	EXPECT_EQ(named.exit, 0) << named.err;
	EXPECT_EQ(Info(russian), russian + "\n" + server.Url("/koi8") + "\nrss.pl\n");
}

TEST_F(CommandLineTest, FetchesThroughTheProxyOfTheSettings)
{
	TestHttpServer proxy;
	proxy.Serve("/feed", TestReply::Page(Rss("Proxied")));
	{
		// Written before the program starts, to the path it loads its settings from; the port is
		// kept as text.
		NewsvaneSettings settings(BPath(fApp.c_str()), "2026-01-01");
		settings.UseProxy = true;
		settings.ProxyServer = "127.0.0.1";
		settings.ProxyPort = std::to_string(proxy.Port());
		ASSERT_TRUE(WriteSettingsFile(BPath(SettingsPath().c_str()), &settings));
	}
	// The name does not resolve: only the proxy can answer.
	Ran run = Newsvane({"--add", "http://news.invalid/feed"});
	EXPECT_EQ(run.exit, 0) << run.err;
	EXPECT_EQ(Info("Proxied"), "Proxied\nhttp://news.invalid/feed\nrss.pl\n");
	// An ASSERT, because the next line reads the first element.
	ASSERT_EQ(proxy.RequestLines().size(), 1u);
	// A client sends the whole URL in the request line when it talks to a proxy; sent straight to
	// a server, the same request would begin "GET /feed".
	EXPECT_EQ(proxy.RequestLines()[0], "GET http://news.invalid/feed HTTP/1.1");
}

TEST_F(CommandLineTest, RefusesWhatCannotBeAService)
{
	TestHttpServer server;
	server.Serve("/rss", TestReply::Page(Rss("World News")));
	server.Serve("/slashed", TestReply::Page(Rss("Left/Right")));
	server.Serve("/plain",
		TestReply::Page("<html><head><title>No feed here</title></head></html>"));
	server.Serve("/text", TestReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
	// The page names "/plain" as its feed, which is a page itself. The command follows one such
	// link and then refuses, and its message gives the second address, not the one typed.
	server.Serve("/named",
		TestReply::Page("<html><link rel=alternate type=application/atom+xml href=/plain></html>"));
	// The page can be fetched, but the address it names is not one for http or https. The rule for
	// addresses thus has to be applied again to what a page names, not just to the command line.
	server.Serve("/local", TestReply::Page("<link rel=alternate type=application/rss+xml "
										   "href=\"file:///etc/passwd\">"));
	// Gives the duplicate cases a service to collide with. The set of files and the request count
	// are taken after it, so this run's own request does not count for the first case.
	ASSERT_EQ(Newsvane({"--add", server.Url("/rss")}).exit, 0);
	std::set<std::string> before = ServiceFiles();
	size_t requests = server.RequestCount();

	// The order of the checks shows in fetches: a bad NAME, an address or a name already in use
	// and a wrong scheme are refused without a request, while a bad title can be known only after
	// the download. The name of 201 letters is one byte over the limit of 200.
	const struct {
		std::vector<std::string> arguments;
		std::string message;
		bool fetches;
	} cases[] = {
		{{"--add", server.Url("/plain")},
			"is neither an RSS or Atom feed nor a page that names one; nothing added", true},
		{{"--add", server.Url("/text")}, "is neither an RSS or Atom feed", true},
		{{"--add", server.Url("/named")},
			server.Url("/plain") + " is not an RSS or Atom feed; nothing added", true},
		{{"--add", server.Url("/missing")}, "http status 404 from " + server.Url("/missing"), true},
		{{"--add", server.Url("/local")},
			"cannot add file:///etc/passwd: not an http or https address", true},
		// A feed's title the scan would refuse as a name.
		{{"--add", server.Url("/slashed")},
			"cannot add \"Left/Right\": service name contains \"/\": Left/Right; give it a NAME",
			true},
		// Names refused before anything is fetched, by the scan's own rule.
		{{"--add", server.Url("/slashed"), "../escape"}, "service name contains \"/\": ../escape",
			false},
		{{"--add", server.Url("/slashed"), "Tab\there"},
			"service name contains a control character", false},
		{{"--add", server.Url("/slashed"), std::string(201, 'n')}, "longer than 200 bytes", false},
		// Duplicates: the address, or the name.
		{{"--add", server.Url("/rss")},
			"the service \"World News\" fetches " + server.Url("/rss") + " already", false},
		{{"--add", server.Url("/slashed"), "World News"},
			"there is a service named \"World News\" already", false},
		{{"--add", "ftp://news.example/"}, "not an http or https address", false},
	};
	for (const auto& entry : cases) {
		Ran run = Newsvane(entry.arguments);
		EXPECT_EQ(run.exit, 1) << entry.message;
		EXPECT_THAT(run.err, StartsWith("newsvane: "));
		EXPECT_THAT(run.err, HasSubstr(entry.message));
		EXPECT_EQ(ServiceFiles(), before) << entry.message;
		// Compares growth and not a number, since a page that names a feed costs more than one
		// request. Taking the count anew after each case keeps its requests out of the next one.
		EXPECT_EQ(server.RequestCount() > requests, entry.fetches) << entry.message;
		requests = server.RequestCount();
	}
	// No temporary file is left behind either.
	DIR* directory = opendir(fServices.c_str());
	// Goes through the directory itself, because ServiceFiles would pass over a temporary name
	// without ".service" in it.
	while (struct dirent* entry = readdir(directory))
		EXPECT_THAT(entry->d_name, Not(HasSubstr("newsvane-new")));
	closedir(directory);
}

TEST_F(CommandLineTest, ImportsTheOpmlOfAnotherFeedReaderAndExportsItBack)
{
	// As feed readers export their subscriptions: folders in folders, a feed
	// in two folders, entities, a folder without feeds, a commented-out feed.
	const std::string opml =
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		"<!-- exported by another feed reader -->\n"
		"<opml version=\"1.0\">\n<head><title>Subscriptions</title></head>\n<body>\n"
		"  <outline text=\"News\" title=\"News\">\n"
		"    <outline type=\"rss\" text=\"World &amp; Nation\" title=\"World &amp; Nation\"\n"
		"      xmlUrl=\"https://world.example/rss?a=1&amp;b=2\" "
		"htmlUrl=\"https://world.example/\"/>\n"
		"    <outline text=\"Local\">\n"
		"      <outline type=\"rss\" title=\"Town Crier\" xmlUrl=\"http://town.example/feed\"/>\n"
		"      <outline type=\"rss\" text=\"Left/Right\" xmlUrl=\"http://lr.example/feed\"/>\n"
		"    </outline>\n"
		"  </outline>\n"
		"  <outline text=\"Tech\">\n"
		"    <outline type=\"rss\" text=\"World &amp; Nation\" "
		"xmlUrl=\"https://world.example/rss?a=1&amp;b=2\"/>\n"
		"    <outline type=\"atom\" text='Caf&#233; &lt;Code&gt;' "
		"xmlUrl='https://cafe.example/atom'/>\n"
		"    <!-- <outline text=\"Gone\" xmlUrl=\"http://gone.example/\"/> -->\n"
		"    <outline type=\"rss\" text=\"Gopher\" xmlUrl=\"gopher://old.example/\"/>\n"
		"  </outline>\n"
		"  <outline text=\"Empty folder\"/>\n"
		"</body>\n</opml>\n";
	WriteFile(fRoot.File("subscriptions.opml"), opml);
	// Skipped feeds do not make the import fail: it ends with 0 although three of the entries
	// below cannot be taken.
	Ran run = Newsvane({"--import-opml", fRoot.File("subscriptions.opml")});
	EXPECT_EQ(run.exit, 0) << run.err;
	EXPECT_THAT(run.out,
		HasSubstr("added \"World & Nation\" (https://world.example/rss?a=1&b=2)\n"));
	EXPECT_THAT(run.out, HasSubstr("added \"Town Crier\" (http://town.example/feed)\n"));
	// The character reference &#233; arrives as the two UTF-8 bytes C3 A9, and the escaped angle
	// brackets become part of the name.
	EXPECT_THAT(run.out, HasSubstr("added \"Caf\xC3\xA9 <Code>\" (https://cafe.example/atom)\n"));
	EXPECT_THAT(run.out,
		HasSubstr("skipped \"Left/Right\": service name contains \"/\": Left/Right\n"));
	EXPECT_THAT(run.out, HasSubstr("skipped \"World & Nation\": a duplicate"));
	EXPECT_THAT(run.out, HasSubstr("skipped \"Gopher\": not an http or https address"));
	// The six are the outlines with an xmlUrl: "World & Nation" twice, "Town Crier", "Left/Right",
	// the café and "Gopher". Folders and the commented-out outline do not count. Three added, one
	// duplicate, one unsafe name and one unusable address make up the six. "Town Crier" has a
	// title and no text attribute, and still gets its name.
	EXPECT_THAT(run.out, HasSubstr("Imported 3 of 6 feeds from " + fRoot.File("subscriptions.opml")
								   + " into " + fServices
								   + "; skipped 1 duplicates, 1 unsafe names, 1 unusable "
									 "addresses.\n"));
	EXPECT_EQ(ServiceFiles(), (std::set<std::string>{"World & Nation.service", "Town Crier.service",
								  "Caf\xC3\xA9 <Code>.service"}));
	EXPECT_EQ(Info("World & Nation"),
		"World & Nation\nhttps://world.example/rss?a=1&b=2\nrss.pl\n");

	// Importing it again adds nothing.
	Ran again = Newsvane({"--import-opml", fRoot.File("subscriptions.opml")});
	EXPECT_EQ(again.exit, 0);
	EXPECT_THAT(again.out, HasSubstr("Imported 0 of 6 feeds"));

	// Out as OPML 2.0, to standard output and to a file alike, and into a
	// fresh ticker: every name and address as it was.
	Ran exported = Newsvane({"--export-opml"});
	EXPECT_EQ(exported.exit, 0) << exported.err;
	// With no file named, the document itself goes to standard output, so no message may come
	// before it; with a file, standard output carries the message instead.
	EXPECT_THAT(exported.out, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
										 "<opml version=\"2.0\">\n"));
	EXPECT_EQ(exported.err, "");
	Ran toFile = Newsvane({"--export-opml", fRoot.File("out.opml")});
	EXPECT_EQ(toFile.exit, 0) << toFile.err;
	EXPECT_EQ(toFile.out, "Exported 3 services to " + fRoot.File("out.opml") + ".\n");
	std::vector<OpmlFeed> written;
	std::string error;
	ASSERT_TRUE(ReadOpml(ReadFile(fRoot.File("out.opml")), &written, &error)) << error;
	// A set of pairs, so that the order of the export does not matter while name and address must
	// still belong together.
	std::set<std::pair<std::string, std::string>> feeds;
	for (const OpmlFeed& feed : written)
		feeds.insert({feed.name, feed.address});
	EXPECT_EQ(feeds,
		(std::set<std::pair<std::string, std::string>>{{"World & Nation",
														   "https://world.example/rss?a=1&b=2"},
			{"Town Crier", "http://town.example/feed"},
			{"Caf\xC3\xA9 <Code>", "https://cafe.example/atom"}}));

	// Without this the three feeds would be duplicates of the services they were exported from,
	// and the second import would add none. The converter is put back, and the directory with it.
	RemoveTree(fServices);
	WriteFile(fServices + "/rss.pl",
		ReadFile(std::string(NEWSVANE_BINARY_DIR) + "/Services/rss.pl"));
	Ran reimport = Newsvane({"--import-opml", fRoot.File("out.opml")});
	EXPECT_EQ(reimport.exit, 0) << reimport.err;
	EXPECT_THAT(reimport.out, HasSubstr("Imported 3 of 3 feeds"));
	NewsvaneSettings settings(BPath(fApp.c_str()), "2026-01-01");
	std::set<std::pair<std::string, std::string>> services;
	for (int32 i = 0; i < settings.Services.CountItems(); i++)
		services.insert({settings.ServiceAt(i)->ServiceName, settings.ServiceAt(i)->HttpAddress});
	// The full circle: what the ticker's scan reads from the new info files equals what the
	// exported file held.
	EXPECT_EQ(services, feeds);
}

TEST_F(CommandLineTest, FilesThatAreNoOpml)
{
	// A well-formed XML document of another kind, so it is the root element and not a parse error
	// that gives it away. A file that does not exist gets a message of its own below, with the
	// same exit status.
	WriteFile(fRoot.File("feed.xml"), Rss("Not a list"));
	Ran notOpml = Newsvane({"--import-opml", fRoot.File("feed.xml")});
	EXPECT_EQ(notOpml.exit, 1);
	EXPECT_THAT(notOpml.err, HasSubstr("is not an OPML file"));
	Ran missing = Newsvane({"--import-opml", fRoot.File("nothing.opml")});
	EXPECT_EQ(missing.exit, 1);
	EXPECT_THAT(missing.err, HasSubstr("cannot read " + fRoot.File("nothing.opml")));
	EXPECT_TRUE(ServiceFiles().empty());
}

TEST_F(CommandLineTest, StatusAndListAfterACycleWithAFailingService)
{
	TestHttpServer server;
	server.Serve("/rss", TestReply::Page(Rss("World News", Item("One") + Item("Two"))));
	server.Serve("/rss?v=2", TestReply::Page(Rss("Soon Gone")));
	ASSERT_EQ(Newsvane({"--add", server.Url("/rss")}).exit, 0);
	ASSERT_EQ(Newsvane({"--add", server.Url("/rss?v=2")}).exit, 0);
	// Replaces the answer after the service was added: "--add" takes an address only if it gives a
	// feed at that moment, so the failure has to begin afterwards.
	server.Serve("/rss?v=2", TestReply::Page("<html>gone</html>", 410));
	Ran before = Newsvane({"--status"});
	EXPECT_EQ(before.exit, 0);
	EXPECT_THAT(before.out, HasSubstr("No fetch cycle has ended yet"));

	FetchCycle();

	Ran status = Newsvane({"--status"});
	EXPECT_EQ(status.exit, 0) << status.err;
	// Time and size differ from run to run, so the pattern fixes just their form; the status and
	// the two headlines are exact.
	EXPECT_THAT(status.out, testing::ContainsRegex("World News\n  last fetch   [0-9-]+ [0-9:]+\n"
												   "  HTTP status  200\n  bytes        [0-9]+\n"
												   "  headlines    2\n"));
	EXPECT_THAT(status.out, HasSubstr("Soon Gone\n  last fetch   "));
	EXPECT_THAT(status.out, HasSubstr("  HTTP status  410\n"));
	EXPECT_THAT(status.out,
		HasSubstr("  error        http status 410 from " + server.Url("/rss?v=2") + "\n"));

	Ran list = Newsvane({"--list"});
	EXPECT_EQ(list.exit, 0) << list.err;
	EXPECT_THAT(list.out,
		testing::ContainsRegex("World News  " + server.Url("/rss") + "  ok, 2 headlines \\("));
	// Three blanks: "Soon Gone" has 9 cells and is padded to the 10 of "World News", and two more
	// separate the columns.
	EXPECT_THAT(list.out,
		HasSubstr("Soon Gone   " + server.Url("/rss?v=2") + "  failed: http status 410 from "));
	// The cycle's own files are no services.
	EXPECT_THAT(list.out, HasSubstr("\n2 services in " + fServices + "\n"));
	EXPECT_TRUE(FileExists(fServices + "/fetch-status.txt"));
	EXPECT_TRUE(FileExists(fServices + "/headline-counts.txt"));
}

// "--list" by name, its address column in one place on the terminal
// whatever the names' scripts: wide characters take two cells, combining
// marks none, and a right-to-left name is isolated, so that a terminal that
// orders the line both ways keeps the name's column first.
TEST_F(CommandLineTest, ListIsByNameInColumnsThatHoldWithWideAndRightToLeftNames)
{
	const std::string kIsolate = "\xe2\x81\xa8";
	const std::string kPop = "\xe2\x81\xa9";
	const std::string japanese =
		"\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\xb9";
	const std::string hebrew = "\xd7\x97\xd7\x93\xd7\xa9\xd7\x95\xd7\xaa";
	const std::string arabic = "BBC \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a";
	// The combining mark follows the "e" as a character of its own and takes no cell, so the name
	// fills 9 cells although it holds 10 characters.
	const std::string combining = "Cafe\xcc\x81 News";
	// In the order --list gives them: the widest name (the Japanese one) is
	// 14 cells.
	const struct {
		std::string name;
		std::string file;
		// The name as printed, filled up to 14 cells: "alpha" has 5 and gets 9 blanks, the Arabic
		// name 8 and gets 6, the seven wide Japanese characters need none. The isolating marks
		// count for no cell, and the blanks come after the closing one so that they stay outside
		// the name. Upper and lower case sort alike, which puts "alpha" before "BBC".
		std::string cell;
	} services[] = {
		{"alpha", "1.service", "alpha         "},
		{arabic, "2.service", kIsolate + arabic + kPop + "      "},
		{"Beta", "3.service", "Beta          "},
		{combining, "4.service", combining + "     "},
		{"zeta", "5.service", "zeta          "},
		{hebrew, "6.service", kIsolate + hebrew + kPop + "         "},
		{japanese, "7.service", japanese},
	};
	// Written in another order than the one they are listed in.
	for (size_t i = std::size(services); i-- > 0;) {
		// The index runs from 6 down to 0 and is also part of the address, so each line of the
		// list can be told from the others by it.
		WriteFile(fServices + "/" + services[i].file,
			services[i].name + "\nhttp://" + std::to_string(i) + ".example/\nrss.pl\n");
	}
	Ran list = Newsvane({"--list"});
	EXPECT_EQ(list.exit, 0) << list.err;
	std::string expected;
	for (size_t i = 0; i < std::size(services); i++) {
		expected +=
			services[i].cell + "  http://" + std::to_string(i) + ".example/  not fetched yet\n";
	}
	EXPECT_EQ(list.out, expected + "7 services in " + fServices + "\n");
}

// Through a proxy that refuses, every service fails at the proxy, and the
// status names it, not the news site's server; a download that is a page
// rather than a feed is said to be one, where a feed with no items is "ok".
TEST_F(CommandLineTest, StatusAndListNameAFailingProxyAndADownloadThatIsNoFeed)
{
	TestHttpServer server;
	server.Serve("/rss", TestReply::Page(Rss("World News", Item("One") + Item("Two"))));
	server.Serve("/empty", TestReply::Page(Rss("Quiet News")));
	server.Serve("/page", TestReply::Page("<!DOCTYPE html><html><head><title>A page</title>"
										  "</head><body>no feed</body></html>"));
	server.Serve("/gzipped-page", TestReply::Gzipped("<html><body>no feed</body></html>", "", 20));
	WriteFile(fServices + "/world.service", "World\n" + server.Url("/rss") + "\nrss.pl\n");
	WriteFile(fServices + "/quiet.service", "Quiet\n" + server.Url("/empty") + "\nrss.pl\n");
	WriteFile(fServices + "/page.service", "Page\n" + server.Url("/page") + "\nrss.pl\n");
	WriteFile(fServices + "/zipped.service",
		"Zipped\n" + server.Url("/gzipped-page") + "\nrss.pl\n");
	// A converter of its own, for a page: no headlines from it are its own
	// business.
	WriteFile(fServices + "/scraper.pl", "exit 0;\n");
	// Fetches the same page as "Page" does but with another converter, which prints nothing. The
	// verdict that a download is no feed belongs to rss.pl, so this one has to be listed as "ok"
	// with 0 headlines.
	WriteFile(fServices + "/scraped.service", "Scraped\n" + server.Url("/page") + "\nscraper.pl\n");

	FetchCycle();
	const struct {
		std::string name;
		std::string listed;
		std::string status;
	} direct[] = {
		{"World", "ok, 2 headlines (", "  headlines    2\n"},
		{"Quiet", "ok, 0 headlines (", "  headlines    0\n"},
		{"Page", "not an RSS or Atom feed (",
			"  headlines    0\n  error        not an RSS or Atom feed\n"},
		{"Zipped", "not an RSS or Atom feed (",
			"  headlines    0\n  error        not an RSS or Atom feed\n"},
		{"Scraped", "ok, 0 headlines (", "  headlines    0\n"},
	};
	Ran list = Newsvane({"--list"});
	Ran status = Newsvane({"--status"});
	for (const auto& entry : direct) {
		SCOPED_TRACE(entry.name);
		// The line break put in front lets the first line be found like the others, by a break,
		// the name and a blank; the name inside an address does not match that way.
		std::string lines = "\n" + list.out;
		size_t line = lines.find("\n" + entry.name + " ");
		ASSERT_NE(line, std::string::npos) << list.out;
		// From behind the break that was found up to the next one: with breaks at 10 and 40 it
		// takes 29 characters, 11 to 39.
		std::string listed = lines.substr(line + 1, lines.find('\n', line + 1) - line - 1);
		EXPECT_THAT(listed, HasSubstr("  " + entry.listed)) << listed;
		size_t record = status.out.find(entry.name + "\n  last fetch");
		ASSERT_NE(record, std::string::npos) << status.out;
		// Looks for the headlines line from this service's record onward, so that an earlier
		// record's is not taken. Where an error is expected, it has to be the very next line.
		EXPECT_THAT(status.out.substr(status.out.find("  headlines ", record)),
			StartsWith(entry.status));
	}

	// A port with nothing listening on it, so the connection to the proxy is refused at once.
	uint16_t proxyPort = UnusedPort();
	// The change is made after the settings were built and before the fetcher starts. This second
	// cycle covers the same services, and its results take the place of the first cycle's in what
	// the commands show.
	FetchCycle([&](NewsvaneSettings& settings) {
		settings.UseProxy = true;
		settings.ProxyServer = "127.0.0.1";
		settings.ProxyPort = std::to_string(proxyPort);
	});
	status = Newsvane({"--status"});
	EXPECT_EQ(status.exit, 0) << status.err;
	list = Newsvane({"--list"});
	const std::string refused =
		"proxy 127.0.0.1:" + std::to_string(proxyPort) + " refused the connection";
	for (const char* path : {"/rss", "/empty", "/page"}) {
		EXPECT_THAT(status.out, HasSubstr("  error        no connection for " + server.Url(path)
										  + ": " + refused + "\n"));
		EXPECT_THAT(list.out, HasSubstr(server.Url(path) + "  failed: no connection for "
										+ server.Url(path) + ": " + refused + " ("));
	}
	// The news server is up and would have answered, so no message may put the blame on it.
	EXPECT_THAT(status.out, Not(HasSubstr("by the server")));
	// Kept for the ticker's window too.
	EXPECT_THAT(ReadFile(fServices + "/fetch-status.txt"), HasSubstr(refused));
}

// Whatever a command prints that came from outside (a server's answer, a
// feed's title, an info file, the status file) reached the terminal as it
// came: a Location or an error text could retitle the window or clear the
// screen, a bidirectional override could show a name as another. Each line
// printed must show such characters written out, and show them all.
TEST_F(CommandLineTest, OutsideTextReachesTheTerminalEscaped)
{
	const std::string kTitle = "\x1b]0;owned\x07";
	const std::string kClear = "\x1b[2J";
	// The literal is split so that the "2" stays a character of its own and does not run into the
	// hexadecimal escape before it.
	const std::string kCsi = "\xc2\x9b"
							 "2J";
	const std::string kOverride = "\xe2\x80\xae";
	TestHttpServer server;
	// The target is not served, so the redirect ends in a 404 whose message has to name the
	// address it led to.
	server.Serve("/moved", TestReply::Redirect("/gone" + kTitle + kOverride));
	server.Serve("/length",
		TestReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: " + kClear + "\r\n\r\n<rss/>"));
	// The hostile text stands in the reason phrase here, where a message that quoted the server's
	// status line would pass it on.
	server.Serve("/reason",
		TestReply::Raw("HTTP/1.1 404 " + kTitle + "Not" + kCsi + "\r\nContent-Length: 0\r\n\r\n"));
	server.Serve("/titled", TestReply::Page(Rss(kTitle + "News" + kCsi)));
	server.Serve("/turned", TestReply::Page(Rss("gro.swen" + kOverride + "News")));
	server.Serve("/page", TestReply::Page("<html><link rel=alternate type=application/rss+xml "
										  "href=\"/feed"
										  + kClear + "\"></html>"));

	// A service whose info file holds a hostile address, and a status file
	// (as the fetch cycle writes it) with hostile texts for it.
	WriteFile(fServices + "/planted.service",
		"Planted\nhttp://planted.example/" + kTitle + kOverride + "\nrss.pl\n");
	FetchStatus status;
	ServiceFetchStatus* planted = status.Add("Planted");
	// Differs from the address in the info file. The list is still expected to show both on one
	// line, the address from the info file and the error from this record, so the two are matched
	// by the service's name.
	planted->address = "http://planted.example/";
	planted->fetched = 1700000000;
	planted->httpStatus = 502;
	// The part up to the first colon and blank names where the message came from. The commands
	// leave it out, so the text shown begins with the escaped title sequence.
	planted->error = "HtmlFetcher::SaveURL: " + kTitle + "bad gateway " + kCsi + kOverride;
	status.converted = 1700000000;
	status.converterError = "its converter wrote " + kClear;
	std::string error;
	// Goes to the services directory, where the commands look for the last cycle's results.
	ASSERT_TRUE(status.Write(fServices, &error)) << error;

	// The cases run in order against one directory. The first import adds "Fine", so the line that
	// says so has to be looked for there; "Turned" is refused in both runs and its line can be
	// checked in the second.
	const struct {
		std::vector<std::string> arguments;
		std::string shown;
	} cases[] = {
		// A link resolved against the page's address has what a URL cannot
		// hold escaped.
		{{"--add", server.Url("/moved")}, "could not fetch " + server.Url("/moved")
											  + ": http status 404 from "
											  + server.Url("/gone%1B]0;owned%07%E2%80%AE")},
		{{"--add", server.Url("/length")}, "Content-Length \"\\x1b[2J\""},
		{{"--add", server.Url("/reason")}, "http status 404 from " + server.Url("/reason")},
		// XML holds no C0 control: the parser leaves them out of the title,
		// and the C1 control that it holds is written out.
		{{"--add", server.Url("/titled")},
			"cannot add \"]0;ownedNews\\u009b2J\": service name contains a control "
			"character: ]0;ownedNews\\u009b2J; give it a NAME"},
		{{"--add", server.Url("/turned")},
			"cannot add \"gro.swen\\u202eNews\": service name contains a bidirectional control "
			"character: gro.swen\\u202eNews; give it a NAME"},
		{{"--add", server.Url("/page")},
			server.Url("/page") + " is a page; the feed it names is " + server.Url("/feed%1B[2J")},
		{{"--add", server.Url("/titled"), "Csi" + kCsi},
			"cannot add \"Csi\\u009b2J\": service name contains a control character: "
			"Csi\\u009b2J"},
		{{"--add", server.Url("/titled"), "Turned" + kOverride},
			"cannot add \"Turned\\u202e\": service name contains a bidirectional control "
			"character: Turned\\u202e"},
		{{"--add", "http://news.example/" + kOverride}, "\\u202e"},
		{{"--list"}, "Planted  http://planted.example/\\x1b]0;owned\\x07\\u202e  failed: "
					 "\\x1b]0;owned\\x07bad gateway \\u009b2J\\u202e ("},
		{{"--status"}, "  error        \\x1b]0;owned\\x07bad gateway \\u009b2J\\u202e\n"},
		{{"--status"}, ") failed: its converter wrote \\x1b[2J\n"},
		{{"--remove", kTitle}, "there is no service named \"\\x1b]0;owned\\x07\" in "},
		{{"--frobnicate" + kClear}, "unknown option \"--frobnicate\\x1b[2J\""},
		{{"--import-opml", fRoot.File("turned.opml")},
			"added \"Fine\" (http://fine.example/\\u202e)\n"},
		{{"--import-opml", fRoot.File("turned.opml")},
			"skipped \"Turned\\u202e\": service name contains a bidirectional control character: "
			"Turned\\u202e\n"},
	};
	WriteFile(fRoot.File("turned.opml"),
		"<?xml version=\"1.0\"?><opml version=\"2.0\"><body>"
		"<outline text=\"Turned&#x202E;\" xmlUrl=\"http://turned.example/\"/>"
		"<outline text=\"Fine\" xmlUrl=\"http://fine.example/&#x202E;\"/></body></opml>");
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.shown);
		Ran run = Newsvane(entry.arguments);
		// Some of the texts go to standard output and some to standard error; joining the two
		// spares each case from saying which.
		std::string printed = run.out + run.err;
		EXPECT_THAT(printed, HasSubstr(entry.shown));
		size_t start = 0;
		for (size_t end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1) {
			std::string line = printed.substr(start, end - start);
			// Printable rewrites what a terminal might act on, so a line it leaves unchanged has
			// nothing of the kind in it. The escapes already written out, such as \x1b, have to
			// pass through it as they are.
			EXPECT_EQ(Printable(line), line);
		}
	}
	// Of all the commands above, the import of "Fine" is the one that added a service.
	EXPECT_EQ(ServiceFiles(), (std::set<std::string>{"planted.service", "Fine.service"}));
}

// A directory of more info files than the ticker reads: the commands say so
// (the scan's own message is silenced with its trace), and nothing more is
// added that the ticker would not read.
TEST_F(CommandLineTest, ADirectoryPastTheLimitIsSaidAndTakesNoMore)
{
	// Two files over the limit: 10002 are written, 10000 are read, and the message below has to
	// give the difference as 2.
	for (int32 i = 0; i < kMaxServices + 2; i++) {
		WriteFile(fServices + "/s" + std::to_string(i) + ".service",
			"S" + std::to_string(i) + "\nhttp://s.example/" + std::to_string(i) + "\nrss.pl\n");
	}
	const std::string said = "newsvane: " + fServices
							 + " holds more than 10000 services, the most the ticker reads; 2 are "
							   "left out\n";
	Ran list = Newsvane({"--list"});
	EXPECT_EQ(list.exit, 0);
	EXPECT_EQ(list.err, said);
	// The output ends with a line break at size() - 1. Searching back from size() - 2 passes over
	// it and finds the break before the last line, so the text behind that one is the summary
	// alone.
	size_t lastLine = list.out.rfind('\n', list.out.size() - 2);
	ASSERT_NE(lastLine, std::string::npos);
	EXPECT_EQ(list.out.substr(lastLine + 1), "10000 services in " + fServices + "\n");

	TestHttpServer server;
	server.Serve("/rss", TestReply::Page(Rss("One Too Many")));
	Ran add = Newsvane({"--add", server.Url("/rss")});
	EXPECT_EQ(add.exit, 1);
	// The notice about the directory comes first, then the refusal, and nothing else may be on
	// standard error.
	EXPECT_EQ(add.err, said + "newsvane: cannot add " + server.Url("/rss") + ": " + fServices
						   + " holds 10000 services already, the most the ticker reads; nothing "
							 "added\n");
	// The limit is checked before the address is fetched.
	EXPECT_EQ(server.RequestCount(), 0u);
	EXPECT_FALSE(FileExists(fServices + "/One Too Many.service"));
}

// The login entry is written and removed by the program file itself, and its
// lines reach the user although the parts' trace lines are silenced.
TEST_F(CommandLineTest, AutostartAddsAndRemovesTheLoginEntry)
{
	// The autostart directory lies under the XDG_CONFIG_HOME of the run, so the real login entries
	// of whoever runs the tests are left alone.
	std::string entry = fRoot.File("home/config/autostart/newsvane.desktop");
	Ran on = Newsvane({"--autostart", "on"});
	EXPECT_EQ(on.exit, 0) << on.err;
	EXPECT_NE(on.out, "");
	ASSERT_TRUE(FileExists(entry));
	// The entry starts the very copy that wrote it, by its full path.
	EXPECT_THAT(ReadFile(entry), HasSubstr("Exec=" + fApp + "/newsvane\n"));

	Ran off = Newsvane({"--autostart", "off"});
	EXPECT_EQ(off.exit, 0) << off.err;
	EXPECT_FALSE(FileExists(entry));

	Ran wrong = Newsvane({"--autostart", "maybe"});
	// An argument that is neither "on" nor "off" counts as a usage error, with 2 like an unknown
	// option.
	EXPECT_EQ(wrong.exit, 2);
	EXPECT_NE(wrong.err, "");
}

TEST_F(CommandLineTest, RemovesAService)
{
	TestHttpServer server;
	server.Serve("/rss", TestReply::Page(Rss("World News")));
	ASSERT_EQ(Newsvane({"--add", server.Url("/rss")}).exit, 0);
	// The service's last download, called after the service; removing the service has to take it
	// along.
	WriteFile(fServices + "/World News-down.html", "the last download");
	// A copy the scan passed over (same name) would bring it back.
	WriteFile(fServices + "/copy.service", "World News\nhttp://copy.example/\nrss.pl\n");

	Ran removed = Newsvane({"--remove", "World News"});
	EXPECT_EQ(removed.exit, 0) << removed.err;
	EXPECT_THAT(removed.out, StartsWith("Removed \"World News\" ("));
	EXPECT_THAT(removed.out, HasSubstr("A running ticker drops it at its next start.\n"));
	// Both info files are gone, the one "--add" wrote and copy.service, since the removal goes by
	// the name inside the file and not by the file's own.
	EXPECT_TRUE(ServiceFiles().empty());
	EXPECT_FALSE(FileExists(fServices + "/World News-down.html"));

	Ran again = Newsvane({"--remove", "World News"});
	EXPECT_EQ(again.exit, 1);
	EXPECT_EQ(again.err,
		"newsvane: there is no service named \"World News\" in " + fServices + "\n");
	EXPECT_THAT(Newsvane({"--list"}).out, HasSubstr("0 services in "));
}

// The settings file is the user's, the services each copy's own: a copy
// started with the settings another copy saved lists and removes its own
// services, not the other's.
TEST_F(CommandLineTest, ACopyWithAnotherCopysSettingsWorksOnItsOwnServices)
{
	// Both copies have a "World" in a world.service, with different addresses, so a command
	// working in the wrong directory would show the other address or delete the other file. "Tech"
	// exists beside the first copy alone.
	std::string install = fRoot.File("install");
	InstallCopy(install);
	WriteFile(fServices + "/world.service", "World\nhttp://build.example/\nrss.pl\n");
	WriteFile(fServices + "/tech.service", "Tech\nhttp://tech.example/\nrss.pl\n");
	WriteFile(install + "/Services/world.service", "World\nhttp://install.example/\nrss.pl\n");
	{
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		NewsvaneSettings settings(BPath(fApp.c_str()), "2026-01-01");
		bool written = WriteSettingsFile(BPath(SettingsPath().c_str()), &settings);
		testing::internal::GetCapturedStdout();
		testing::internal::GetCapturedStderr();
		// The checks wait until both captures have ended, because a failing ASSERT leaves the test
		// at once and would leave the streams captured. Two services prove that the saved settings
		// came from the first copy.
		ASSERT_EQ(settings.Services.CountItems(), 2);
		ASSERT_TRUE(written);
	}

	Ran list = Newsvane({"--list"}, install);
	EXPECT_EQ(list.exit, 0) << list.err;
	EXPECT_EQ(list.out,
		"World  http://install.example/  not fetched yet\n1 service in " + install + "/Services\n");
	Ran removed = Newsvane({"--remove", "World"}, install);
	EXPECT_EQ(removed.exit, 0) << removed.err;
	EXPECT_EQ(removed.out, "Removed \"World\" (" + install
							   + "/Services/world.service).\nA running ticker drops it at its "
								 "next start.\n");
	EXPECT_FALSE(FileExists(install + "/Services/world.service"));
	EXPECT_TRUE(FileExists(fServices + "/world.service"));
	// The settings file was saved with "Tech" among its services, but this copy has no such
	// service, so the removal fails and the other copy's file stays.
	EXPECT_EQ(Newsvane({"--remove", "Tech"}, install).exit, 1);
	EXPECT_TRUE(FileExists(fServices + "/tech.service"));
}

// Needs no program or directory, as it calls the function directly. An origin is cut when it is a
// name with "::", with or without an argument in parentheses, directly followed by a colon and a
// blank. Without that colon the message stays whole, and so does "no::thing here: x", where a
// blank comes before the colon.
TEST(CommandLine, MessagesWithoutTheirOrigin)
{
	const struct {
		std::string message;
		std::string shown;
	} cases[] = {
		{"HtmlFetcher::SaveURL: http status 404 from http://a/", "http status 404 from http://a/"},
		{"NewsvaneApp::MessageReceived(SELECT): could not", "could not"},
		{"HtmlFetcher::SaveURL could not handle redirect",
			"HtmlFetcher::SaveURL could not handle redirect"},
		{"its converter ended with status 3", "its converter ended with status 3"},
		{"no::thing here: x", "no::thing here: x"},
	};
	for (const auto& entry : cases)
		EXPECT_EQ(WithoutOrigin(entry.message), entry.shown);
}

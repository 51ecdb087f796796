// The shipped feed converter Services/rss.pl, run by the real perl on real
// download files: each captured feed of tests/data/feeds is wrapped in an HTTP
// response the way the fetcher stores it, and the headline lines that come out
// are checked against the format the ticker parses and against the manifest of
// the feeds. A table of small documents covers the broken-but-common cases.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TempDir.h"

extern char** environ;

namespace {

const std::string kConverter = std::string(NEWSVANE_SOURCE_DIR) + "/Services/rss.pl";
const std::string kFeeds = std::string(NEWSVANE_TEST_DATA) + "/feeds";
// Far more than any run needs; reaching it means the converter hangs.
const int kWatchdogMs = 120000;

struct ConverterRun {
	int exitStatus = -1;
	bool hung = false;
	std::string out;
	std::string err;
};

std::string Today()
{
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char text[16];
	strftime(text, sizeof text, "%Y-%m-%d", &local);
	return text;
}

// Waits for the child, killing it once the watchdog runs out.
int WaitWithWatchdog(pid_t pid, bool* hung)
{
	int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
	if (pidfd >= 0) {
		struct pollfd entry = {pidfd, POLLIN, 0};
		if (poll(&entry, 1, kWatchdogMs) == 0) {
			*hung = true;
			kill(pid, SIGKILL);
		}
		close(pidfd);
	}
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs "perl rss.pl < download > out" the way the converter script does.
ConverterRun RunConverter(const TempDir& dir, const std::string& download)
{
	const std::string in = dir.File("Feed-down.html");
	const std::string out = dir.File("headlines.txt");
	const std::string err = dir.File("stderr.txt");
	WriteFile(in, download);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	const char* argv[] = {"perl", kConverter.c_str(), nullptr};
	pid_t pid = -1;
	ConverterRun run;
	int result = posix_spawnp(&pid, "perl", &actions, nullptr, const_cast<char**>(argv), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (result != 0) {
		run.err = "perl could not be started";
		return run;
	}
	run.exitStatus = WaitWithWatchdog(pid, &run.hung);
	run.out = ReadFile(out);
	run.err = ReadFile(err);
	return run;
}

// A download file as the fetcher stores it: status line, headers, body.
std::string Response(const std::string& body, const std::string& contentType = "text/xml",
	bool chunked = false, const std::string& extraHeaders = "")
{
	std::string response =
		"HTTP/1.1 200 OK\r\nServer: test\r\nContent-Type: " + contentType + "\r\n" + extraHeaders;
	if (!chunked)
		return response + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
	response += "Transfer-Encoding: chunked\r\n\r\n";
	// Small uneven chunk sizes, so chunks end inside tags, texts and multi-byte
	// characters.
	size_t size = 1;
	for (size_t at = 0; at < body.size(); at += size, size = size * 7 % 97 + 1) {
		std::string piece = body.substr(at, size);
		char length[32];
		snprintf(length, sizeof length, "%zx", piece.size());
		response += std::string(length) + (at == 0 ? ";name=value" : "") + "\r\n" + piece + "\r\n";
	}
	return response + "0\r\nX-Trailer: yes\r\n\r\n";
}

// Strict UTF-8: no stray continuation byte, no overlong form, no surrogate.
bool IsValidUtf8(const std::string& text)
{
	size_t i = 0;
	while (i < text.size()) {
		unsigned char c = text[i];
		size_t extra = 0;
		unsigned int low = 0x80, high = 0xBF;
		if (c < 0x80)
			extra = 0;
		else if (c >= 0xC2 && c <= 0xDF)
			extra = 1;
		else if (c >= 0xE0 && c <= 0xEF) {
			extra = 2;
			low = c == 0xE0 ? 0xA0 : 0x80;
			high = c == 0xED ? 0x9F : 0xBF;
		} else if (c >= 0xF0 && c <= 0xF4) {
			extra = 3;
			low = c == 0xF0 ? 0x90 : 0x80;
			high = c == 0xF4 ? 0x8F : 0xBF;
		} else
			return false;
		if (i + extra >= text.size() + (extra == 0 ? 1 : 0))
			return false;
		for (size_t k = 1; k <= extra; k++) {
			unsigned char next = text[i + k];
			if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
				return false;
		}
		i += extra + 1;
	}
	return true;
}

bool IsDate(const std::string& text)
{
	if (text.size() != 10 || text[4] != '-' || text[7] != '-')
		return false;
	for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
		if (text[i] < '0' || text[i] > '9')
			return false;
	}
	return true;
}

// Cuts the output into lines of four fields, failing on the first line that
// the ticker would misread: every line ends in CR LF, has exactly four
// non-empty fields between single "~", a date of the form 2001-03-10, is valid
// UTF-8, and holds no other CR or LF.
testing::AssertionResult SplitLines(const std::string& out,
	std::vector<std::vector<std::string>>* lines)
{
	size_t at = 0;
	while (at < out.size()) {
		size_t end = out.find("\r\n", at);
		if (end == std::string::npos)
			return testing::AssertionFailure() << "line not ended by CR LF: " << out.substr(at);
		std::string line = out.substr(at, end - at);
		at = end + 2;
		if (line.find_first_of("\r\n") != std::string::npos)
			return testing::AssertionFailure() << "stray CR or LF in: " << line;
		if (!IsValidUtf8(line))
			return testing::AssertionFailure() << "not UTF-8: " << line;
		std::vector<std::string> fields;
		std::stringstream stream(line);
		for (std::string field; std::getline(stream, field, '~');)
			fields.push_back(field);
		if (!line.empty() && line.back() == '~')
			fields.push_back("");
		if (fields.size() != 4)
			return testing::AssertionFailure() << fields.size() << " fields in: " << line;
		for (const std::string& field : fields) {
			if (field.empty())
				return testing::AssertionFailure() << "empty field in: " << line;
		}
		if (!IsDate(fields[1]))
			return testing::AssertionFailure() << "bad date in: " << line;
		lines->push_back(fields);
	}
	return testing::AssertionSuccess();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
	for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
		text.replace(at, from.size(), to);
	return text;
}

struct ManifestEntry {
	std::string file;
	std::string encoding;
	int items = 0;
	std::string title;
	std::string link;
	std::string date;
};

std::vector<ManifestEntry> ReadManifest()
{
	std::vector<ManifestEntry> entries;
	std::stringstream stream(ReadFile(kFeeds + "/MANIFEST.tsv"));
	std::string line;
	std::getline(stream, line);
	EXPECT_EQ(line, "file\torigin\tformat\tencoding\titems\ttitle\tlink\tdate");
	while (std::getline(stream, line)) {
		std::vector<std::string> columns;
		size_t at = 0;
		for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
			columns.push_back(line.substr(at, tab - at));
		columns.push_back(line.substr(at));
		if (columns.size() != 8)
			continue;
		entries.push_back(
			{columns[0], columns[3], std::stoi(columns[4]), columns[5], columns[6], columns[7]});
	}
	return entries;
}

// How a feed is served: the charset a header names (matching the feed, a stale
// server default, or none) and whether the body is chunked, varied over the
// feeds so each way meets many encodings.
std::string ContentTypeFor(const ManifestEntry& entry, size_t index)
{
	switch (index % 4) {
		case 1:
			return "application/rss+xml; charset="
				   + entry.encoding.substr(0, entry.encoding.find(' '));
		case 2:
			return "text/xml; charset=ISO-8859-1";
		case 3:
			return "text/xml;charset=\"utf-8\"";
		default:
			return "application/xml";
	}
}

TEST(Converter, CapturedFeedsGiveWellFormedLinesAndTheirFirstItem)
{
	std::vector<ManifestEntry> manifest = ReadManifest();
	ASSERT_GE(manifest.size(), 30u);
	TempDir dir;
	for (size_t i = 0; i < manifest.size(); i++) {
		const ManifestEntry& entry = manifest[i];
		SCOPED_TRACE(entry.file);
		std::string before = Today();
		ConverterRun run = RunConverter(dir,
			Response(ReadFile(kFeeds + "/" + entry.file), ContentTypeFor(entry, i), i % 2 == 1));
		std::string after = Today();
		ASSERT_FALSE(run.hung);
		EXPECT_EQ(run.exitStatus, 0);
		EXPECT_EQ(run.err, "");
		std::vector<std::vector<std::string>> lines;
		ASSERT_TRUE(SplitLines(run.out, &lines));
		ASSERT_FALSE(lines.empty());
		EXPECT_LE(lines.size(), static_cast<size_t>(entry.items));
		if (entry.title.empty())
			continue;
		// Every item of these feeds has a title and a link.
		EXPECT_EQ(lines.size(), static_cast<size_t>(entry.items));
		const std::vector<std::string>& first = lines[0];
		EXPECT_EQ(first[2], entry.title);
		std::string link = Replaced(entry.link, "~", "%7E");
		if (link[0] == '/') {
			// A relative link comes out resolved against the feed's address.
			size_t path = first[3].find('/', first[3].find("://") + 3);
			EXPECT_EQ(first[3].substr(0, 4), "http");
			EXPECT_EQ(first[3].substr(path == std::string::npos ? 0 : path), link);
		} else {
			EXPECT_EQ(first[3], link);
		}
		if (entry.date.empty())
			EXPECT_TRUE(first[1] == before || first[1] == after) << first[1];
		else
			EXPECT_EQ(first[1], entry.date);
	}
}

struct Case {
	const char* name;
	std::string download;
	// The expected output; "TODAY" stands for the local date of the run.
	std::string expected;
};

std::string Rss(const std::string& items,
	const std::string& channel = "<title>Feed</title>"
								 "<link>https://example.org/news/</link>")
{
	return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>" + channel
		   + items + "</channel></rss>\n";
}

std::string Item(const std::string& title, const std::string& link,
	const std::string& date = "<pubDate>Sun, 19 Aug 2018 07:08:00 +0100</pubDate>")
{
	return "<item><title>" + title + "</title><link>" + link + "</link>" + date + "</item>";
}

std::string Latin1Rss(const std::string& declared)
{
	return "<?xml version=\"1.0\" encoding=\"" + declared
		   + "\"?><rss><channel><title>Caf\xE9"
			 "</title><item><title>Gr\xFC\xDF \x93quoted\x94</title><link>http://a.example/x</link>"
			 "<pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate></item></channel></rss>";
}

// Little-endian UTF-16 with its byte-order mark.
std::string Utf16Le(const std::u16string& text)
{
	std::string bytes = "\xFF\xFE";
	for (char16_t unit : text) {
		bytes += static_cast<char>(unit & 0xFF);
		bytes += static_cast<char>(unit >> 8);
	}
	return bytes;
}

const std::vector<Case>& Cases()
{
	static const std::vector<Case> cases = {
		{"plain item", Response(Rss(Item("Hello world", "https://example.org/a"))),
			"Feed~2018-08-19~Hello world~https://example.org/a\r\n"},
		{"chunked body",
			Response(Rss(Item("Gr\xC3\xBC\xC3\x9F Gott", "https://example.org/a")), "text/xml",
				true),
			"Feed~2018-08-19~Gr\xC3\xBC\xC3\x9F Gott~https://example.org/a\r\n"},
		{"bare ampersand",
			Response(Rss(Item("Fish & Chips &amp; AT&T", "https://example.org/?a=1&b=2"))),
			"Feed~2018-08-19~Fish & Chips & AT&T~https://example.org/?a=1&b=2\r\n"},
		{"byte-order mark", Response("\xEF\xBB\xBF" + Rss(Item("BOM", "https://example.org/b"))),
			"Feed~2018-08-19~BOM~https://example.org/b\r\n"},
		{"blank line before the declaration",
			Response("\r\n\n  " + Latin1Rss("ISO-8859-1"), "text/xml"),
			"Caf\xC3\xA9~2024-01-01~Gr\xC3\xBC\xC3\x9F "
			"\xE2\x80\x9Cquoted\xE2\x80\x9D~http://a.example/x\r\n"},
		{"tilde in every field",
			Response(Rss(Item("Up ~ down~", "https://example.org/~user/a~b"),
				"<title>The~Feed</title>")),
			"The-Feed~2018-08-19~Up - down-~https://example.org/%7Euser/a%7Eb\r\n"},
		{"relative links",
			Response(Rss(Item("Up", "../a/b.html") + Item("Root", "/c?d=e") + Item("Query", "?p=2")
						 + Item("Host", "//cdn.example.net/x"))),
			"Feed~2018-08-19~Up~https://example.org/a/b.html\r\n"
			"Feed~2018-08-19~Root~https://example.org/c?d=e\r\n"
			"Feed~2018-08-19~Query~https://example.org/news/?p=2\r\n"
			"Feed~2018-08-19~Host~https://cdn.example.net/x\r\n"},
		{"missing date", Response(Rss(Item("Undated", "https://example.org/u", ""))),
			"Feed~TODAY~Undated~https://example.org/u\r\n"},
		{"items without link or title are skipped",
			Response(Rss("<item><title>No link</title></item>" + Item("", "https://example.org/n")
						 + Item(" <b> </b> ", "https://example.org/m")
						 + Item("Kept", "https://example.org/k"))),
			"Feed~2018-08-19~Kept~https://example.org/k\r\n"},
		{"entities, CDATA, tags and white space",
			Response(
				Rss(Item("<![CDATA[<b>Bold</b> &amp; <i>new</i>]]>\r\n\t caf&eacute; &#233;&#xE9;"
						 " &amp;lt;tag&amp;gt; &#150;&nbsp;x",
					"\n  https://example.org/e  \n"))),
			"Feed~2018-08-19~Bold & new caf\xC3\xA9 \xC3\xA9\xC3\xA9 <tag> \xE2\x80\x93\xC2\xA0x~"
			"https://example.org/e\r\n"},
		{"stray control bytes",
			Response(Rss(Item("Bell\x07 and\x01 escape\x1B", "https://example.org/c\x02"))),
			"Feed~2018-08-19~Bell and escape~https://example.org/c\r\n"},
		{"dates as written in their own offset",
			Response(Rss(
				Item("Named zone", "https://e.org/1",
					"<pubDate>Sun, 19 Aug 2018 23:30:00 PDT</pubDate>")
				+ Item("No weekday", "https://e.org/2", "<pubDate>5 Jan 2019 01:00 +1300</pubDate>")
				+ Item("ISO", "https://e.org/3", "<dc:date>2017-01-23T23:59:59-05:00</dc:date>")
				+ Item("Two digits", "https://e.org/4",
					"<pubDate>Tue, 03 Jun 08 09:39:21 GMT</pubDate>")
				+ Item("Unreadable", "https://e.org/5", "<pubDate>soon</pubDate>"))),
			"Feed~2018-08-19~Named zone~https://e.org/1\r\n"
			"Feed~2019-01-05~No weekday~https://e.org/2\r\n"
			"Feed~2017-01-23~ISO~https://e.org/3\r\n"
			"Feed~2008-06-03~Two digits~https://e.org/4\r\n"
			"Feed~TODAY~Unreadable~https://e.org/5\r\n"},
		{"atom alternate link, then the first",
			Response(
				"<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">"
				"<title type=\"html\">A &amp;lt;Feed&amp;gt;</title>"
				"<link rel=\"self\" href=\"https://a.example/feed.xml\"/>"
				"<link rel=\"alternate\" href=\"https://a.example/blog/\"/>"
				"<entry><title>One</title><link rel=\"self\" href=\"https://a.example/self/1\"/>"
				"<link rel=\"alternate\" type=\"text/html\" href=\"https://a.example/1\"/>"
				"<updated>2020-02-29T23:00:00Z</updated><published>2020-02-28T10:00:00+14:00</"
				"published></entry>"
				"<entry><title>Two</title><link rel=\"enclosure\" href=\"2.mp3\"/>"
				"<updated>2020-03-01T00:00:00Z</updated></entry></feed>"),
			"A <Feed>~2020-02-28~One~https://a.example/1\r\n"
			"A <Feed>~2020-03-01~Two~https://a.example/blog/2.mp3\r\n"},
		{"feed without a title is named by its host",
			Response(Rss(Item("Nameless", "https://other.example/n"),
				"<link>https://www.example.com/</link>")),
			"www.example.com~2018-08-19~Nameless~https://other.example/n\r\n"},
		{"header charset without a declaration",
			Response("<rss><channel><title>\xCD\xEE\xE2\xEE\xF1\xF2\xE8</"
					 "title><item><title>\xD6\xE8\xF2\xE0"
					 "\xF2\xE0</title><link>http://r.example/</link><pubDate>Wed, 21 Mar 2018 "
					 "10:27:32 +0300"
					 "</pubDate></item></channel></rss>",
				"application/rss+xml; charset=windows-1251"),
			"\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8~2018-03-21~"
			"\xD0\xA6\xD0\xB8\xD1\x82"
			"\xD0\xB0\xD1\x82\xD0\xB0~http://r.example/\r\n"},
		{"declaration over a legacy header charset",
			Response(
				"<?xml version='1.0' encoding='windows-1251'?><rss><channel><title>\xCD\xEE\xE2"
				"\xEE\xF1\xF2\xE8</title><item><title>\xD6\xE8\xF2\xE0\xF2\xE0</title><link>"
				"http://r.example/</link><pubDate>Wed, 21 Mar 2018 10:27:32 +0300</pubDate></item>"
				"</channel></rss>",
				"text/xml; charset=ISO-8859-1"),
			"\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8~2018-03-21~"
			"\xD0\xA6\xD0\xB8\xD1\x82"
			"\xD0\xB0\xD1\x82\xD0\xB0~http://r.example/\r\n"},
		{"declaration over a stale UTF-8 header",
			Response(Latin1Rss("ISO-8859-1"), "text/xml; charset=UTF-8"),
			"Caf\xC3\xA9~2024-01-01~Gr\xC3\xBC\xC3\x9F "
			"\xE2\x80\x9Cquoted\xE2\x80\x9D~http://a.example/x\r\n"},
		{"valid UTF-8 over a stale ISO-8859-1 label",
			Response("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
						 + Rss(Item("\xE2\x80\x9CQuoted\xE2\x80\x9D \xC3\xA9t\xC3\xA9",
							 "https://example.org/q")),
				"text/xml; charset=ISO-8859-1"),
			"Feed~2018-08-19~\xE2\x80\x9CQuoted\xE2\x80\x9D "
			"\xC3\xA9t\xC3\xA9~https://example.org/q\r\n"},
		{"UTF-16 with a byte-order mark",
			Response(
				Utf16Le(u"<rss><item><title>\u20AC</title><link>http://u.e/</link></item></rss>")),
			"u.e~TODAY~\xE2\x82\xAC~http://u.e/\r\n"},
		{"RSS 1.0 items beside the channel",
			Response(
				"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
				"xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
				"<channel "
				"rdf:about=\"http://s.example/\"><title>S</title><link>http://s.example/</link>"
				"<items><rdf:Seq><rdf:li "
				"rdf:resource=\"http://s.example/1\"/></rdf:Seq></items></channel>"
				"<item rdf:about=\"http://s.example/1\"><title>First</title>"
				"<dc:date>2009-01-23T13:06:00+00:00</dc:date></item></rdf:RDF>"),
			"S~2009-01-23~First~http://s.example/1\r\n"},
		{"compressed body",
			Response(ReadFile(std::string(NEWSVANE_TEST_DATA) + "/converter/gzip-feed.xml.gz"),
				"application/rss+xml", true, "Content-Encoding: gzip\r\n"),
			"Packed~2024-03-01~Compressed anyway~https://z.example/1\r\n"},
		{"interim response before the final one",
			"HTTP/1.1 100 Continue\r\n\r\n"
				+ Response(Rss(Item("After 100", "https://example.org/h")), "text/xml", true),
			"Feed~2018-08-19~After 100~https://example.org/h\r\n"},
		{"not a feed", Response("<html><body><p>Moved</p></body></html>", "text/html"), ""},
		{"empty download", "", ""},
	};
	return cases;
}

TEST(Converter, FocusedCases)
{
	TempDir dir;
	for (const Case& c : Cases()) {
		SCOPED_TRACE(c.name);
		std::string before = Today();
		ConverterRun run = RunConverter(dir, c.download);
		std::string after = Today();
		ASSERT_FALSE(run.hung);
		EXPECT_EQ(run.exitStatus, 0);
		EXPECT_EQ(run.err, "");
		std::vector<std::vector<std::string>> lines;
		EXPECT_TRUE(SplitLines(run.out, &lines));
		std::string expected = Replaced(c.expected, "TODAY", before);
		if (run.out != expected && before != after)
			expected = Replaced(c.expected, "TODAY", after);
		EXPECT_EQ(run.out, expected);
	}
}

// Documents built to make a careless parser backtrack for ever, nest without
// end or take all memory. Each must end (the watchdog catches a hang) and
// still yield only well-formed lines.
TEST(Converter, HostileDocumentsEnd)
{
	auto repeat = [](const std::string& piece, size_t count) {
		std::string text;
		text.reserve(piece.size() * count);
		for (size_t i = 0; i < count; i++)
			text += piece;
		return text;
	};
	const std::vector<std::string> bodies = {
		repeat("<", 1000000),
		repeat("<a b=\"", 50000) + repeat("<!x", 50000) + repeat("<a '", 50000)
			+ repeat("<!--", 50000),
		"<rss><channel>" + repeat("<item>", 50000),
		"<rss><channel><item><title>" + repeat("<b ", 100000) + repeat(" ", 100000)
			+ "x</title>"
			  "<link>http://h.example/"
			+ repeat("\t", 100000) + "</link><pubDate>" + repeat("1 ", 100000)
			+ "</pubDate></item>",
		"<!DOCTYPE x [<!ENTITY a \"&b;&b;&b;&b;&b;&b;\"><!ENTITY b \"&c;&c;&c;&c;&c;\">]>"
		"<rss><channel><item><title>&a;&a;&a;</title><link>http://h.example/</link></item>",
		repeat("&#x110000;&#xD800;&#0;&", 50000) + repeat("\x80\xFF", 100000),
	};
	TempDir dir;
	for (size_t i = 0; i < bodies.size(); i++) {
		SCOPED_TRACE(i);
		ConverterRun run = RunConverter(dir, Response(bodies[i], "text/xml", i % 2 == 1));
		ASSERT_FALSE(run.hung);
		EXPECT_EQ(run.exitStatus, 0);
		EXPECT_EQ(run.err, "");
		std::vector<std::vector<std::string>> lines;
		EXPECT_TRUE(SplitLines(run.out, &lines));
		EXPECT_LE(lines.size(), 1u);
	}
}

}  // namespace

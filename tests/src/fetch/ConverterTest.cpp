// The shipped feed converter, the one file the build writes from converter/
// into the build tree's Services/rss.pl, run by the real perl on real
// download files: each captured feed of tests/data/feeds is wrapped in an HTTP
// response the way the fetcher stores it, and the headline lines that come out
// are checked against the format the ticker parses and against the manifest of
// the feeds. A table of small documents covers the broken-but-common cases, a
// table of fixtures in tests/data/converter one class of real-world feed
// trouble each, and hostile documents must end with well-formed lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConverterRun.h"
#include "TempDir.h"
#include "TestHttpServer.h"

namespace {

using namespace converter;

// A run with the days before and after it: the converter dates an undated
// item today, and a run may cross midnight.
struct DatedRun {
	ConverterRun run;
	std::string before;
	std::string after;
};

// Takes the day first, then runs the converter, then takes the day again. The two dates bracket
// the run only in this order: a run that starts before midnight and ends after it leaves different
// dates in before and after, which ExpectedOnItsDay relies on.
DatedRun RunDated(const TempDir& dir, const std::string& download)
{
	DatedRun dated;
	dated.before = Today();
	dated.run = RunConverter(dir, download);
	dated.after = Today();
	return dated;
}

// The output expected, with TODAY as the day the run began, or as the day
// after where the run crossed midnight and its output is not of the first.
std::string ExpectedOnItsDay(const DatedRun& dated, const std::string& expected)
{
	// The first day is tried first. Where the output differs and the day has changed, the text
	// with the second day is returned instead, so a real mismatch is then reported against that
	// one. One day goes in for every TODAY, so an expectation with several undated items needs the
	// same day in all of them.
	std::string today = Replaced(expected, "TODAY", dated.before);
	if (dated.run.out != today && dated.before != dated.after)
		return Replaced(expected, "TODAY", dated.after);
	return today;
}

// One row of the manifest. An empty title means the first item is not compared and items is only
// an upper bound on the lines; with a title, items is the exact number. An empty date means the
// first item is undated and must come out with the day of the run.
struct ManifestEntry {
	std::string file;
	std::string encoding;
	int items = 0;
	std::string title;
	std::string link;
	std::string date;
};

// Reads the table by column position. The header line is therefore pinned word for word: a column
// added or moved in the file fails there. It is an EXPECT because a fatal ASSERT returns without a
// value and cannot stand in a function that returns one.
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
		// Splits at single tabs and keeps empty columns, since an empty title or date has a
		// meaning here: "a", tab, tab, "b" gives "a", "" and "b". The last column has no tab after
		// it and is added below the loop, so a row that ends in a tab gets an empty date.
		for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
			columns.push_back(line.substr(at, tab - at));
		columns.push_back(line.substr(at));
		// A row with another number of columns is passed over, such as a blank line, which splits
		// into one empty column. The test's lower bound on the number of entries keeps a badly
		// damaged manifest from passing this way.
		if (columns.size() != 8)
			continue;
		// The origin and format columns are not kept. A count that is not a number makes std::stoi
		// throw, which fails the test that reads the manifest.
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
	// The caller sends odd indexes chunked, so remainders 1 and 3 are chunked and 0 and 2 are
	// whole. Feed 5, for example, has remainder 1: chunked, with its own encoding named in the
	// header.
	switch (index % 4) {
		// The encoding column may carry more words after the name, so it is cut at the first
		// space. Without a space find gives npos and substr takes the whole column.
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
	// Without this bound an empty manifest would give a loop that checks nothing, and a passing
	// test.
	ASSERT_GE(manifest.size(), 30u);
	TempDir dir;
	for (size_t i = 0; i < manifest.size(); i++) {
		const ManifestEntry& entry = manifest[i];
		SCOPED_TRACE(entry.file);
		DatedRun dated = RunDated(dir,
			Response(ReadFile(kFeeds + "/" + entry.file), ContentTypeFor(entry, i), i % 2 == 1));
		const ConverterRun& run = dated.run;
		// A converter that hung has no output worth comparing, so this ends the whole test and not
		// just this feed. SCOPED_TRACE names the feed at which it stopped.
		ASSERT_FALSE(run.hung);
		EXPECT_EQ(run.exitStatus, 0);
		EXPECT_EQ(run.err, "");
		std::vector<std::vector<std::string>> lines;
		ASSERT_TRUE(SplitLines(run.out, &lines));
		ASSERT_FALSE(lines.empty());
		// Fewer lines than items are allowed here because the converter leaves out items that lack
		// a title or a link. That there is at least one line has just been asserted, which also
		// makes lines[0] below valid.
		EXPECT_LE(lines.size(), static_cast<size_t>(entry.items));
		if (entry.title.empty())
			continue;
		// Every item of these feeds has a title and a link.
		EXPECT_EQ(lines.size(), static_cast<size_t>(entry.items));
		const std::vector<std::string>& first = lines[0];
		EXPECT_EQ(first[2], entry.title);
		// The tilde separates the fields, so the converter writes it as %7E within a link, while
		// the manifest may hold the link as the feed has it: "/~user/a" is expected as
		// "/%7Euser/a". The title gets no such treatment and must stand in the manifest in its
		// output form.
		std::string link = Replaced(entry.link, "~", "%7E");
		if (link[0] == '/') {
			// A relative link comes out resolved against the feed's address.
			size_t path = first[3].find('/', first[3].find("://") + 3);
			// The manifest gives no host for a relative link, so just the scheme and the part from
			// the path on are compared. The search for the path starts behind "://", or it would
			// stop at the slashes of the scheme. A link without a path is compared whole, and so
			// fails.
			EXPECT_EQ(first[3].substr(0, 4), "http");
			EXPECT_EQ(first[3].substr(path == std::string::npos ? 0 : path), link);
		} else {
			EXPECT_EQ(first[3], link);
		}
		if (entry.date.empty())
			EXPECT_TRUE(first[1] == dated.before || first[1] == dated.after) << first[1];
		else
			EXPECT_EQ(first[1], entry.date);
	}
}

// One download and its exact output. The download is the complete stored response, status line and
// headers included, except where a case needs something else, such as an empty file. The name
// appears in the trace of a failure.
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

// Title and link go in unescaped, so that a case can pass broken markup, bare ampersands or
// control bytes. The date is a whole element and not just its text: an empty string gives an
// undated item, and a dc:date element can take the place of pubDate.
std::string Item(const std::string& title, const std::string& link,
	const std::string& date = "<pubDate>Sun, 19 Aug 2018 07:08:00 +0100</pubDate>")
{
	return "<item><title>" + title + "</title><link>" + link + "</link>" + date + "</item>";
}

// A document in single bytes, with the encoding it claims left to the caller. E9, FC and DF are
// letters in ISO-8859-1, but 93 and 94 are curly quotes only in windows-1252. The cases expect
// those quotes under the label ISO-8859-1, so they also check that this label is read as
// windows-1252.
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
		// The low byte goes first: U+20AC, the euro sign, becomes AC 20, and "<" becomes 3C 00.
		// ASCII text thus puts a zero byte after each character, so the result must be handled by
		// its length and never as a C string.
		bytes += static_cast<char>(unit & 0xFF);
		bytes += static_cast<char>(unit >> 8);
	}
	return bytes;
}

// Each expectation is the full output, with CR LF after each line. Cases that mix good and bad
// items, like the one with missing links and titles, thus also prove that the bad ones left no
// line behind. An empty expectation means the converter must succeed and write nothing.
const std::vector<Case>& Cases()
{
	// The dates show that no conversion to UTC takes place: 23:30 PDT on 19 August is already the
	// 20th in UTC but stays 2018-08-19, and 01:00 +1300 on 5 January is still the 4th in UTC but
	// stays 2019-01-05. In the first Atom entry the published date, 28 February, wins over the
	// updated one, the 29th. A tilde in a title becomes a hyphen, and one in a link becomes %7E.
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
		{"attributes without a value",
			Response(Rss("<item><title a= b=>Valueless</title><link x=>https://example.org/v</link>"
						 "</item>",
				"<title type=>Feed</title>")),
			"Feed~TODAY~Valueless~https://example.org/v\r\n"},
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
		DatedRun dated = RunDated(dir, c.download);
		const ConverterRun& run = dated.run;
		ASSERT_FALSE(run.hung);
		EXPECT_EQ(run.exitStatus, 0);
		EXPECT_EQ(run.err, "");
		std::vector<std::vector<std::string>> lines;
		// The split fields are not used further; the call checks the line format separately from
		// the comparison below, so a wrong expectation cannot approve a malformed line. It has to
		// accept empty output too, as the last two cases produce none.
		EXPECT_TRUE(SplitLines(run.out, &lines));
		EXPECT_EQ(run.out, ExpectedOnItsDay(dated, c.expected));
	}
}

// Documents built to make a careless parser backtrack for ever, nest without
// end or take all memory. Each must end (the watchdog catches a hang) and
// still yield only well-formed lines.
TEST(Converter, HostileDocumentsEnd)
{
	// Reserves the final size first, since some bodies are built from up to a million pieces.
	auto repeat = [](const std::string& piece, size_t count) {
		std::string text;
		text.reserve(piece.size() * count);
		for (size_t i = 0; i < count; i++)
			text += piece;
		return text;
	};
	// In order: bare openers; attribute values and comments that never end; items nested 50,000
	// deep; long runs of white space in a tag, a link and a date; entities that refer to other
	// entities, where three &a; lead to 3 * 6 * 5 = 90 references to &c;, which is not defined;
	// and references to no valid character, such as 110000, one past the end of Unicode, and the
	// surrogate D800, followed by bytes that are not UTF-8.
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
		// Bodies 1, 3 and 5 are sent chunked, so the chunk decoder meets such input as well.
		ConverterRun run = RunConverter(dir, Response(bodies[i], "text/xml", i % 2 == 1));
		ASSERT_FALSE(run.hung);
		EXPECT_EQ(run.exitStatus, 0);
		EXPECT_EQ(run.err, "");
		std::vector<std::vector<std::string>> lines;
		EXPECT_TRUE(SplitLines(run.out, &lines));
		// No body holds more than one item with both a title and a link. Whether that one survives
		// its damage is left open: this test is about ending, and about the form of what is
		// written.
		EXPECT_LE(lines.size(), 1u);
	}
}

// Downloads on which the converter once took time quadratic in their size
// (seconds at these sizes, hours at a few megabytes): the time itself is
// measured in bench/converter-bench.sh; here each must end with the lines it
// holds.
TEST(Converter, HostileDownloadsOfOnceQuadraticWorkEnd)
{
	// A complete item with an absolute link, placed behind the costly part in most of the
	// downloads below. Its one line proves that the converter got through that part and went on
	// reading.
	const std::string item = "<item><title>Kept</title><link>http://h.example/k</link></item>";
	const std::string relativeItems =
		Repeat("<item><title>Relative</title><link>x</link></item>", 1000);
	// Unlike the test above, this one fixes the number of lines exactly, so a converter that ended
	// early by giving up on the document would fail.
	struct Hostile {
		const char* name;
		std::string download;
		size_t lines;
	};
	// The sizes make repeated work add up. Resolving 1,000 links against a base of 100,000
	// characters would copy about 100 MB, and searching 250 open elements for each of 200,000 end
	// tags would take 50 million comparisons. In the first two downloads the items with relative
	// links are expected to give no line under so long a base, which leaves one line for the
	// absolute item and none for the Atom feed.
	const std::vector<Hostile> downloads = {
		{"a long channel link and relative item links",
			Response("<rss><channel><title>T</title><link>http://h.example/"
					 + std::string(100000, 'a') + "</link>" + relativeItems + item
					 + "</channel></rss>"),
			1},
		{"a long xml:base and relative entry links",
			Response("<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"http://h.example/"
					 + std::string(100000, 'b') + "\"><title>T</title>"
					 + Repeat("<entry><title>E</title><link href=\"x\"/></entry>", 1000)
					 + "</feed>"),
			0},
		{"an element name ending in a colon",
			Response("<rss><channel><title>T</title><" + std::string(200000, 'a') + ":/>" + item
					 + "</channel></rss>"),
			1},
		{"end tags that close nothing under a deep stack",
			Response("<rss><channel><title>T</title>" + Repeat("<d>", 250) + Repeat("</x>", 200000)
					 + item + "</channel></rss>"),
			1},
		{"interim responses before the final one",
			Repeat("HTTP/1.1 100 Continue\r\n\r\n", 20000)
				+ Response("<rss><channel><title>T</title>" + item + "</channel></rss>"),
			1},
		{"one header line repeated",
			"HTTP/1.1 200 OK\r\n" + Repeat("Content-Type: text/xml\r\n", 50000) + "\r\n"
				+ "<rss><channel><title>T</title>" + item + "</channel></rss>",
			1},
	};
	TempDir dir;
	for (const Hostile& hostile : downloads) {
		SCOPED_TRACE(hostile.name);
		ConverterRun run = RunConverter(dir, hostile.download);
		ASSERT_FALSE(run.hung);
		EXPECT_EQ(run.exitStatus, 0);
		EXPECT_EQ(run.err, "");
		std::vector<std::vector<std::string>> lines;
		EXPECT_TRUE(SplitLines(run.out, &lines));
		EXPECT_EQ(lines.size(), hostile.lines);
	}
}

// One fixture of tests/data/converter served one way, and the lines it must
// give (in <expected>.expected, one line each, "TODAY" for the local date).
struct FixtureCase {
	// The fixture is a file name with its extension, while expected is a name without one. They
	// are separate because one fixture can be served in several ways with different results:
	// self-link.xml and no-base.xml each appear twice, with and without Content-Location.
	const char* trouble;
	const char* fixture;
	const char* expected;
	// Extra header lines put into the response, with CR LF at the end of each, or empty for none.
	std::string headers;
};

const std::vector<FixtureCase>& FixtureCases()
{
	// Copied into the entries when the static table is first built, so the table does not depend
	// on this local string afterwards.
	const std::string location = "Content-Location: http://served.example/feeds/x.xml\r\n";
	static const std::vector<FixtureCase> cases = {
		{"control characters from every source of a field", "control-characters.xml",
			"control-characters", ""},
		{"Atom 1.0 text, html and xhtml titles", "atom-text-constructs.xml", "atom-text-constructs",
			""},
		{"Atom 0.3 base64, escaped and xml titles", "atom03-text-constructs.xml",
			"atom03-text-constructs", ""},
		{"Atom 1.0 titles of a media type other than text, in base64", "atom-base64.xml",
			"atom-base64", ""},
		{"escaped brackets that are no HTML tag stay text", "rss-escaped-text.xml",
			"rss-escaped-text", ""},
		{"scripts, styles, comments and tags in titles", "html-titles.xml", "html-titles", ""},
		{"a document type, a page's head and empty scripts in titles", "html-wrappers.xml",
			"html-wrappers", ""},
		{"a title closed by the wrong end tag, a quote left in an unquoted value",
			"broken-title-markup.xml", "broken-title-markup", ""},
		{"the date forms feeds use", "dates.xml", "dates", ""},
		{"publication over update in Atom", "atom-dates.xml", "atom-dates", ""},
		{"the alternate link of an Atom entry wins", "atom-links.xml", "atom-links", ""},
		{"links left open, without an address, and the alternate over the rest",
			"atom-link-choice.xml", "atom-link-choice", ""},
		{"xml:base, then the feed link", "relative-links.xml", "relative-links", location},
		{"a relative feed link gives way to the self link", "self-link.xml", "self-link", ""},
		{"the self link before Content-Location", "self-link.xml", "self-link-content-location",
			location},
		{"Content-Location when the feed has no link", "no-base.xml", "no-base-content-location",
			location},
		{"a link that stays relative is dropped", "no-base.xml", "no-base", ""},
		{"C1 controls that stand for windows-1252", "c1-controls.xml", "c1-controls", ""},
		{"stray windows-1252 bytes in UTF-8", "stray-cp1252-bytes.xml", "stray-cp1252-bytes", ""},
		{"UTF-8 encoded twice in references", "double-encoded.xml", "double-encoded", ""},
		{"UTF-8 encoded twice in named references", "double-encoded-named.xml",
			"double-encoded-named", ""},
		{"EBCDIC in cp037", "ebcdic-cp037.xml", "ebcdic-cp037", ""},
		{"EBCDIC in the code page it declares", "ebcdic-cp500.xml", "ebcdic-cp500", ""},
		{"element names in any case", "element-case.xml", "element-case", ""},
		{"RSS 1.0 under a prefix", "prefixed-rss1.xml", "prefixed-rss1", ""},
		{"RSS 2.0 under a prefix", "prefixed-rss2.xml", "prefixed-rss2", ""},
		{"media:title and dc:title when an item has no title", "media-titles.xml", "media-titles",
			""},
		{"the first of a repeated date element counts", "repeated-dates.xml", "repeated-dates", ""},
		{"times no clock shows make no date", "impossible-times.xml", "impossible-times", ""},
		{"KOI8-T, which Encode lacks, by a table", "koi8-t.xml", "koi8-t", ""},
		{"mac-latin2, which Encode takes for ISO-8859-2", "mac-latin2.xml", "mac-latin2", ""},
		{"a gzip body of two members", "gzip-members.xml.gz", "gzip-members",
			"Content-Encoding: gzip\r\n"},
	};
	return cases;
}

TEST(Converter, ReadsEachClassOfRealWorldTrouble)
{
	TempDir dir;
	for (const FixtureCase& c : FixtureCases()) {
		SCOPED_TRACE(c.trouble);
		// The content type names no charset, so the encoding has to be found from the document
		// itself, by its declaration or its bytes. That is what the EBCDIC, KOI8-T and mac-latin2
		// fixtures depend on.
		DatedRun dated = RunDated(dir,
			Response(ReadFile(kFixtures + "/" + c.fixture), "application/xml", false, c.headers));
		const ConverterRun& run = dated.run;
		ASSERT_FALSE(run.hung);
		EXPECT_EQ(run.exitStatus, 0);
		EXPECT_EQ(run.err, "");
		std::vector<std::vector<std::string>> lines;
		EXPECT_TRUE(SplitLines(run.out, &lines));
		// The expected files end their lines in LF and the converter in CR LF. Each LF is
		// replaced, so a file saved with CR LF would turn into CR CR LF and no longer match.
		std::string expected =
			Replaced(ReadFile(kFixtures + "/" + c.expected + ".expected"), "\n", "\r\n");
		// An empty expectation would be met by a converter that writes nothing, and would hide a
		// fixture that has lost its expected lines.
		ASSERT_FALSE(expected.empty());
		EXPECT_EQ(run.out, ExpectedOnItsDay(dated, expected));
	}
}

// Labels of the WHATWG Encoding Standard and IANA aliases, named by the XML
// declaration or by the header, over the same four bytes.
TEST(Converter, KnowsEveryKindOfEncodingLabel)
{
	// A label and the UTF-8 text that the four bytes below must become when read under it.
	struct Label {
		const char* label;
		const char* text;
	};
	// Single-byte encodings give four characters and most double-byte ones two. In x-sjis, C1 is a
	// character by itself, E9 F0 is a pair, and E4 lacks its second byte, so the text ends in
	// U+FFFD.
	const std::vector<Label> labels = {
		{"866", "\xE2\x94\xB4\xD1\x89\xD0\x81\xD1\x84"},
		{"csibm866", "\xE2\x94\xB4\xD1\x89\xD0\x81\xD1\x84"},
		{"cskoi8r", "\xD0\xB0\xD0\x98\xD0\x9F\xD0\x94"},
		{"koi8-ru", "\xD0\xB0\xD0\x98\xD0\x9F\xD0\x94"},
		{"x-mac-cyrillic", "\xD0\x85\xD0\xB9\xD1\x80\xD0\xB4"},
		{"sun_eu_greek", "\xCE\x91\xCE\xB9\xCF\x80\xCE\xB4"},
		{"windows-874", "\xE0\xB8\xA1\xE0\xB9\x89\xE0\xB9\x90\xE0\xB9\x84"},
		{"csisolatin9", "\xC3\x81\xC3\xA9\xC3\xB0\xC3\xA4"},
		{"ks_c_5601-1987", "\xEC\xA5\xA3\xE9\x81\xAD"},
		{"x-sjis", "\xEF\xBE\x81\xE9\xB4\xAA\xEF\xBF\xBD"},
		{"x-euc-jp", "\xE7\x97\xA9\xE9\x9E\xA3"},
		{"x-gbk", "\xE7\x81\xB5\xE7\x97\x84"},
		{"cn-big5", "\xE9\x8D\xBE\xE8\xAC\xB1"},
		{"x-user-defined", "\xEF\x9F\x81\xEF\x9F\xA9\xEF\x9F\xB0\xEF\x9F\xA4"},
		{"437", "\xE2\x94\xB4\xCE\x98\xE2\x89\xA1\xCE\xA3"},
		{"ibm852", "\xE2\x94\xB4\xC3\x9A\xC2\xAD\xC5\x84"},
		{"maccentraleurope", "\xC5\x83\xC5\xA5\xC5\xAB\xC5\xA1"},
		{"hp-roman8", "\xC3\xAA\xC3\x95\xC3\x9E\xC3\xB0"},
	};
	// C1 can never occur in UTF-8, so these bytes cannot be taken for it. That matters because the
	// converter prefers valid UTF-8 over a stale label, which would bypass the label under test.
	const std::string bytes = "\xC1\xE9\xF0\xE4";
	const std::string feed =
		"<rss><channel><title>Labels</title><item><title>" + bytes
		+ "</title><link>http://labels.example/</link>"
		  "<pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate></item></channel></rss>";
	TempDir dir;
	for (const Label& label : labels) {
		SCOPED_TRACE(label.label);
		std::string expected =
			std::string("Labels~2024-01-01~") + label.text + "~http://labels.example/\r\n";
		// The header names ISO-8859-1 on purpose: the expected text comes out only if the label in
		// the declaration is known and wins over it.
		ConverterRun declared = RunConverter(dir,
			Response("<?xml version=\"1.0\" encoding=\"" + std::string(label.label) + "\"?>" + feed,
				"text/xml; charset=ISO-8859-1"));
		EXPECT_EQ(declared.err, "");
		EXPECT_EQ(declared.out, expected);
		// The same document without a declaration, so the header alone names the encoding.
		ConverterRun served =
			RunConverter(dir, Response(feed, "text/xml; charset=" + std::string(label.label)));
		EXPECT_EQ(served.err, "");
		EXPECT_EQ(served.out, expected);
	}
}

// A huge channel title repeated on every line once made a headline file of
// gigabytes: every field is cut at a character, never inside one. A link is
// also cut to as many bytes as characters, so that no line comes near the
// longest one the ticker reads.
TEST(Converter, CapsEveryFieldAtACharacter)
{
	// The inputs mix character widths so that a cut by bytes shows. The title has characters of
	// two bytes. The headline starts with one ASCII letter, which shifts the three-byte characters
	// behind it off the multiples of three. The last link has 20 + 4075 = 4095 bytes before its
	// first escape, so a plain cut at 4096 would leave a lone "%".
	std::string title = Repeat("\xC3\x84", 70000);
	std::string headline = "x" + Repeat("\xE2\x82\xAC", 5000);
	std::string asciiLink = "http://caps.example/" + std::string(10000, 'a');
	std::string wideLink = "http://caps.example/" + Repeat("\xE2\x82\xAC", 3000);
	std::string escapedLink = "http://caps.example/" + std::string(4075, 'b') + "%E2%82%AC";
	std::string items;
	for (const std::string& link : {asciiLink, wideLink, escapedLink})
		items += "<item><title>" + headline + "</title><link>" + link + "</link></item>";
	TempDir dir;
	ConverterRun run = RunConverter(dir, Response("<rss><channel><title>" + title + "</title>"
												  + Repeat(items, 20) + "</channel></rss>"));
	ASSERT_FALSE(run.hung);
	EXPECT_EQ(run.err, "");
	std::vector<std::vector<std::string>> lines;
	ASSERT_TRUE(SplitLines(run.out, &lines));
	ASSERT_EQ(lines.size(), 60u);
	// The limits are 300 characters for the feed title, here 600 bytes, and 1,000 for the
	// headline, here 1 + 999 * 3 = 2,998 bytes. The character counts are checked besides the
	// bytes, so that the limit itself is plain in the test.
	EXPECT_EQ(lines[0][0], title.substr(0, 300 * 2));
	EXPECT_EQ(CharacterCount(lines[0][0]), 300u);
	EXPECT_EQ(lines[0][2], headline.substr(0, 1 + 999 * 3));
	EXPECT_EQ(CharacterCount(lines[0][2]), 1000u);
	EXPECT_EQ(lines[0][3], asciiLink.substr(0, 4096));
	// 20 bytes and 1,358 characters of three bytes: one more would pass 4,096.
	EXPECT_EQ(lines[1][3], wideLink.substr(0, 20 + 1358 * 3));
	// Not half an escape either.
	EXPECT_EQ(lines[2][3], escapedLink.substr(0, 4095));
}

// However many items a feed holds, it writes no more than 2 MiB, in whole
// lines: the ticker refuses a far larger headline file, and one feed must not
// make it refuse the headlines of every service.
TEST(Converter, BoundsItsOutput)
{
	TempDir dir;
	// Title and headline are just as long as their limits allow, so neither is cut. A line takes
	// 300 + 10 + 1000 + 21 bytes, three separators and CR LF, 1,336 in all. The 3,000 items would
	// need about 4 million bytes, nearly twice the bound.
	ConverterRun run = RunConverter(dir,
		Response("<rss><channel><title>" + std::string(300, 'S') + "</title>"
				 + Repeat("<item><title>" + std::string(1000, 'h')
							  + "</title><link>http://bound.example/</link></item>",
					 3000)
				 + "</channel></rss>"));
	ASSERT_FALSE(run.hung);
	EXPECT_EQ(run.err, "");
	std::vector<std::vector<std::string>> lines;
	// Besides the format of the fields, this shows that the output was not cut off in the middle
	// of a line.
	ASSERT_TRUE(SplitLines(run.out, &lines));
	EXPECT_LE(run.out.size(), 2u * 1024 * 1024);
	// At 1,336 bytes a line, 1,569 lines fit into 2 MiB. The lower bound catches a converter that
	// stops far too soon or writes nothing, and the upper one proves that the limit was really
	// reached.
	EXPECT_GT(lines.size(), 1000u);
	EXPECT_LT(lines.size(), 3000u);
}

// Small downloads that unpack to far more than the fetcher ever stores: the
// converter stops unpacking at the cap and converts nothing, so that the
// fetcher keeps the service's last good headlines. Before, 71 KB of gzip
// cost a minute of processor time and 100 KB of "&amp;" took 1.4 GB. A page
// just under the cap still converts.
TEST(Converter, StopsAtTheSizeCap)
{
	const size_t cap = 16 * 1024 * 1024;
	const std::string item = "<item><title>Kept</title><link>http://h.example/k</link></item>";
	// Both texts unpack to more than four times the cap, about 70 MiB of three-byte tags and 66
	// MiB of five-byte references, yet they repeat so much that they compress to small downloads.
	const std::string tags = "<rss><channel><title>T</title>" + Repeat("<a>", 70 * 1024 * 1024 / 3);
	const std::string references = "<rss><channel><title>T</title><item><title>"
								   + Repeat("&amp;", 66 * 1024 * 1024 / 5)
								   + "</title><link>http://h.example/</link></item>";
	const std::string gzip = "Content-Encoding: gzip\r\n";
	// Compared as the complete error output, newline included, so a change of wording in the
	// converter must be made here too. The fifth case has its own message: there the download
	// itself is over the limit, not what it unpacks to.
	const std::string tooLarge = "rss.pl: the unpacked page is larger than 16 MiB; stopped there, "
								 "nothing converted\n";
	struct Bomb {
		const char* name;
		std::string download;
		int exitStatus;
		std::string err;
		size_t lines;
	};
	// A refused page gives status 3, a message and no lines, even in the fifth case, where a
	// complete item stands before the padding. The fourth case has no Content-Encoding, so the
	// gzip must be recognised from the body. The last one adds little more than a hundred bytes of
	// markup to cap - 1000 bytes of comment and so stays below the limit, which shows that the cap
	// does not strike too early.
	const std::vector<Bomb> bombs = {
		{"gzip of a flood of tags", Response(Compressed(tags), "text/xml", false, gzip), 3,
			tooLarge, 0},
		{"gzip of a flood of references, chunked",
			Response(Compressed(references), "text/xml", true, gzip), 3, tooLarge, 0},
		{"deflate, as a zlib stream",
			Response(Compressed(tags, 15), "text/xml", false, "Content-Encoding: deflate\r\n"), 3,
			tooLarge, 0},
		{"gzip that no header names", Response(Compressed(tags)), 3, tooLarge, 0},
		{"a download larger than the fetcher stores",
			Response("<rss><channel>" + item + std::string(cap, ' ') + "</channel></rss>"), 3,
			"rss.pl: the download is larger than 16 MiB; stopped there, nothing converted\n", 0},
		{"a page just under the cap",
			Response(Compressed("<rss><channel><title>T</title>" + item + "<!--"
								+ std::string(cap - 1000, 'c') + "--></channel></rss>"),
				"text/xml", false, gzip),
			0, "", 1},
	};
	TempDir dir;
	for (const Bomb& bomb : bombs) {
		SCOPED_TRACE(bomb.name);
		ConverterRun run = RunConverter(dir, bomb.download);
		ASSERT_FALSE(run.hung);
		// Status, message and line count are checked together: a page refused with status 0, or
		// refused after some lines were written, would pass for a converted one.
		EXPECT_EQ(run.exitStatus, bomb.exitStatus);
		EXPECT_EQ(run.err, bomb.err);
		std::vector<std::vector<std::string>> lines;
		EXPECT_TRUE(SplitLines(run.out, &lines));
		EXPECT_EQ(lines.size(), bomb.lines);
	}
}

}  // namespace

// The shipped feed converter on random input: documents made of random pieces
// of feeds, markup, references, control characters and stray bytes, and the
// captured feeds mangled at random. Whatever comes in, every line that comes
// out must be one the ticker reads right, and the converter must end cleanly.
//
// The runs are the same every time (a fixed seed); NEWSVANE_CONVERTER_SEED and
// NEWSVANE_CONVERTER_RUNS choose others for a longer search by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <random>
#include <string>
#include <vector>

#include "ConverterRun.h"
#include "TempDir.h"

namespace {

using namespace converter;

// Opening and closing tags, quotes and comment marks are separate entries, so a random choice
// mostly leaves them unbalanced. Some byte strings are not valid UTF-8 at all, such as ED A0 80 (a
// surrogate) and F4 90 80 80 (above U+10FFFF). The NUL is built with a length because a plain
// literal would end at it and add nothing.
const std::vector<std::string> kPieces = {"<rss version=\"2.0\">", "</rss>", "<channel>",
	"</channel>", "<item>", "</item>", "<entry>", "</entry>", "<title>", "</title>",
	"<title type=\"html\">", "<title type=\"text\">",
	"<title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">", "</div>",
	"<title mode=\"base64\">", "<title mode=\"escaped\" type=\"text/html\">", "<link>", "</link>",
	"<link href=\"", "<link rel=\"alternate\" href=\"", "<link rel=\"self\" href=\"", "\"/>",
	"<guid>", "</guid>", "<pubDate>", "</pubDate>", "<updated>", "</updated>", "<dc:title>",
	"</dc:title>", "<media:title>", "</media:title>", "<media:group>", "</media:group>",
	"<feed xmlns=\"http://www.w3.org/2005/Atom\">", "</feed>",
	"<rdf:RDF xmlns:rss=\"http://purl.org/rss/1.0/\">", "<rss:item>", "<rss:title>", " xml:base=\"",
	"<![CDATA[", "]]>", "<!--", "-->", "<?xml version=\"1.0\" encoding=\"", "\"?>",
	"<!DOCTYPE x [<!ENTITY e \"x\">", "]>", "&amp;", "&lt;", "&gt;", "&#13;", "&#10;", "&#9;",
	"&#x85;", "&#x2028;", "&#226;&#128;&#166;", "&#xD800;", "&#x110000;", "&#0;", "&nbsp;",
	"&bogus;", "&", "&lt;script&gt;", "&lt;/script&gt;", "&lt;style&gt;", "&lt;!--", "--&gt;",
	"&lt;b&gt;", "&lt;/b&gt;", "<", ">", "\"", "'", "~", "~~", "\r\n", "\r", "\n", "\t", " ",
	"\x1B", "\x7F", "\x01", "\xC2\x85", "\xC2\x93", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xED\xA0\x80",
	"\xF4\x90\x80\x80", "\xFF", "\x93", "\xEF\xBB\xBF", "http://f.example/",
	"https://g.example/a~b c", "../", "//h.example/", "?q=1", "#frag",
	"Mon, 01 Jan 2024 10:00:00 GMT", "2024-13-45", "2003-335", "Sun Jul 15 01:16:00 +0000 2012",
	"windows-1252", "utf-8", "cp037", "x-user-defined", "utf-16", std::string(1, '\0'), "<a", "=\"",
	"<b>", "</b>", "<script>", "</script>", "<br/>", "<p>", "Headline", "\xC3\xA9",
	"\xE6\x97\xA5\xE6\x9C\xAC", "SGVsbG8="};

// The last entry leaves its quote open and brings its own CR LF. With the one Response adds, that
// makes a blank line which ends the headers early, so the remaining header lines fall into the
// body.
const std::vector<std::string> kContentTypes = {"text/xml", "application/rss+xml; charset=utf-8",
	"text/xml; charset=ISO-8859-1", "text/xml; charset=windows-1251", "text/xml; charset=cp037",
	"text/html; charset=utf-16", "application/atom+xml; charset=x-user-defined", "",
	"text/xml; charset=\"\r\n"};

// Draws an index from 0 to count - 1, both included, so a count of 4 gives 0 to 3. The count must
// not be 0, since count - 1 would wrap round to the largest size_t. The generator is taken by
// reference because a copy would repeat the same draws.
size_t Choose(std::mt19937& random, size_t count)
{
	return std::uniform_int_distribution<size_t>(0, count - 1)(random);
}

// Joins 0 to maxPieces pieces, so the result may be empty and a field built from it may have no
// content.
std::string RandomText(std::mt19937& random, size_t maxPieces)
{
	std::string text;
	for (size_t i = Choose(random, maxPieces + 1); i > 0; i--) {
		switch (Choose(random, 4)) {
			case 0:
				// Any byte value can come up, NUL included, which std::string holds like any
				// other.
				text += static_cast<char>(Choose(random, 256));
				break;
			case 1:
				text += "word ";
				break;
			// Takes the draws 2 and 3, so about half the pieces come from the table and a quarter
			// each are single bytes and plain words.
			default:
				text += kPieces[Choose(random, kPieces.size())];
		}
	}
	return text;
}

// A feed of random shape whose fields are made of random pieces, with more
// random pieces thrown in anywhere.
std::string RandomDocument(std::mt19937& random)
{
	bool atom = Choose(random, 2) == 0;
	std::string document;
	if (Choose(random, 2) == 0)
		document += "<?xml version=\"1.0\" encoding=\"" + RandomText(random, 2) + "\"?>";
	document += atom ? "<feed xmlns=\"http://www.w3.org/2005/Atom\">" : "<rss><channel>";
	document += "<title>" + RandomText(random, 6) + "</title>";
	document += atom ? "<link href=\"" + RandomText(random, 3) + "\"/>"
					 : "<link>" + RandomText(random, 3) + "</link>";
	// Between 0 and 7 items. Atom entries get a pubDate as well, an element that belongs to RSS.
	for (size_t items = Choose(random, 8); items > 0; items--) {
		std::string title = "<title>" + RandomText(random, 10) + "</title>";
		std::string date = "<pubDate>" + RandomText(random, 3) + "</pubDate>";
		if (atom)
			document += "<entry>" + title + "<link href=\"http://f.example/" + RandomText(random, 3)
						+ "\"/>" + date + "</entry>";
		else
			document += "<item>" + title + "<link>http://f.example/" + RandomText(random, 3)
						+ "</link>" + date + "</item>";
	}
	document += atom ? "</feed>" : "</channel></rss>";
	// Up to five insertions, made after the document is complete so that they can split the outer
	// tags too. The + 1 lets a piece land after the last byte, the highest position insert
	// accepts.
	for (size_t junk = Choose(random, 6); junk > 0; junk--)
		document.insert(Choose(random, document.size() + 1), RandomText(random, 4));
	return document;
}

// Wraps a body in a response whose headers may mislead: the content type is drawn without regard
// to the body, and a Content-Location value may itself hold line breaks.
std::string RandomDownload(std::mt19937& random, const std::string& body)
{
	std::string headers;
	if (Choose(random, 4) == 0)
		headers += "Content-Location: " + RandomText(random, 3) + "\r\n";
	// Nothing here compresses the body to match this header, so the converter also meets a gzip
	// label on plain text.
	if (Choose(random, 8) == 0)
		headers += "Content-Encoding: gzip\r\n";
	return Response(body, kContentTypes[Choose(random, kContentTypes.size())],
		Choose(random, 3) == 0, headers);
}

// Cuts, copies and inserts at random places.
std::string Mangled(std::mt19937& random, std::string feed)
{
	// Erasing can empty the feed, and the loop must then stop because Choose cannot draw from a
	// count of 0.
	for (int i = 0; i < 20 && !feed.empty(); i++) {
		size_t at = Choose(random, feed.size());
		// From 0 to 63 bytes. erase and substr both stop at the end of the feed, so a length
		// reaching past it is harmless.
		size_t length = Choose(random, 64);
		switch (Choose(random, 4)) {
			case 0:
				feed.erase(at, length);
				break;
			case 1:
				feed.insert(Choose(random, feed.size()), feed.substr(at, length));
				break;
			case 2:
				feed[at] = static_cast<char>(Choose(random, 256));
				break;
			default:
				feed.insert(at, RandomText(random, 4));
		}
	}
	return feed;
}

// Reads a decimal number from the environment. The fallback serves only an unset variable; text
// that does not start with a number gives 0, which as a run count means no documents.
unsigned long Setting(const char* name, unsigned long fallback)
{
	const char* value = getenv(name);
	return value != nullptr ? strtoul(value, nullptr, 10) : fallback;
}

// Shows at most the first 4,000 bytes, with the rest of the download cut off. The backslash is
// escaped too, as \x5C, so an escape in the message cannot be confused with the same characters in
// the download.
std::string Printable(const std::string& bytes)
{
	std::string text;
	for (unsigned char c : bytes.substr(0, 4000)) {
		if (c >= 0x20 && c < 0x7F && c != '\\') {
			text += static_cast<char>(c);
		} else {
			char escaped[8];
			snprintf(escaped, sizeof escaped, "\\x%02X", c);
			text += escaped;
		}
	}
	return text;
}

// The assertion on a hang returns from this function alone, so the calling loop goes on to its
// next document. Exit status, stderr and format are judged together so that one failure message
// carries them with the download.
void ExpectWellFormed(const TempDir& dir, const std::string& download)
{
	ConverterRun run = RunConverter(dir, download);
	ASSERT_FALSE(run.hung);
	std::vector<std::vector<std::string>> lines;
	testing::AssertionResult wellFormed = SplitLines(run.out, &lines);
	if (run.exitStatus != 0 || !run.err.empty() || !wellFormed) {
		ADD_FAILURE() << "exit " << run.exitStatus << ", stderr: " << run.err << "\n"
					  << (wellFormed ? "" : wellFormed.message())
					  << "\ndownload: " << Printable(download);
	}
}

TEST(Converter, RandomDocumentsGiveOnlyWellFormedLines)
{
	unsigned long seed = Setting("NEWSVANE_CONVERTER_SEED", 12);
	std::mt19937 random(seed);
	TempDir dir;
	// One generator runs through the whole loop, so document 40 depends on the draws for documents
	// 0 to 39. To see it again, keep the seed and run at least 41 documents.
	for (unsigned long i = 0, runs = Setting("NEWSVANE_CONVERTER_RUNS", 60); i < runs; i++) {
		SCOPED_TRACE("seed " + std::to_string(seed) + ", document " + std::to_string(i));
		ExpectWellFormed(dir, RandomDownload(random, RandomDocument(random)));
	}
}

TEST(Converter, MangledCapturedFeedsGiveOnlyWellFormedLines)
{
	std::vector<std::string> files;
	DIR* directory = opendir(kFeeds.c_str());
	ASSERT_NE(directory, nullptr);
	while (struct dirent* entry = readdir(directory)) {
		std::string name = entry->d_name;
		if (name[0] != '.' && name != "MANIFEST.tsv")
			files.push_back(name);
	}
	closedir(directory);
	// readdir gives names in no fixed order. Unsorted, the same seed would mangle the feeds
	// differently from one machine to the next.
	std::sort(files.begin(), files.end());
	// Keeps the test from passing on an empty or nearly empty directory.
	ASSERT_GE(files.size(), 30u);
	unsigned long seed = Setting("NEWSVANE_CONVERTER_SEED", 12);
	std::mt19937 random(seed);
	TempDir dir;
	for (const std::string& file : files) {
		SCOPED_TRACE("seed " + std::to_string(seed) + ", " + file);
		// Each feed is mangled once per seed; the run count setting has no part here, so a longer
		// search means trying other seeds.
		ExpectWellFormed(dir,
			RandomDownload(random, Mangled(random, ReadFile(kFeeds + "/" + file))));
	}
}

}  // namespace

/*
 * Checks what ExamineDocument makes of a downloaded body: whether it is RSS, Atom or no feed, its
 * title as UTF-8, and the feed addresses a web page links to. Most tests are tables of small
 * documents built by the helpers above them, with the expected title written as raw bytes; one
 * runs over captured feeds on disk instead. The last two tests cover NameFromTitle, which shortens
 * a title to a byte limit, and HostOfUrl, which picks the host out of an address.
 */
#include "feeds/FeedDiscovery.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UTF8.h"

#include "TempDir.h"

namespace {

// The ASCII text in UTF-16, little-endian unless big.
std::string Wide(const std::string& ascii, bool big = false)
{
	// Appending one char at a time keeps the zero bytes, which a C string literal would end at.
	// "A" becomes 41 00, or 00 41 when big. Only ASCII can go through here, since the other byte
	// of each unit is a fixed zero.
	std::string text;
	for (char c : ascii) {
		text += big ? '\0' : c;
		text += big ? c : '\0';
	}
	return text;
}

std::string Utf16Le(const std::string& ascii)
{
	// The mark is U+FEFF with its low byte first, which is how a reader tells this order from
	// big-endian.
	return "\xFF\xFE" + Wide(ascii);
}

// An RSS feed whose title is these bytes, after its declaration.
std::string Rss(const std::string& declaration, const std::string& title)
{
	// The line break is there even when the declaration is empty, so such a feed starts with white
	// space before its root. The item has a title of its own, which must not be taken for the
	// channel's.
	return declaration + "\n<rss version=\"2.0\"><channel><title>" + title
		   + "</title><item><title>Item</title></item></channel></rss>\n";
}

std::string Declaring(const char* encoding)
{
	// The first piece has to be a std::string, as two plain character pointers cannot be added.
	return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
}

}  // namespace

TEST(FeedDiscovery, FeedsAndTheirTitles)
{
	const struct {
		const char* name;
		// A std::string rather than a character pointer, because the UTF-16 body holds zero bytes
		// and its length must survive.
		std::string body;
		FeedDocument::Kind kind;
		std::string title;
	} cases[] = {
		{"RSS 2.0", "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>World</title>",
			FeedDocument::kRss, "World"},
		{"RSS 0.91 with a doctype",
			"<!DOCTYPE rss PUBLIC \"-//Netscape//DTD RSS 0.91//EN\" \"x.dtd\"><rss "
			"version=\"0.91\">"
			"<channel><title>Old</title></channel></rss>",
			FeedDocument::kRss, "Old"},
		{"RSS 1.0", "<rdf:RDF xmlns:rdf=\"r\"><channel><title>Rdf</title></channel></rdf:RDF>",
			FeedDocument::kRss, "Rdf"},
		{"Atom with markup in its title",
			"<feed xmlns=\"http://www.w3.org/2005/Atom\"><title type=\"xhtml\"><div>A <b>bold</b> "
			"one</div></title><entry><title>Entry</title></entry></feed>",
			FeedDocument::kAtom, "A bold one"},
		{"prefixed Atom", "<atom:feed xmlns:atom=\"a\"><atom:title>Pre</atom:title></atom:feed>",
			FeedDocument::kAtom, "Pre"},
		{"entities, CDATA and white space",
			"<rss><channel><title>\n  Caf&#233; &amp; <![CDATA[<Bar>]]>\t&ndash; news\n</title>",
			FeedDocument::kRss, "Caf\xC3\xA9 & <Bar> \xE2\x80\x93 news"},
		{"an item's title is no feed's",
			"<rss><channel><item><title>Item</title></item><title>Late</title></channel></rss>",
			FeedDocument::kRss, ""},
		{"image title inside the channel",
			"<rss><channel><link>x</link><title>Channel</title><image><title>Logo</title></image>",
			FeedDocument::kRss, "Channel"},
		{"ISO-8859-1 bytes", "<rss><channel><title>M\xFCnchen</title></channel></rss>",
			FeedDocument::kRss, "M\xC3\xBCnchen"},
		{"UTF-8 byte-order mark", "\xEF\xBB\xBF<rss><channel><title>Bom</title></channel></rss>",
			FeedDocument::kRss, "Bom"},
		{"UTF-16", Utf16Le("<rss><channel><title>Wide</title></channel></rss>"), FeedDocument::kRss,
			"Wide"},
		{"a start tag that is no XML", "<rss version=2.0><channel><title>Unquoted</title>",
			FeedDocument::kRss, "Unquoted"},
		{"a server's warning before the feed",
			"Warning: Undefined variable in /srv/feed.php on line 3\n<?xml version=\"1.0\"?>"
			"<rss><channel><title>Warned</title></channel></rss>",
			FeedDocument::kRss, "Warned"},
		{"plain text", "hello", FeedDocument::kNoFeed, ""},
		{"empty", "", FeedDocument::kNoFeed, ""},
		{"HTML", "<html><head><title>Page</title></head></html>", FeedDocument::kNoFeed, ""},
		{"the word rss is no element", "<p>rss</p>", FeedDocument::kNoFeed, ""},
	};
	// Several bodies break off without their end tags and still have to give their title. None of
	// them links to another feed, so alternates must stay empty for feeds and other documents
	// alike.
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.name);
		FeedDocument document = ExamineDocument(entry.body, "https://news.example/feed");
		EXPECT_EQ(document.kind, entry.kind);
		EXPECT_EQ(document.title, entry.title);
		EXPECT_TRUE(document.alternates.empty());
	}
}

// A feed's bytes go through these steps until one fits. "Caf\xc3\xa9" is valid UTF-8, so its
// ISO-8859-1 label is not consulted. "M\xfcnchen" is not valid UTF-8, so a label decides, and
// where that label is unknown the charset of the answer does.
TEST(FeedDiscovery, TitlesInTheEncodingTheFeedDeclares)
{
	// As the converter reads the feed's headlines: a byte-order mark or the
	// zeros of UTF-16 first, then valid UTF-8, then the declaration, then the
	// answer's charset, then UTF-8 with stray bytes read as windows-1252.
	const struct {
		const char* name;
		// The UTF-16 titles are built with an explicit length of 16, eight units of two bytes,
		// since the constructor would otherwise stop at the first zero. They cannot come from
		// Wide, because the high bytes of the two Chinese characters are not zero.
		std::string body;
		const char* contentType;
		// The expected title is UTF-8 whatever the body was in. For the title "Caf\xe9\x94" after
		// a valid quote mark, the stray E9 becomes C3 A9 and the stray 94 becomes E2 80 9D, while
		// the valid sequence before them stays as it is.
		const char* title;
	} cases[] = {
		{"GB2312", Rss(Declaring("gb2312"), "\xcd\xb6\xd7\xca\xd7\xca\xd1\xb6\xcd\xf8"), "",
			"\xe6\x8a\x95\xe8\xb5\x84\xe8\xb5\x84\xe8\xae\xaf\xe7\xbd\x91"},
		{"Big5", Rss(Declaring("Big5"), "\xa7\x59\xae\xc9\xb7\x73\xbb\x44"), "",
			"\xe5\x8d\xb3\xe6\x99\x82\xe6\x96\xb0\xe8\x81\x9e"},
		{"Shift_JIS",
			Rss(Declaring("Shift_JIS"), "\x83\x6a\x83\x85\x81\x5b\x83\x58\x91\xac\x95\xf1"), "",
			"\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\xb9\xe9\x80\x9f\xe5\xa0\xb1"},
		{"KOI8-R", Rss(Declaring("KOI8-R"), "\xee\xcf\xd7\xcf\xd3\xd4\xc9"), "",
			"\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd1\x81\xd1\x82\xd0\xb8"},
		{"ISO-8859-1",
			Rss(Declaring("ISO-8859-1"), "M\xfcnchner Stra\xdf"
										 "e"),
			"",
			"M\xc3\xbcnchner Stra\xc3\x9f"
			"e"},
		// Its quotes, dashes and euro sign are bytes that ISO-8859-1 calls
		// control characters.
		{"windows-1252", Rss(Declaring("windows-1252"), "\x93Quoted\x94 \x96 news \x80"), "",
			"\xe2\x80\x9cQuoted\xe2\x80\x9d \xe2\x80\x93 news \xe2\x82\xac"},
		{"ISO-8859-1 read as windows-1252", Rss(Declaring("iso-8859-1"), "\x93Q\x94"), "",
			"\xe2\x80\x9cQ\xe2\x80\x9d"},
		{"UTF-16 with its mark",
			Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><rss><channel><title>")
				+ std::string("W\0\xf6\0r\0l\0d\0 \0\x16\x4e\x4c\x75", 16)
				+ Wide("</title></channel></rss>"),
			"", "W\xc3\xb6rld \xe4\xb8\x96\xe7\x95\x8c"},
		{"UTF-16BE without a mark",
			Wide("<?xml version=\"1.0\" encoding=\"UTF-16\"?><rss><channel><title>", true)
				+ std::string("\0W\0\xf6\0r\0l\0d\0 \x4e\x16\x75\x4c", 16)
				+ Wide("</title></channel></rss>", true),
			"", "W\xc3\xb6rld \xe4\xb8\x96\xe7\x95\x8c"},
		{"the answer's charset when nothing is declared", Rss("", "\xee\xcf\xd7\xcf\xd3\xd4\xc9"),
			"text/xml; charset=\"KOI8-R\"",
			"\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd1\x81\xd1\x82\xd0\xb8"},
		{"the declaration over the answer's charset",
			Rss(Declaring("koi8-r"), "\xee\xcf\xd7\xcf\xd3\xd4\xc9"),
			"application/rss+xml; charset=ISO-8859-1",
			"\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd1\x81\xd1\x82\xd0\xb8"},
		{"an unknown declaration gives way to the charset",
			Rss(Declaring("x-no-such-thing"), "M\xfcnchen"), "text/xml;charset=latin1",
			"M\xc3\xbcnchen"},
		{"valid UTF-8 over a stale label", Rss(Declaring("ISO-8859-1"), "Caf\xc3\xa9"),
			"text/xml; charset=GB2312", "Caf\xc3\xa9"},
		{"a UTF-16 label on bytes that are not", Rss(Declaring("UTF-16"), "M\xfcnchen"), "",
			"M\xc3\xbcnchen"},
		{"UTF-8 with stray windows-1252 bytes",
			Rss("", "\xe2\x80\x9c"
					"Caf\xe9\x94"),
			"",
			"\xe2\x80\x9c"
			"Caf\xc3\xa9\xe2\x80\x9d"},
		// Each is no character: the first is an overlong form, the second a
		// surrogate, the third past U+10FFFF. Their bytes are windows-1252's.
		{"overlong", Rss("", "a\xe0\x80\x80z"), "", "a\xc3\xa0\xe2\x82\xac\xe2\x82\xacz"},
		{"surrogate", Rss("", "a\xed\xa0\x80z"), "", "a\xc3\xad\xc2\xa0\xe2\x82\xacz"},
		{"past the last code point", Rss("", "a\xf4\x90\x80\x80z"), "",
			"a\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xacz"},
		{"a GB2312 label that holds GBK", Rss(Declaring("GB2312"), "\x81\x40"), "", "\xe4\xb8\x82"},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.name);
		FeedDocument document =
			ExamineDocument(entry.body, "https://news.example/feed", entry.contentType);
		// The kind has to come out right in each encoding too, which in UTF-16 means the tags were
		// found after decoding.
		EXPECT_EQ(document.kind, FeedDocument::kRss);
		EXPECT_EQ(document.title, entry.title);
		EXPECT_TRUE(utf8_is_valid(document.title.data(), document.title.size()));
	}
}

TEST(FeedDiscovery, CapturedFeedsAndTheirTitles)
{
	const std::string feeds = std::string(NEWSVANE_TEST_DATA) + "/feeds";
	// Titles spelled out for feeds where the exact text matters; the loop over the manifest below
	// only asks that a title is there.
	const std::map<std::string, std::string> titles = {
		{"RSParser-kc0011.rss",
			"\xe6\x8a\x95\xe8\xb5\x84\xe8\xb5\x84\xe8\xae\xaf\xe7\xbd\x91\xe4\xba\xa4\xe6\x98\x93"
			"\xe5\x9c\xa8\xe7\xba\xbf--\xe6\xb5\x81\xe9\x80\x9a\xe7\xba\xaa\xe5\xbf\xb5\xe5\xb8\x81"
			"\xe6\x9c\x80\xe6\x96\xb0"
			"20\xe7\xaf\x87\xe8\xae\xba\xe5\x9d\x9b\xe4\xb8\xbb\xe9\xa2\x98"
			"-\xe5\x85\xa8\xe6\x96\x87"},
		{"FeedReader-Rss091Stadtfeuerwehr.xml", "Stadtfeuerwehr Weiz - Eins\xc3\xa4tze"},
		{"miniflux-encoding_WINDOWS-1251.xml", "iBash.Org.Ru"},
		{"rss-parser-uolNoticias.rss", "UOL Noticias"},
	};
	for (const auto& known : titles) {
		SCOPED_TRACE(known.first);
		EXPECT_EQ(ExamineDocument(ReadFile(feeds + "/" + known.first), "http://h.example/").title,
			known.second);
	}
	// Every other one is the kind of feed it is, and has a name.
	std::stringstream manifest(ReadFile(feeds + "/MANIFEST.tsv"));
	std::string line;
	// The first line of the manifest is read and dropped, so it is not taken for a feed.
	std::getline(manifest, line);
	while (std::getline(manifest, line)) {
		std::vector<std::string> fields;
		std::stringstream columns(line);
		// Columns are separated by tabs. Here getline yields no field after a trailing tab, so a
		// line whose last columns are empty gives fewer fields.
		for (std::string field; std::getline(columns, field, '\t');)
			fields.push_back(field);
		// Field 0 is the file's name and field 2 its kind, so a shorter line must end the test
		// before either is used.
		ASSERT_GE(fields.size(), 3u) << line;
		SCOPED_TRACE(fields[0]);
		FeedDocument document =
			ExamineDocument(ReadFile(feeds + "/" + fields[0]), "http://h.example/");
		// Any kind other than "atom" in the manifest is expected to be RSS.
		EXPECT_EQ(document.kind, fields[2] == "atom" ? FeedDocument::kAtom : FeedDocument::kRss);
		EXPECT_FALSE(document.title.empty());
		EXPECT_TRUE(utf8_is_valid(document.title.data(), document.title.size()));
	}
}

TEST(FeedDiscovery, DeclaredEntitiesAreNeverExpanded)
{
	// Neither a file nor the network is read for an entity, and one that
	// grows by each reference stays the text of its reference.
	std::string laughs = "<!DOCTYPE rss [<!ENTITY a \"haha\">";
	// Ten entities, b to k, each made of ten references to the one before. With "haha" for a, b
	// would be 40 characters and k 4 times 10 to the power of 10, so expanding it even once would
	// exhaust memory.
	for (char name = 'b'; name <= 'k'; name++) {
		// The subtraction is done in int, so the result is turned back into a char; for 'b' this
		// gives "a".
		std::string previous(1, char(name - 1));
		laughs += std::string("<!ENTITY ") + name + " \"";
		for (int i = 0; i < 10; i++)
			laughs += "&" + previous + ";";
		laughs += "\">";
	}
	const struct {
		const char* name;
		std::string body;
		// A reference to an entity the document declares comes back as it was written, even when
		// its value is short and harmless. HTML's own names are still resolved: "&nbsp;" becomes
		// C2 A0 while "&unknown;" stays.
		const char* title;
	} cases[] = {
		{"internal", "<!DOCTYPE rss [<!ENTITY a \"AAA\">]><rss><channel><title>x&a;y</title>",
			"x&a;y"},
		{"a file",
			"<!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><rss><channel>"
			"<title>[&x;]</title>",
			"[&x;]"},
		{"a DTD on the network",
			"<!DOCTYPE rss SYSTEM \"http://127.0.0.1:1/rss.dtd\"><rss><channel><title>&nbsp;T "
			"&unknown;</title>",
			"\xc2\xa0T &unknown;"},
		{"a billion laughs", laughs + "]><rss><channel><title>&k;</title>", "&k;"},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.name);
		FeedDocument document = ExamineDocument(entry.body, "http://h.example/");
		EXPECT_EQ(document.kind, FeedDocument::kRss);
		EXPECT_EQ(document.title, entry.title);
	}
}

TEST(FeedDiscovery, FeedsThatAPageNames)
{
	// Three links count. Tag names, attribute names, rel and type are compared without regard to
	// case, rel may list several words, and type may carry parameters. Links inside a script or a
	// comment, one of another type, one without an href and an anchor in the body do not count.
	const std::string page =
		"<!DOCTYPE html>\n<html><head>\n"
		"<link rel=\"stylesheet\" type=\"text/css\" href=\"/style.css\">\n"
		"<script>var s = '<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/js\">';"
		"</script>\n"
		"<!-- <link rel=\"alternate\" type=\"application/rss+xml\" href=\"/commented\"> -->\n"
		"<link rel=\"alternate\" type=\"application/json\" href=\"/feed.json\">\n"
		"<LINK Rel=\"Alternate Home\" Type=\"Application/RSS+XML; charset=UTF-8\" "
		"Href=\"feed.xml?a=1&amp;b=2\">\n"
		"<link rel=alternate type=application/atom+xml href=//cdn.example/atom>\n"
		"<base href=\"https://other.example/sub/\">\n"
		"<link href='comments.rss' type='application/rss+xml' rel='alternate'/>\n"
		"<link rel=\"alternate\" type=\"application/rss+xml\">\n"
		"</head><body><a href=\"/rss\" rel=\"alternate\">RSS</a></body></html>\n";
	// Relative links are resolved against this address until a base element is met: "feed.xml"
	// lands in /blog/, while "comments.rss", which follows the base, lands in /sub/ on the other
	// host. A link starting with "//" takes only the scheme.
	FeedDocument document = ExamineDocument(page, "https://news.example/blog/post.html");
	EXPECT_EQ(document.kind, FeedDocument::kNoFeed);
	// The addresses come in the order of the page, with "&amp;" in an href already turned into
	// "&".
	EXPECT_EQ(document.alternates,
		(std::vector<std::string>{"https://news.example/blog/feed.xml?a=1&b=2",
			"https://cdn.example/atom", "https://other.example/sub/comments.rss"}));
}

TEST(FeedDiscovery, BrokenMarkupIsStillRead)
{
	// A "<" never belongs to a tag: a tag cut short by one is text, and the
	// scan goes on from there.
	const std::string page = "<html><head><p title=\"a < b\">x</p><link rel=\"alternate "
							 "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/ok\">"
							 "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/cut";
	FeedDocument document = ExamineDocument(page, "http://h.example/");
	// The first link is cut short by the "<" of the second and the last one ends inside its href,
	// so only the whole one in the middle counts.
	EXPECT_EQ(document.alternates, std::vector<std::string>{"http://h.example/ok"});
	// Nor does a document built to make a scan go back and forth end late.
	std::string hostile;
	// Each piece opens quotes, tags and a declaration that are never properly closed. A scan that
	// ran to the end from each "<" and then went back would take time that grows with the square
	// of the 1.8 million bytes.
	for (int i = 0; i < 100000; i++)
		hostile += "<a \"<!x &&&&&&&& '";
	EXPECT_EQ(ExamineDocument(hostile, "http://h.example/").kind, FeedDocument::kNoFeed);
	std::string unclosed = "<rss><channel><title>" + std::string(1000000, 'x');
	// A title that is never closed is still taken, but no more than 4096 bytes of it.
	EXPECT_EQ(ExamineDocument(unclosed, "http://h.example/").title.size(), 4096u);
}

TEST(FeedDiscovery, NamesFromTitles)
{
	// White space at the ends is dropped and each run inside becomes one space before the limit
	// applies; the limit counts bytes, not characters.
	EXPECT_EQ(NameFromTitle("  World\n\t News  ", 100), "World News");
	EXPECT_EQ(NameFromTitle("", 100), "");
	// Cut where a character begins, never inside one.
	EXPECT_EQ(NameFromTitle("ab\xC3\xA9"
							"cd",
				  3),
		"ab");
	// Four bytes would end in the middle of the two-byte character, so the cut moves back to after
	// "ab ", and the space left at the end goes too.
	EXPECT_EQ(NameFromTitle("ab \xC3\xA9", 4), "ab");
	EXPECT_EQ(NameFromTitle("abcdef", 4), "abcd");
}

TEST(FeedDiscovery, HostsOfUrls)
{
	// The port, the path and the query are left out.
	EXPECT_EQ(HostOfUrl("https://news.example:8080/feed?x"), "news.example");
	EXPECT_EQ(HostOfUrl("http://user@news.example"), "news.example");
	// The colons inside the brackets belong to the address; only the one after "]" starts the
	// port.
	EXPECT_EQ(HostOfUrl("http://[::1]:80/a"), "[::1]");
	// Without a scheme there is no host to find, even where the text begins with something that
	// looks like one.
	EXPECT_EQ(HostOfUrl("news.example/feed"), "");
}

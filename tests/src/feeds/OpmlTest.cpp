/*
 * Checks WriteOpml and ReadOpml, which turn a list of feeds into an OPML document and back. Round
 * trips and documents from elsewhere go through ReadOpml, mostly by way of the helper Read, with
 * encodings, broken markup and hostile entities among them. What WriteOpml produces is also given
 * to libxml2 without any recovery, so that a lenient reader cannot hide a document that is not
 * well-formed. A small HTTP server stands by in one test to show that reading opens no connection.
 */
#include "feeds/Opml.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "TempDir.h"
#include "TestHttpServer.h"

namespace {

// The UTF-16 bytes of text, with a byte order mark first.
std::string Utf16(const std::u16string& text, bool bigEndian)
{
	// U+FEFF in the byte order of the units that follow.
	std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
	for (char16_t unit : text) {
		char high = (char)(unit >> 8);
		char low = (char)(unit & 0xFF);
		// The braces build a string of exactly two chars, so a zero byte is kept. U+20AC becomes
		// 20 AC in big-endian order and AC 20 in little-endian.
		bytes += bigEndian ? std::string{high, low} : std::string{low, high};
	}
	return bytes;
}

std::vector<OpmlFeed> Read(const std::string& text, std::string* fault = nullptr)
{
	std::vector<OpmlFeed> feeds;
	std::string error;
	// A failed read is recorded but does not end the test, so callers check the number of feeds
	// before they index the list. A document can be read successfully and still report a fault.
	EXPECT_TRUE(ReadOpml(text, &feeds, &error, fault)) << error;
	return feeds;
}

// The document as a strict XML parser reads it: nothing mended, nothing
// recovered. Null, with what it met in faults, when the text is no
// well-formed XML.
xmlDocPtr ParseStrictly(const std::string& text, std::string* faults)
{
	// The error handler is a plain function pointer and can capture nothing, so the string for the
	// messages travels in the parser's _private field.
	xmlParserCtxtPtr parser = xmlNewParserCtxt();
	parser->_private = faults;
	parser->sax->serror = [](void* context, xmlErrorPtr fault) {
		*(std::string*)((xmlParserCtxtPtr)context)->_private += fault->message;
	};
	// Recovery is not among the options, so a document that is not well-formed gives null. Passing
	// the size lets the text hold any byte.
	xmlDocPtr document = xmlCtxtReadMemory(parser, text.data(), (int)text.size(), nullptr, nullptr,
		XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
	// This frees the parser but not the document, which belongs to the caller and is released with
	// xmlFreeDoc.
	xmlFreeParserCtxt(parser);
	return document;
}

// The first child element of parent named name; aborts the test when there
// is none.
xmlNodePtr Child(xmlNodePtr parent, const char* name)
{
	// A null parent counts as one without children, so a nested call whose inner lookup failed
	// records a second failure instead of crashing.
	for (xmlNodePtr child = parent != nullptr ? parent->children : nullptr; child != nullptr;
		 child = child->next) {
		// Text between the elements is also a child and is passed over; names must match in case.
		if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, (const xmlChar*)name))
			return child;
	}
	// Records the failure and goes on: the test does not stop here, and the caller gets null.
	ADD_FAILURE() << "no <" << name << ">";
	return nullptr;
}

}  // namespace

TEST(Opml, WhatIsWrittenReadsBackAsItWas)
{
	const std::vector<OpmlFeed> feeds = {
		{"World & \"Nation\" <daily>", "https://world.example/rss?a=1&b=2"},
		{"Caf\xC3\xA9 's", "http://cafe.example/feed"},
		{"Tabbed", "http://a.example/\tx\ry"},
		{"  spaced  out", "http://b.example/  two  spaces"},
	};
	// The last argument is the creation time in seconds since 1970, so 0 gives the fixed date
	// looked for below.
	std::string text = WriteOpml(feeds, "Mine & yours", 0);
	const std::string start =
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n";
	EXPECT_EQ(text.substr(0, start.size()), start);
	EXPECT_NE(text.find("<title>Mine &amp; yours</title>"), std::string::npos);
	EXPECT_NE(text.find("<dateCreated>Thu, 01 Jan 1970 00:00:00 GMT</dateCreated>"),
		std::string::npos);
	std::vector<OpmlFeed> read;
	std::string error;
	ASSERT_TRUE(ReadOpml(text, &read, &error)) << error;
	ASSERT_EQ(read.size(), feeds.size());
	for (size_t i = 0; i < feeds.size(); i++) {
		// White space at either end of a name does not count.
		EXPECT_EQ(read[i].name, i == 3 ? "spaced  out" : feeds[i].name);
		// Unlike a name, an address keeps its tab, its carriage return and its double spaces
		// exactly.
		EXPECT_EQ(read[i].address, feeds[i].address);
	}
}

TEST(Opml, OutlinesOfOtherReaders)
{
	// A title stands in where there is no text, and an empty name does not cost a feed its place.
	// A folder has no address and gives no entry, but the outlines inside it are read. An address
	// of nothing but spaces gives no entry either, which leaves three.
	const std::string text =
		"<opml version=\"1.1\"><body>"
		"<outline title=\"Only a title\" xmlUrl=\"http://t.example/\"/>"
		"<outline text=\"\" xmlurl=\"http://n.example/\"/>"
		"<outline text=\"Folder\"><outline text=\"In\" XMLURL=\"http://i.example/\">"
		"</outline></outline>"
		"<outline text=\"No address\" xmlUrl=\"  \"/>"
		"</body></opml>";
	std::vector<OpmlFeed> read;
	std::string error;
	ASSERT_TRUE(ReadOpml(text, &read, &error)) << error;
	ASSERT_EQ(read.size(), 3u);
	EXPECT_EQ(read[0].name, "Only a title");
	EXPECT_EQ(read[1].name, "");
	EXPECT_EQ(read[1].address, "http://n.example/");
	EXPECT_EQ(read[2].name, "In");
	// The root has to be opml; an outline with an address is not enough.
	EXPECT_FALSE(ReadOpml("<rss><outline xmlUrl=\"http://x/\"/></rss>", &read, &error));
	EXPECT_FALSE(ReadOpml("", &read, &error));
}

TEST(Opml, ReadsTheEncodingTheFileIsIn)
{
	// The euro sign and the curly quotes are bytes 80, 93 and 94 in windows-1252 but control
	// characters in ISO-8859-1, so this name shows which of the two was used.
	const std::string cafe = "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D";
	const std::u16string body =
		u"<opml version=\"1.0\"><body><outline text=\"Caf\u00E9 \u20AC \u201Cq\u201D\" "
		u"xmlUrl=\"http://c.example/?a=1&b=2\"/></body></opml>";
	const struct {
		const char* what;
		std::string text;
		// Without a declaration, bytes that are not UTF-8 are read as windows-1252. That encoding
		// has no character for 81, so a text holding it is read as ISO-8859-1, where 81 becomes
		// U+0081, or C2 81.
		std::string name;
	} cases[] = {
		{"UTF-8",
			"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml><body><outline text=\"" + cafe
				+ "\" xmlUrl=\"http://c.example/?a=1&b=2\"/></body></opml>",
			cafe},
		{"UTF-8 after a byte order mark",
			"\xEF\xBB\xBF<opml><body><outline text=\"" + cafe
				+ "\" xmlUrl=\"http://c.example/?a=1&b=2\"/></body></opml>",
			cafe},
		{"ISO-8859-1 declared",
			"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<opml><body><outline "
			"text=\"Caf\xE9 \xA4\" xmlUrl=\"http://c.example/?a=1&b=2\"/></body></opml>",
			"Caf\xC3\xA9 \xC2\xA4"},
		{"windows-1252 declared",
			"<?xml version='1.0' encoding='windows-1252'?><opml><body><outline "
			"text=\"Caf\xE9 \x80 \x93q\x94\" xmlUrl=\"http://c.example/?a=1&b=2\"/></body></opml>",
			cafe},
		{"windows-1252 undeclared",
			"<opml><body><outline text=\"Caf\xE9 \x80 \x93q\x94\" "
			"xmlUrl=\"http://c.example/?a=1&b=2\"/></body></opml>",
			cafe},
		{"ISO-8859-1 undeclared, with a byte windows-1252 leaves out",
			"<opml><body><outline text=\"Caf\xE9 \x81\" "
			"xmlUrl=\"http://c.example/?a=1&b=2\"/></body></opml>",
			"Caf\xC3\xA9 \xC2\x81"},
		{"UTF-16 LE", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, false), cafe},
		{"UTF-16 BE", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, true), cafe},
		{"UTF-16 LE undeclared", Utf16(body, false), cafe},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<OpmlFeed> feeds = Read(c.text);
		ASSERT_EQ(feeds.size(), 1u);
		EXPECT_EQ(feeds[0].name, c.name);
		// The "&" that starts no reference is kept in every encoding.
		EXPECT_EQ(feeds[0].address, "http://c.example/?a=1&b=2");
	}
}

TEST(Opml, SloppyFilesAreReadAsFarAsTheyGo)
{
	const std::string outline = "<outline text=\"Kept\" xmlUrl=\"http://k.example/\"/>";
	const struct {
		const char* what;
		std::string text;
		std::vector<std::string> names;
		// Whether reading should report a fault. A bare ampersand or an unknown entity is taken as
		// text without one; a cut file, crossed end tags or a repeated attribute is reported,
		// though the feeds are still returned.
		bool fault;
	} cases[] = {
		{"ampersands that start no reference",
			"<opml><body><outline text=\"Salt & pepper &c\" xmlUrl=\"http://s.example/?a&b=1\"/>"
			"</body></opml>",
			{"Salt & pepper &c"}, false},
		{"HTML's named characters, and an entity nobody declared",
			"<opml><body><outline text=\"Caf&eacute;&nbsp;&mdash; &amp; &unknown;\" "
			"xmlUrl=\"http://h.example/\"/></body></opml>",
			{"Caf\xC3\xA9\xC2\xA0\xE2\x80\x94 & &unknown;"}, false},
		{"names in upper case and with prefixes",
			"<OPML><BODY><OUTLINE TEXT=\"Upper\" XMLURL=\"http://u.example/\"/>"
			"<x:outline text=\"Prefixed\" xmlUrl=\"http://p.example/\"/></BODY></OPML>",
			{"Upper", "Prefixed"}, false},
		{"a file cut short", "<opml><body>" + outline + "<outline text=\"Cut", {"Kept"}, true},
		{"end tags that do not match",
			"<opml><body><outline text=\"Folder\">" + outline
				+ "</body><outline text=\"After\" xmlUrl=\"http://a.example/\"/></opml>",
			{"Kept", "After"}, true},
		{"an attribute twice: the first counts",
			"<opml><body><outline text=\"First\" text=\"Second\" xmlUrl=\"http://t.example/\"/>"
			"</body></opml>",
			{"First"}, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::string fault;
		std::vector<std::string> names;
		// Read is called once, before the first pass, so fault is already set when the loop ends.
		for (const OpmlFeed& feed : Read(c.text, &fault))
			names.push_back(feed.name);
		EXPECT_EQ(names, c.names);
		EXPECT_EQ(!fault.empty(), c.fault) << fault;
		if (c.fault) {
			EXPECT_EQ(fault.compare(0, 7, "line 1:"), 0) << fault;
		}
	}
}

TEST(Opml, HostileFilesExpandNothingAndFetchNothing)
{
	TempDir dir;
	WriteFile(dir.File("secret"), "the secret");
	TestHttpServer server;
	server.Serve("/dtd", TestReply::Page("<!ENTITY name \"from the server\">"));
	std::string laughs = "<!ENTITY lol0 \"lol\">";
	// Each of lol1 to lol9 refers ten times to the one before, so lol9 would stand for 10 to the
	// power of 9 copies of "lol", about three billion characters.
	for (int i = 1; i < 10; i++) {
		laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
		for (int j = 0; j < 10; j++)
			laughs += "&lol" + std::to_string(i - 1) + ";";
		laughs += "\">";
	}
	// Each entity is used in a name and in the text of its outline; the name
	// is the reference as it was written.
	const struct {
		const char* what;
		std::string declarations;
		std::string entity;
	} cases[] = {
		{"a billion laughs", laughs, "&lol9;"},
		{"a file's text", "<!ENTITY name SYSTEM \"file://" + dir.File("secret") + "\">", "&name;"},
		{"a server's text", "<!ENTITY name SYSTEM \"" + server.Url("/dtd") + "\">", "&name;"},
		{"a server's declarations",
			"<!ENTITY % remote SYSTEM \"" + server.Url("/dtd") + "\"> %remote;", "&name;"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// The document is well-formed apart from what the entity does, so exactly one feed is
		// expected even when its name stays a reference.
		std::vector<OpmlFeed> feeds =
			Read("<?xml version=\"1.0\"?><!DOCTYPE opml [" + c.declarations
				 + "]><opml><body><outline text=\"" + c.entity + "\" xmlUrl=\"http://x.example/\">"
				 + c.entity + "</outline></body></opml>");
		ASSERT_EQ(feeds.size(), 1u);
		EXPECT_EQ(feeds[0].name, c.entity);
	}
	// Nor a DTD that the document names.
	Read("<!DOCTYPE opml SYSTEM \"" + server.Url("/dtd")
		 + "\"><opml><body><outline text=\"&name;\" xmlUrl=\"http://x.example/\"/></body></opml>");
	// Comes after the last document that names the server, so it covers the entity, the parameter
	// entity and the external DTD together.
	EXPECT_EQ(server.ConnectionCount(), 0u);

	// Outlines nested deeper than the parser goes are where it stops.
	std::string deep = "<opml><body>";
	// None of these outlines is closed, so each one lies a level deeper than the last.
	for (int i = 0; i < 100000; i++)
		deep += "<outline text=\"Level\" xmlUrl=\"http://d.example/\">";
	std::string fault;
	std::vector<OpmlFeed> feeds = Read(deep, &fault);
	EXPECT_FALSE(feeds.empty());
	// The parser gives up at some depth far below 100000. The outlines met before that are kept,
	// and the fault tells that the rest is missing.
	EXPECT_LT(feeds.size(), 1000u);
	EXPECT_FALSE(fault.empty());
}

TEST(Opml, WritesOnlyWhatXmlCanHold)
{
	// Valid characters that XML forbids are dropped, while bytes that are not UTF-8 become U+FFFD,
	// EF BF BD. One broken sequence gives one replacement: both C0 AF and the three bytes of the
	// surrogate turn into a single one. DEL is allowed in XML and stays.
	const struct {
		const char* what;
		std::string name;
		std::string read;
	} cases[] = {
		{"noncharacters",
			"A\xEF\xBF\xBE"
			"B\xEF\xBF\xBF",
			"AB"},
		{"control characters", "x\x01y\x1Fz\x7F", "xyz\x7F"},
		{"tab and line breaks", "a\tb\nc\rd", "a\tb\nc\rd"},
		{"a Latin-1 byte", "Caf\xE9", "Caf\xEF\xBF\xBD"},
		{"a surrogate", "s\xED\xA0\x80!", "s\xEF\xBF\xBD!"},
		{"a sequence cut short", "\xE2\x82 euro", "\xEF\xBF\xBD euro"},
		{"a stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
		{"an overlong form", "\xC0\xAF", "\xEF\xBF\xBD"},
		{"the last character", "\xF4\x8F\xBF\xBD", "\xF4\x8F\xBF\xBD"},
	};
	std::vector<OpmlFeed> feeds;
	// The same bytes go into the name and the address, so both attributes are put to the test.
	for (const auto& c : cases)
		feeds.push_back({c.name, "http://x.example/?q=" + c.name});
	std::string text = WriteOpml(feeds, "Title\x02\xEF\xBF\xBF", 0);

	std::string faults;
	xmlDocPtr document = ParseStrictly(text, &faults);
	ASSERT_NE(document, nullptr) << faults << "\n" << text;
	// A document can come back and still have raised warnings, so the messages are checked as
	// well.
	EXPECT_EQ(faults, "");
	xmlNodePtr root = xmlDocGetRootElement(document);
	xmlChar* title = xmlNodeGetContent(Child(Child(root, "head"), "title"));
	EXPECT_STREQ((const char*)title, "Title");
	xmlFree(title);
	std::vector<std::string> names;
	for (xmlNodePtr outline = Child(Child(root, "body"), "outline"); outline != nullptr;
		 outline = outline->next) {
		// White space between the outlines makes text nodes among the siblings, and these have no
		// attributes.
		if (outline->type != XML_ELEMENT_NODE)
			continue;
		// xmlGetProp returns a copy that has to be released with xmlFree, which is done once the
		// string has taken its own.
		xmlChar* name = xmlGetProp(outline, (const xmlChar*)"text");
		names.push_back((const char*)name);
		xmlFree(name);
	}
	xmlFreeDoc(document);
	// Has to hold before the loop below uses the same index for all three lists.
	ASSERT_EQ(names.size(), std::size(cases));
	std::vector<OpmlFeed> read = Read(text);
	ASSERT_EQ(read.size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++) {
		SCOPED_TRACE(cases[i].what);
		// A strict parser turns a raw tab or line break in an attribute into a space, so
		// "a\tb\nc\rd" comes back whole only because these are written as character references.
		EXPECT_EQ(names[i], cases[i].read);
		EXPECT_EQ(read[i].address, "http://x.example/?q=" + cases[i].read);
	}
}

#include "feeds/FeedDiscovery.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string Utf16Le(const std::string& ascii)
{
	std::string text = "\xFF\xFE";
	for (char c : ascii) {
		text += c;
		text += '\0';
	}
	return text;
}

}  // namespace

TEST(FeedDiscovery, FeedsAndTheirTitles)
{
	const struct {
		const char* name;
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
		{"plain text", "hello", FeedDocument::kNoFeed, ""},
		{"empty", "", FeedDocument::kNoFeed, ""},
		{"HTML", "<html><head><title>Page</title></head></html>", FeedDocument::kNoFeed, ""},
		{"the word rss is no element", "<p>rss</p>", FeedDocument::kNoFeed, ""},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.name);
		FeedDocument document = ExamineDocument(entry.body, "https://news.example/feed");
		EXPECT_EQ(document.kind, entry.kind);
		EXPECT_EQ(document.title, entry.title);
		EXPECT_TRUE(document.alternates.empty());
	}
}

TEST(FeedDiscovery, FeedsThatAPageNames)
{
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
	FeedDocument document = ExamineDocument(page, "https://news.example/blog/post.html");
	EXPECT_EQ(document.kind, FeedDocument::kNoFeed);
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
	EXPECT_EQ(document.alternates, std::vector<std::string>{"http://h.example/ok"});
	// Nor does a document built to make a scan go back and forth end late.
	std::string hostile;
	for (int i = 0; i < 100000; i++)
		hostile += "<a \"<!x &&&&&&&& '";
	EXPECT_EQ(ExamineDocument(hostile, "http://h.example/").kind, FeedDocument::kNoFeed);
	std::string unclosed = "<rss><channel><title>" + std::string(1000000, 'x');
	EXPECT_EQ(ExamineDocument(unclosed, "http://h.example/").title.size(), 4096u);
}

TEST(FeedDiscovery, NamesFromTitles)
{
	EXPECT_EQ(NameFromTitle("  World\n\t News  ", 100), "World News");
	EXPECT_EQ(NameFromTitle("", 100), "");
	// Cut where a character begins, never inside one.
	EXPECT_EQ(NameFromTitle("ab\xC3\xA9"
							"cd",
				  3),
		"ab");
	EXPECT_EQ(NameFromTitle("ab \xC3\xA9", 4), "ab");
	EXPECT_EQ(NameFromTitle("abcdef", 4), "abcd");
}

TEST(FeedDiscovery, HostsOfUrls)
{
	EXPECT_EQ(HostOfUrl("https://news.example:8080/feed?x"), "news.example");
	EXPECT_EQ(HostOfUrl("http://user@news.example"), "news.example");
	EXPECT_EQ(HostOfUrl("http://[::1]:80/a"), "[::1]");
	EXPECT_EQ(HostOfUrl("news.example/feed"), "");
}

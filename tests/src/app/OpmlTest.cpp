/*
 * Sends feeds through WriteOpml and ReadOpml and compares the lists by index, so order counts as
 * well as content. A second test gives ReadOpml hand-written documents with other attribute
 * spellings, nesting and unusable input.
 */
#include "Opml.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(Opml, WhatIsWrittenReadsBackAsItWas)
{
	// XML turns a raw tab or carriage return in an attribute value into a space, so the third
	// address comes back intact only if such characters are written as references.
	const std::vector<OpmlFeed> feeds = {
		{"World & \"Nation\" <daily>", "https://world.example/rss?a=1&b=2"},
		{"Caf\xC3\xA9 's", "http://cafe.example/feed"},
		{"Tabbed", "http://a.example/\tx\ry"},
		{"  spaced  out", "http://b.example/  two  spaces"},
	};
	// Time 0 is the Unix epoch, which gives the fixed date expected below.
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
		EXPECT_EQ(read[i].address, feeds[i].address);
	}
}

TEST(Opml, OutlinesOfOtherReaders)
{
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
	// Five outlines give three feeds: "Folder" has no address and the last one only spaces, while
	// the nested "In" joins the flat list.
	ASSERT_EQ(read.size(), 3u);
	EXPECT_EQ(read[0].name, "Only a title");
	EXPECT_EQ(read[1].name, "");
	EXPECT_EQ(read[1].address, "http://n.example/");
	EXPECT_EQ(read[2].name, "In");
	EXPECT_FALSE(ReadOpml("<rss><outline xmlUrl=\"http://x/\"/></rss>", &read, &error));
	EXPECT_FALSE(ReadOpml("", &read, &error));
}

#include "net/Url.h"

#include <string>

#include <gtest/gtest.h>

TEST(Url, LinksResolveAgainstTheUrlRequested)
{
	const char* base = "http://news.example:8080/world/feeds/top.xml?a=1#x";
	const struct {
		const char* reference;
		const char* url;
	} cases[] = {
		{"https://other.example/feed", "https://other.example/feed"},
		{"HTTP://Other/x", "HTTP://Other/x"},
		{"//cdn.example/f.xml", "http://cdn.example/f.xml"},
		{"/rss", "http://news.example:8080/rss"},
		{"other.xml", "http://news.example:8080/world/feeds/other.xml"},
		{"./other.xml", "http://news.example:8080/world/feeds/other.xml"},
		{"../europe/", "http://news.example:8080/world/europe/"},
		{"../../../../up.xml", "http://news.example:8080/up.xml"},
		{"sub/../x.xml?b=2", "http://news.example:8080/world/feeds/x.xml?b=2"},
		{"?b=2", "http://news.example:8080/world/feeds/top.xml?b=2"},
		{"#y", "http://news.example:8080/world/feeds/top.xml?a=1"},
		{"  /spaced\r", "http://news.example:8080/spaced"},
		{"..", "http://news.example:8080/world/"},
	};
	for (const auto& entry : cases)
		EXPECT_EQ(ResolveUrl(base, entry.reference), entry.url) << entry.reference;
	EXPECT_EQ(ResolveUrl("http://host", "feed.xml"), "http://host/feed.xml");
	EXPECT_EQ(ResolveUrl("http://host?q", "/a"), "http://host/a");
}

TEST(Url, WhatLinksGetWrongIsMendedAsBrowsersDo)
{
	const char* base = "http://news.example/world/top.xml#x";
	const struct {
		const char* reference;
		const char* url;
	} cases[] = {
		{"a b.xml", "http://news.example/world/a%20b.xml"},
		{"/caf\xC3\xA9", "http://news.example/caf%C3%A9"},
		{"/line\n/break\t.xml", "http://news.example/line/break.xml"},
		{"/100%", "http://news.example/100%"},
		{"/%7e/%2F", "http://news.example/~/%2F"},
		{"", "http://news.example/world/top.xml"},
		{"//h\xC3\xA9st.example/", "http://xn--hst-bma.example/"},
	};
	for (const auto& entry : cases)
		EXPECT_EQ(ResolveUrl(base, entry.reference), entry.url) << entry.reference;
	// Without a base that is a URL, the reference is all there is.
	EXPECT_EQ(ResolveUrl("news.example/feed", " feed.xml "), "feed.xml");
	EXPECT_EQ(ResolveUrl("", "/rss"), "/rss");
}

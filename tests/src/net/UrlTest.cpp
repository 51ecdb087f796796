/*
 * Checks how ResolveUrl turns a reference found in a page or feed into a full URL, given the URL
 * that was requested, including the repair of malformed references and the result when the base is
 * no URL.
 */
#include "net/Url.h"

#include <string>

#include <gtest/gtest.h>

TEST(Url, LinksResolveAgainstTheUrlRequested)
{
	// The base has a port, two directories, a query and a fragment, so each row shows which parts
	// survive. "../europe/" climbs from /world/feeds/ to /world/, while surplus ".." steps stop at
	// the root. The base's fragment is dropped even for an empty reference.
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
		{"", "http://news.example:8080/world/feeds/top.xml?a=1"},
		// What pages and servers get wrong is mended as browsers mend it.
		{"a b.xml", "http://news.example:8080/world/feeds/a%20b.xml"},
		{"/caf\xC3\xA9", "http://news.example:8080/caf%C3%A9"},
		{"/line\n/break\t.xml", "http://news.example:8080/line/break.xml"},
		{"/100%", "http://news.example:8080/100%25"},
		{"/%7e/%2F", "http://news.example:8080/~/%2F"},
		{"//h\xC3\xA9st.example/", "http://xn--hst-bma.example/"},
		{"//cdn.example;v=2/f.xml", "http://cdn.example;v=2/f.xml"},
		{"..//double", "http://news.example:8080/world//double"},
	};
	for (const auto& entry : cases)
		EXPECT_EQ(ResolveUrl(base, entry.reference), entry.url) << entry.reference;
	// A base without a path counts as the root directory, and a stray percent sign in the base's
	// own path is escaped too.
	EXPECT_EQ(ResolveUrl("http://host", "feed.xml"), "http://host/feed.xml");
	EXPECT_EQ(ResolveUrl("http://host?q", "/a"), "http://host/a");
	EXPECT_EQ(ResolveUrl("http://host/100%/a", "b"), "http://host/100%25/b");
	// Without a base that is a URL, the reference is all there is.
	EXPECT_EQ(ResolveUrl("news.example/feed", " feed.xml "), "feed.xml");
	EXPECT_EQ(ResolveUrl("", "/rss"), "/rss");
	EXPECT_EQ(ResolveUrl("mailto:news", "..//h/x"), "..//h/x");
}

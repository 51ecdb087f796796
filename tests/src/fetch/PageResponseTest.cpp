/*
 * Gives StatusCode, RedirectTarget, HeaderValue and ResponseBody pages as text and checks both the
 * found flag and the string handed back. Each test walks a table in one loop, with a fresh output
 * string per row. Interim answers are stepped over before the real response, and text in a body
 * counts as neither status line nor header.
 */
#include "fetch/PageResponse.h"

#include <string>

#include <gtest/gtest.h>

TEST(PageResponse, StatusCodes)
{
	// A space or a tab may stand before the code, and the reason text may be missing. 100, 102 and
	// 103 are stepped over, but 101 counts as the final answer.
	const struct {
		std::string page;
		bool found;
		std::string code;
	} cases[] = {
		{"HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", true, "200"},
		{"HTTP/1.0 404 Not Found\r\n\r\n", true, "404"},
		{"HTTP/1.1\t301\tMoved\r\n", true, "301"},
		{"HTTP/1.1 200\r\nContent-Type: x\r\n", true, "200"},
		{"\r\nHTTP/1.1 500 Oops\r\n", true, "500"},
		{"HTTP/1.1\r\n\r\n", false, ""},
		{"HTTP/1.1", false, ""},
		{"<html>no status</html>", false, ""},
		{"HTTP/2 200\r\n", false, ""},
		// The status line is the first line: one further down is body text.
		{"system(\"id\"); __END__\nHTTP/1.1 200 OK\r\n\r\n", false, ""},
		{"<html>HTTP/1.1 200 OK</html>", false, ""},
		{"XHTTP/1.1 200 OK\r\n", false, ""},
		// Interim answers come before the real one.
		{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", true, "200"},
		{"HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\nHTTP/1.1 404 Gone\r\n", true, "404"},
		{"HTTP/1.1 100 Continue\n\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.0 301 M\r\n", true, "301"},
		{"HTTP/1.1 100 Continue\r\n\r\n", false, ""},
		{"HTTP/1.1 100 Continue\r\n\r\n<html>HTTP/1.1 200 OK", false, ""},
		{"HTTP/1.1 101 Switching Protocols\r\n\r\n", true, "101"},
	};
	for (const auto& entry : cases) {
		// Starts empty, so the rows with an empty code also check that a failed lookup leaves no
		// text behind.
		std::string code;
		EXPECT_EQ(StatusCode(entry.page, &code), entry.found) << entry.page;
		EXPECT_EQ(code, entry.code) << entry.page;
	}
}

TEST(PageResponse, RedirectTargets)
{
	// Blanks around the value are cut, so "location:/b " gives /b. A Location of blanks alone is
	// no target, and a body link needs its closing quote.
	const struct {
		std::string page;
		bool found;
		std::string target;
	} cases[] = {
		{"HTTP/1.1 302 Found\r\nLocation: http://a/b\r\n\r\n", true, "http://a/b"},
		{"HTTP/1.1 302 Found\r\nlocation:/b \r\n\r\n", true, "/b"},
		{"HTTP/1.1 302 Found\nLOCATION: x.xml\n\n", true, "x.xml"},
		// The header wins over the body link.
		{"HTTP/1.1 301 M\r\nLocation: /h\r\n\r\nmoved <A HREF=\"/b\">", true, "/h"},
		{"HTTP/1.1 301 M\r\n\r\nThis page has moved <A HREF=\"http://a/new\">here</A>", true,
			"http://a/new"},
		// "Location" in the body is no header.
		{"HTTP/1.1 301 M\r\n\r\nLocation: /body", false, ""},
		{"HTTP/1.1 301 M\r\nX-Location: /x\r\n\r\n", false, ""},
		{"HTTP/1.1 301 M\r\n\r\nmoved <A HREF=\"http://a/new", false, ""},
		{"HTTP/1.1 301 M\r\nLocation:  \r\n\r\n", false, ""},
	};
	for (const auto& entry : cases) {
		std::string target;
		EXPECT_EQ(RedirectTarget(entry.page, &target), entry.found) << entry.page;
		EXPECT_EQ(target, entry.target) << entry.page;
	}
}

TEST(PageResponse, HeaderValuesOfTheFinalResponse)
{
	// Of the four ETag lines only "v1" is right, the first in the final head. Its quotes belong to
	// the value.
	const std::string page = "HTTP/1.1 103 Early Hints\r\nETag: \"early\"\r\n\r\n"
							 "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\netag:  \"v1\" \r\n"
							 "Last-Modified: Tue, 01 Oct 2024 10:00:00 GMT\r\nX-Empty:\r\n"
							 "ETag: \"second\"\r\n\r\nETag: \"in the body\"\r\n";
	const struct {
		// The whole name must match: Content does not find Content-Type.
		const char* name;
		bool found;
		std::string value;
	} cases[] = {
		{"ETag", true, "\"v1\""},
		{"last-modified", true, "Tue, 01 Oct 2024 10:00:00 GMT"},
		{"x-empty", true, ""},
		{"Location", false, ""},
		{"Content", false, ""},
	};
	for (const auto& entry : cases) {
		std::string value;
		EXPECT_EQ(HeaderValue(page, entry.name, &value), entry.found) << entry.name;
		EXPECT_EQ(value, entry.value) << entry.name;
	}
	std::string value;
	EXPECT_FALSE(HeaderValue("<rss>ETag: x</rss>", "ETag", &value));
}

TEST(PageResponse, BodiesWithTheirTransferCodingUndone)
{
	// In the chunked row 3 takes abc, 2 takes de and 0 ends the body. Sizes are hexadecimal, so ff
	// asks for 255 bytes where two are left. Only the chunking is undone: the gzip row keeps its
	// z.
	const struct {
		const char* name;
		std::string page;
		bool found;
		std::string body;
	} cases[] = {
		{"plain", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody", true, "body"},
		{"chunked",
			"HTTP/1.1 200 OK\r\nTransfer-Encoding: "
			"Chunked\r\n\r\n3;x=1\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
			true, "abcde"},
		{"chunked after gzip",
			"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n", true,
			"z"},
		{"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nb", true,
			"b"},
		{"bare line feeds", "HTTP/1.0 200 OK\nA: b\n\nbody\n", true, "body\n"},
		{"no head end", "HTTP/1.1 200 OK\r\nA: b\r\n", false, ""},
		{"no HTTP", "<rss/>", false, ""},
		{"chunk longer than the body",
			"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nff\r\nab", false, ""},
		{"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n", false,
			""},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.name);
		std::string body;
		EXPECT_EQ(ResponseBody(entry.page, &body), entry.found);
		// Rows that fail say nothing about what is left in the string.
		if (entry.found) {
			EXPECT_EQ(body, entry.body);
		}
	}
}

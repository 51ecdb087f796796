/*
 * Checks how ResponseFraming finds the bounds of an HTTP response while its bytes are still
 * arriving. Fed passes the growing text to Update; the tests then ask for the state and what is
 * missing, and after Closed for the start and end. The main table runs with several piece sizes,
 * so the outcome must not depend on where the response is cut. A second test covers headers and
 * chunk lines that are too long.
 */
#include "fetch/ResponseFraming.h"

#include <string>

#include <gtest/gtest.h>

namespace {

typedef ResponseFraming::State State;
const State kIncomplete = ResponseFraming::kIncomplete;
const State kComplete = ResponseFraming::kComplete;
const State kNotHttp = ResponseFraming::kNotHttp;
const State kMalformed = ResponseFraming::kMalformed;

const std::string kOk = "HTTP/1.1 200 OK\r\n";
// Needs kOk defined above it: strings at file scope are built in order of definition, and kCases
// relies on the same.
const std::string kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";

// The bytes fed in pieces of size (0: all at once), as a slow server sends them.
ResponseFraming Fed(const std::string& response, size_t size)
{
	ResponseFraming framing;
	std::string received;
	if (size == 0)
		size = response.size() + 1;
	for (size_t start = 0; start < response.size(); start += size) {
		// Update gets everything received so far, not the new piece alone: with size 2, "HTTP"
		// goes in as "HT" and then "HTTP".
		received += response.substr(start, size);
		framing.Update(received);
	}
	// The loop makes no pass for an empty response, so Update is called here once with nothing.
	if (response.empty())
		framing.Update(received);
	return framing;
}

const std::string kInterim = "HTTP/1.1 100 Continue\r\n\r\n"
							 "HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n";

struct FramingCase {
	std::string name;
	std::string response;
	// Differs from after only where the body has no usable length and the close itself ends it. A
	// body short of its length or its last chunk stays incomplete.
	State before;  // before the server closes
	State after;   // once it has closed
	// Offset of the final response, past interim answers or a leading empty line. Like end, it is
	// checked only when after is kComplete; the zeros elsewhere are fillers.
	size_t start;
	// Where the response ends once complete: npos for its whole length.
	size_t end;
	std::string missing;
};

// In "bytes after the length" the 26 is 17 for the header text, 4 for the two line ends and 5 for
// hello, so EXTRA stays outside. Chunk size A covers ten bytes. The 304 row ends with its head
// although it names 9 bytes, and equal repeated lengths pass where 5 and 6 are malformed.
const FramingCase kCases[] = {
	{"length", kOk + "Content-Length: 5\r\n\r\nhello", kComplete, kComplete, 0, std::string::npos,
		""},
	{"bytes after the length", kOk + "Content-Length: 5\r\n\r\nhelloEXTRA", kComplete, kComplete, 0,
		kOk.size() + 26, ""},
	{"short of its length", kOk + "Content-Length: 10\r\n\r\nhello", kIncomplete, kIncomplete, 0, 0,
		"5 of 10 body bytes"},
	{"end tag early", kOk + "Content-Length: 40\r\n\r\n<![CDATA[<html></html>]]>", kIncomplete,
		kIncomplete, 0, 0, "25 of 40 body bytes"},
	{"repeated length", kOk + "Content-Length: 2, 2\r\n\r\nok", kComplete, kComplete, 0,
		std::string::npos, ""},
	{"zero length", kOk + "Content-Length: 0\r\n\r\n", kComplete, kComplete, 0, std::string::npos,
		""},
	{"chunked", kChunked + "5;name=x\r\nhello\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n",
		kComplete, kComplete, 0, std::string::npos, ""},
	{"chunked beats a length",
		kOk + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
		kComplete, kComplete, 0, std::string::npos, ""},
	{"chunked with bare line feeds",
		"HTTP/1.1 200 OK\nTransfer-Encoding: Chunked\n\n5\nhello\n0\n\n", kComplete, kComplete, 0,
		std::string::npos, ""},
	{"chunked without its last chunk", kChunked + "5\r\nhello\r\n", kIncomplete, kIncomplete, 0, 0,
		"no last chunk"},
	{"chunked without the trailer's end", kChunked + "5\r\nhello\r\n0\r\n", kIncomplete,
		kIncomplete, 0, 0, "no end of the trailer"},
	{"no length", "HTTP/1.0 200 OK\r\n\r\nbody", kIncomplete, kComplete, 0, std::string::npos,
		"no end: the body has no length"},
	{"other coding", kOk + "Transfer-Encoding: gzip\r\nContent-Length: 1\r\n\r\nbody", kIncomplete,
		kComplete, 0, std::string::npos, "no end: the body has no length"},
	{"interim responses", kInterim + kOk + "Content-Length: 2\r\n\r\nok", kComplete, kComplete,
		kInterim.size(), std::string::npos, ""},
	{"no content", "HTTP/1.1 204 No Content\r\n\r\n", kComplete, kComplete, 0, std::string::npos,
		""},
	{"not modified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n", kComplete, kComplete,
		0, std::string::npos, ""},
	{"empty line first", "\r\n" + kOk + "Content-Length: 0\r\n\r\n", kComplete, kComplete, 2,
		std::string::npos, ""},
	{"header cut", kOk + "Content-", kIncomplete, kIncomplete, 0, 0, "no end of the header"},
	{"interim only", kInterim, kIncomplete, kIncomplete, 0, 0, "no end of the header"},
	{"nothing", "", kIncomplete, kIncomplete, 0, 0, "nothing arrived"},
	{"status in the body", "system(\"id\"); __END__\r\n" + kOk + "\r\n", kNotHttp, kNotHttp, 0, 0,
		""},
	{"markup", "<html>HTTP/1.1 200 OK</html>", kNotHttp, kNotHttp, 0, 0, ""},
	{"other version", "HTTP/2 200\r\n\r\n", kNotHttp, kNotHttp, 0, 0, ""},
	{"no status", "HTTP/1.1\r\n\r\n", kNotHttp, kNotHttp, 0, 0, ""},
	{"two lengths", kOk + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", kMalformed,
		kMalformed, 0, 0, ""},
	{"length no number", kOk + "Content-Length: five\r\n\r\nhello", kMalformed, kMalformed, 0, 0,
		""},
	{"chunk size no number", kChunked + "zz\r\nhello\r\n0\r\n\r\n", kMalformed, kMalformed, 0, 0,
		""},
	{"chunk longer than its size", kChunked + "3\r\nhello\r\n0\r\n\r\n", kMalformed, kMalformed, 0,
		0, ""},
};

}  // namespace

TEST(ResponseFraming, TellsWhenTheWholeResponseIsThere)
{
	for (const FramingCase& entry : kCases) {
		// 0 feeds the response whole; 1 parts every CR from its LF and every number into digits.
		for (size_t size : {0, 1, 2, 3, 7}) {
			std::string what = entry.name + ", pieces of " + std::to_string(size);
			ResponseFraming framing = Fed(entry.response, size);
			EXPECT_EQ(framing.Current(), entry.before) << what;
			if (entry.before == kIncomplete) {
				EXPECT_EQ(framing.Missing(), entry.missing) << what;
			}
			// Asked after Current and Missing, because the close can turn an incomplete response
			// into a complete one.
			EXPECT_EQ(framing.Closed(), entry.after) << what;
			if (entry.after == kComplete) {
				EXPECT_EQ(framing.Start(), entry.start) << what;
				EXPECT_EQ(framing.End(),
					entry.end == std::string::npos ? entry.response.size() : entry.end)
					<< what;
			}
			if (entry.after == kMalformed) {
				EXPECT_FALSE(framing.Problem().empty()) << what;
			}
		}
	}
}

TEST(ResponseFraming, HugeHeadersAndChunkLinesAreRefused)
{
	// The first two never end their line, so the limit has to apply without waiting for a line
	// end. The third has 17 hexadecimal digits, one more than 64 bits can hold.
	const struct {
		std::string response;
		std::string problem;
	} cases[] = {
		{kOk + "X-Pad: " + std::string(70 * 1024, 'x'), "a header of more than 65536 bytes"},
		{kChunked + std::string(2000, '0'), "a chunk size line of more than 1024 bytes"},
		{kChunked + "1234567890abcdef0\r\n", "an unreadable chunk size \"1234567890abcdef0\""},
	};
	for (const auto& entry : cases) {
		ResponseFraming framing = Fed(entry.response, 4096);
		EXPECT_EQ(framing.Current(), kMalformed) << entry.problem;
		EXPECT_EQ(framing.Problem(), entry.problem);
	}
}

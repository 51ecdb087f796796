// Feeds arbitrary bytes to the headline line parser and the text cutters that
// read "headlines.txt" and the service info files.
//
// The first byte picks the filter flag and the piece indexes; the rest is the
// text. Each line of the text (cut at CR LF, as the headline loader does) is
// parsed as a headline, against a filter date taken from the text itself.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>

#include "headlines/TickerItem.h"
#include "text/TextTools.h"

namespace {

// The parsers trace to the standard streams; the fuzzer only wants crashes.
class NullBuffer : public std::streambuf {
protected:
	int overflow(int c) override { return c == EOF ? 0 : c; }
	std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

NullBuffer sNull;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	std::cout.rdbuf(&sNull);
	std::cerr.rdbuf(&sNull);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const uint8_t control = data[0];
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
	const bool filter = (control & 1) != 0;
	const int index = static_cast<int8_t>(control) >> 1;

	std::string out;
	std::string filterDate;
	GetParam(text, 1, filterDate, "~");
	for (int n = 0; n < 64; n++) {
		std::string line;
		if (!GetLine(text, n, line, "\r\n"))
			break;
		TickerItem item;
		item.SetTo(line, filter, filterDate);
		TickerItem parsed(line, !filter, filterDate);
		GetParam(line, index, out, "~");
	}

	GetLine(text, index, out, "\n");
	GetLine(text, index, out, text.substr(0, control % 4));
	GetParam(text, index, out, text.substr(0, control % 3));
	IsNumber(text);
	return 0;
}

#include "fetch/ResponseFraming.h"

#include <cctype>

#include "fetch/PageResponse.h"
#include "text/TextTools.h"

namespace {

// A head or a chunk-size line longer than these is no answer of a web server.
const size_t kMaxHead = 64 * 1024;
const size_t kMaxChunkLine = 1024;
// More hexadecimal digits than this make a chunk larger than any page.
const size_t kMaxChunkDigits = 15;
const size_t kMaxLengthDigits = 18;
// Optional white space around header values.
const char* const kHeaderBlanks = " \t";

// A line from start up to the line feed at lineFeed, without a carriage return.
std::string LineAt(const std::string& text, size_t start, size_t lineFeed)
{
	size_t end = lineFeed;
	if (end > start && text[end - 1] == '\r')
		end--;
	return text.substr(start, end - start);
}

// "Content-Length: 5" and also "5, 5" (a repeated field folded into one), but
// never two different lengths.
bool ParseLength(const std::string& value, unsigned long long* length)
{
	bool any = false;
	size_t start = 0;
	while (start <= value.size()) {
		size_t comma = value.find(',', start);
		std::string item =
			Trimmed(value.substr(start,
						comma == std::string::npos ? std::string::npos : comma - start),
				kHeaderBlanks);
		if (item.empty() || item.size() > kMaxLengthDigits)
			return false;
		unsigned long long number = 0;
		for (char c : item) {
			if (c < '0' || c > '9')
				return false;
			number = number * 10 + (unsigned long long)(c - '0');
		}
		if (any && number != *length)
			return false;
		*length = number;
		any = true;
		if (comma == std::string::npos)
			break;
		start = comma + 1;
	}
	return any;
}

}  // namespace

ResponseFraming::ResponseFraming()
	: fState(kIncomplete), fPhase(kLeadingLines), fScan(0), fSize(0), fHeadStart(0), fStart(0),
	  fBodyStart(0), fEnd(0), fLength(0), fLeft(0)
{
}

ResponseFraming::State ResponseFraming::Update(const std::string& response)
{
	fSize = response.size();
	bool going = true;
	while (going && fState == kIncomplete) {
		switch (fPhase) {
			case kLeadingLines:
				going = _LeadingLines(response);
				break;
			case kHead:
				going = _Head(response);
				break;
			case kLengthBody:
				going = _Body(kDone);
				break;
			case kChunkSize:
				going = _ChunkSize(response);
				break;
			case kChunkData:
				going = _Body(kChunkDataEnd);
				break;
			case kChunkDataEnd:
				going = _ChunkDataEnd(response);
				break;
			case kTrailer:
				going = _Trailer(response);
				break;
			case kUntilClose:
				fScan = fSize;
				going = false;
				break;
			case kDone:
				going = false;
				break;
		}
	}
	return fState;
}

ResponseFraming::State ResponseFraming::Closed()
{
	if (fState == kIncomplete && fPhase == kUntilClose)
		_Finish(fSize);
	return fState;
}

std::string ResponseFraming::Missing() const
{
	switch (fPhase) {
		case kLeadingLines:
		case kHead:
			return fSize == 0 ? "nothing arrived" : "no end of the header";
		case kLengthBody:
			return std::to_string(fScan - fBodyStart) + " of " + std::to_string(fLength)
				   + " body bytes";
		case kChunkSize:
		case kChunkData:
		case kChunkDataEnd:
			return "no last chunk";
		case kTrailer:
			return "no end of the trailer";
		case kUntilClose:
			return "no end: the body has no length";
		case kDone:
			break;
	}
	return "nothing";
}

bool ResponseFraming::_LeadingLines(const std::string& response)
{
	// Empty lines before the status line are no part of a response; an old
	// server may send one.
	while (fScan < fSize) {
		if (response[fScan] == '\n') {
			fScan++;
			continue;
		}
		if (response[fScan] != '\r')
			break;
		if (fScan + 1 >= fSize)
			return false;
		if (response[fScan + 1] != '\n')
			break;
		fScan += 2;
	}
	if (fScan >= fSize)
		return false;
	fHeadStart = fScan;
	fPhase = kHead;
	return true;
}

bool ResponseFraming::_Head(const std::string& response)
{
	// A body that holds a status line further down must not pass for a
	// response: the status line comes first, or this is no HTTP.
	static const char kVersion[] = "HTTP/1.";
	size_t have = fSize - fHeadStart < 7 ? fSize - fHeadStart : 7;
	if (response.compare(fHeadStart, have, kVersion, have) != 0) {
		fState = kNotHttp;
		return false;
	}
	size_t end = HeadEnd(response, fScan);
	if (end == std::string::npos) {
		if (fSize - fHeadStart > kMaxHead) {
			_Fail("a header of more than " + std::to_string(kMaxHead) + " bytes");
			return false;
		}
		// A line end that began in the last bytes is looked at again.
		fScan = fSize >= fHeadStart + 2 ? fSize - 2 : fHeadStart;
		return false;
	}
	_ReadHead(response, end);
	return true;
}

void ResponseFraming::_ReadHead(const std::string& response, size_t end)
{
	int status = StatusNumberAt(response, fHeadStart);
	if (status < 0) {
		fState = kNotHttp;
		return;
	}
	fScan = end;
	if (IsInterimStatus(status)) {
		fHeadStart = end;
		return;
	}
	fStart = fHeadStart;
	fBodyStart = end;
	bool chunked = false;
	bool otherCoding = false;
	bool hasLength = false;
	if (!_ReadFields(response, end, &chunked, &otherCoding, &hasLength))
		return;
	// These never have a body, whatever their fields say.
	if ((status >= 100 && status < 200) || status == 204 || status == 304)
		_Finish(end);
	else if (chunked)
		fPhase = kChunkSize;
	else if (otherCoding)
		fPhase = kUntilClose;
	else if (hasLength) {
		fLeft = fLength;
		fPhase = kLengthBody;
		if (fLeft == 0)
			_Finish(end);
	} else
		fPhase = kUntilClose;
}

bool ResponseFraming::_ReadFields(const std::string& response, size_t end, bool* chunked,
	bool* otherCoding, bool* hasLength)
{
	size_t lineStart = response.find('\n', fHeadStart) + 1;
	while (lineStart < end) {
		size_t lineFeed = response.find('\n', lineStart);
		std::string line = LineAt(response, lineStart, lineFeed);
		lineStart = lineFeed + 1;
		size_t colon = line.find(':');
		if (colon == std::string::npos)
			continue;
		std::string name = Lowered(Trimmed(line.substr(0, colon), kHeaderBlanks));
		std::string value = Trimmed(line.substr(colon + 1), kHeaderBlanks);
		if (name == "transfer-encoding") {
			// Only a last coding of "chunked" frames the body; any other
			// coding runs to the end of the connection.
			std::string codings = Lowered(value);
			std::string last = Trimmed(codings.substr(codings.rfind(',') + 1), kHeaderBlanks);
			*chunked = last == "chunked";
			*otherCoding = !*chunked;
		} else if (name == "content-length") {
			unsigned long long length = 0;
			if (!ParseLength(value, &length) || (*hasLength && length != fLength)) {
				_Fail("an unreadable Content-Length \"" + value + "\"");
				return false;
			}
			fLength = length;
			*hasLength = true;
		}
	}
	return true;
}

bool ResponseFraming::_Body(Phase next)
{
	size_t available = fSize - fScan;
	size_t take = fLeft < available ? (size_t)fLeft : available;
	fScan += take;
	fLeft -= take;
	if (fLeft > 0)
		return false;
	if (next == kDone)
		_Finish(fScan);
	else
		fPhase = next;
	return true;
}

bool ResponseFraming::_ChunkSize(const std::string& response)
{
	size_t lineFeed = response.find('\n', fScan);
	if (lineFeed == std::string::npos) {
		if (fSize - fScan > kMaxChunkLine)
			_Fail("a chunk size line of more than " + std::to_string(kMaxChunkLine) + " bytes");
		return false;
	}
	std::string line = LineAt(response, fScan, lineFeed);
	size_t digits = 0;
	unsigned long long size = 0;
	while (digits < line.size() && isxdigit((unsigned char)line[digits])) {
		int c = tolower((unsigned char)line[digits]);
		size = size * 16 + (unsigned long long)(c <= '9' ? c - '0' : c - 'a' + 10);
		digits++;
	}
	// After the size only white space or extensions (";name=value").
	std::string rest = Trimmed(line.substr(digits), kHeaderBlanks);
	if (digits == 0 || digits > kMaxChunkDigits || (!rest.empty() && rest[0] != ';')) {
		_Fail("an unreadable chunk size \"" + line + "\"");
		return false;
	}
	fScan = lineFeed + 1;
	fLeft = size;
	fPhase = size == 0 ? kTrailer : kChunkData;
	return true;
}

bool ResponseFraming::_ChunkDataEnd(const std::string& response)
{
	if (fScan >= fSize)
		return false;
	if (response[fScan] == '\r') {
		if (fScan + 1 >= fSize)
			return false;
		fScan++;
	}
	if (response[fScan] != '\n') {
		_Fail("a chunk longer than its size");
		return false;
	}
	fScan++;
	fPhase = kChunkSize;
	return true;
}

bool ResponseFraming::_Trailer(const std::string& response)
{
	size_t lineFeed = response.find('\n', fScan);
	if (lineFeed == std::string::npos) {
		if (fSize - fScan > kMaxHead)
			_Fail("a trailer of more than " + std::to_string(kMaxHead) + " bytes");
		return false;
	}
	bool empty = LineAt(response, fScan, lineFeed).empty();
	fScan = lineFeed + 1;
	if (empty)
		_Finish(fScan);
	return true;
}

void ResponseFraming::_Finish(size_t end)
{
	fEnd = end;
	fPhase = kDone;
	fState = kComplete;
}

void ResponseFraming::_Fail(const std::string& problem)
{
	fProblem = problem;
	fState = kMalformed;
}

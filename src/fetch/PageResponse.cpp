/*
 * Takes apart HTTP/1.0 and 1.1 responses held as raw bytes in a string: status, header values,
 * body and redirect target. StatusCode, HeaderValue and ResponseBody all start from
 * FindStatusLine, which passes over interim responses, so they speak of the same final one;
 * HeadEnd tells where its header lines stop and its body begins. ResponseBody undoes chunking, and
 * UnpackBody then undoes compression on such a body, with page still needed for its headers.
 * Nothing is kept between calls.
 */
#include "fetch/PageResponse.h"
#include "net/Gzip.h"
#include "text/TextTools.h"

#include <cctype>

namespace {

const size_t kStatusLineLength = 20;

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
	size_t i = 0;
	for (; i < a.size() && b[i] != '\0'; i++) {
		if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i]))
			return false;
	}
	return i == a.size() && b[i] == '\0';
}

// The lines of the head that begins at start and ends at end.
bool FieldOfHead(const std::string& page, size_t start, size_t end, const char* name,
	std::string* value)
{
	// Starting at the first line break leaves out the status line.
	size_t lineStart = page.find('\n', start);
	while (lineStart != std::string::npos && lineStart + 1 < end) {
		lineStart++;
		size_t next = page.find('\n', lineStart);
		size_t lineEnd = next == std::string::npos || next > end ? end : next;
		std::string line = page.substr(lineStart, lineEnd - lineStart);
		size_t colon = line.find(':');
		// The name must fill all that stands before the colon; the first match wins when a field
		// is repeated, and value stays untouched when none matches.
		if (colon != std::string::npos && EqualsIgnoringCase(line.substr(0, colon), name)) {
			*value = Trimmed(line.substr(colon + 1));
			return true;
		}
		lineStart = next;
	}
	return false;
}

bool LocationHeader(const std::string& page, std::string* target)
{
	return HeaderValue(page, "location", target) && !target->empty();
}

// The chunks of a chunked body joined; false when a size line cannot be read.
bool Dechunked(const std::string& body, std::string* out)
{
	size_t at = 0;
	out->clear();
	while (at < body.size()) {
		size_t lineEnd = body.find('\n', at);
		if (lineEnd == std::string::npos)
			return false;
		size_t digits = at;
		unsigned long long size = 0;
		// Sixteen hex digits fill 64 bits, so size cannot overflow; "1a" gives 1 * 16 + 10 = 26.
		while (digits < lineEnd && isxdigit((unsigned char)body[digits]) && digits - at < 16) {
			int c = tolower((unsigned char)body[digits]);
			size = size * 16 + (unsigned long long)(c <= '9' ? c - '0' : c - 'a' + 10);
			digits++;
		}
		if (digits == at)
			return false;
		at = lineEnd + 1;
		// Only a zero chunk ends the body well: what follows it is ignored, and a body that runs
		// out before it is refused.
		if (size == 0)
			return true;
		// at is at most body.size() here, so the subtraction cannot wrap, as at + size could for a
		// huge size.
		if (size > body.size() - at)
			return false;
		out->append(body, at, (size_t)size);
		at += (size_t)size;
		if (body.compare(at, 2, "\r\n") == 0)
			at += 2;
		else if (body.compare(at, 1, "\n") == 0)
			at += 1;
	}
	return false;
}

bool BodyLink(const std::string& page, std::string* target)
{
	size_t at = page.find("moved <A HREF=");
	if (at == std::string::npos)
		return false;
	// The text searched for has 14 characters: with at = 0 the opening quote is at 14 and the link
	// starts at 15.
	size_t quote = page.find('"', at + 16);
	if (quote == std::string::npos)
		return false;
	*target = page.substr(at + 15, quote - (at + 15));
	return true;
}

}  // namespace

// An interim head is skipped by going on at its HeadEnd; npos when that head is unfinished or no
// status line follows. A status line with an unreadable number still counts as found.
size_t FindStatusLine(const std::string& page)
{
	size_t at = page.find_first_not_of("\r\n");
	while (at != std::string::npos) {
		int status = StatusNumberAt(page, at);
		if (status < 0)
			return std::string::npos;
		if (!IsInterimStatus(status))
			return at;
		at = HeadEnd(page, at);
	}
	return std::string::npos;
}

// Gives -1 for no status line and 0 for a code that is not three digits: "HTTP/1.1 2000" gives 0.
// at must not lie past the end of page, or compare throws.
int StatusNumberAt(const std::string& page, size_t at)
{
	if (page.compare(at, 8, "HTTP/1.1") != 0 && page.compare(at, 8, "HTTP/1.0") != 0)
		return -1;
	size_t code = at + 8;
	if (code >= page.size() || (page[code] != ' ' && page[code] != '\t'))
		return -1;
	code = page.find_first_not_of(" \t", code);
	if (code == std::string::npos || code + 3 > page.size())
		return 0;
	int status = 0;
	for (size_t i = code; i < code + 3; i++) {
		if (!isdigit((unsigned char)page[i]))
			return 0;
		status = status * 10 + (page[i] - '0');
	}
	if (code + 3 < page.size() && isdigit((unsigned char)page[code + 3]))
		return 0;
	return status;
}

// 101 counts as final, since the connection changes protocol after it.
bool IsInterimStatus(int status)
{
	return status >= 100 && status < 200 && status != 101;
}

// The offset just past the blank line: in "A\r\n\r\nB" the line break at 2 gives 5, where B
// stands.
size_t HeadEnd(const std::string& page, size_t from)
{
	for (size_t at = page.find('\n', from); at != std::string::npos; at = page.find('\n', at + 1)) {
		if (at + 1 < page.size() && page[at + 1] == '\n')
			return at + 2;
		if (at + 2 < page.size() && page[at + 1] == '\r' && page[at + 2] == '\n')
			return at + 3;
	}
	return std::string::npos;
}

bool HeaderValue(const std::string& page, const char* name, std::string* value)
{
	size_t start = FindStatusLine(page);
	if (start == std::string::npos)
		return false;
	size_t end = HeadEnd(page, start);
	return FieldOfHead(page, start, end == std::string::npos ? page.size() : end, name, value);
}

bool ResponseBody(const std::string& page, std::string* body)
{
	size_t start = FindStatusLine(page);
	size_t end = start == std::string::npos ? start : HeadEnd(page, start);
	if (end == std::string::npos)
		return false;
	std::string transfer;
	HeaderValue(page, "transfer-encoding", &transfer);
	for (char& c : transfer)
		c = (char)tolower((unsigned char)c);
	// "gzip, chunked" matches too; only the chunking is removed then.
	if (transfer.size() >= 7 && transfer.compare(transfer.size() - 7, 7, "chunked") == 0)
		return Dechunked(page.substr(end), body);
	*body = page.substr(end);
	return true;
}

bool StatusCode(const std::string& page, std::string* code)
{
	size_t at = FindStatusLine(page);
	if (at == std::string::npos)
		return false;
	std::string line = page.substr(at, kStatusLineLength);
	const char* separators = " \t\r\n";
	size_t first = line.find_first_of(separators);
	if (first == std::string::npos)
		return false;
	size_t start = line.find_first_not_of(separators, first);
	if (start == std::string::npos)
		return false;
	size_t end = line.find_first_of(separators, start);
	*code = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
	return true;
}

bool RedirectTarget(const std::string& page, std::string* target)
{
	return LocationHeader(page, target) || BodyLink(page, target);
}

// body is replaced only when Inflate succeeds; without a sign of compression it stays as it is and
// the result is true.
bool UnpackBody(const std::string& page, size_t limit, std::string* body, std::string* error)
{
	std::string coding;
	HeaderValue(page, "content-encoding", &coding);
	coding = Lowered(coding);
	if (coding.find("gzip") == std::string::npos && coding.find("deflate") == std::string::npos
		&& body->compare(0, 2, "\x1f\x8b") != 0)
		return true;
	std::string unpacked;
	if (!Inflate(*body, limit, &unpacked, error))
		return false;
	body->swap(unpacked);
	return true;
}

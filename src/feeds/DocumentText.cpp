#include "feeds/DocumentText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "UTF8.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The most blanks (or NUL bytes) the converter lets stand before a
// declaration, and the most it reads of the declaration before "encoding".
const size_t kMaxLeadingBlanks = 1024;
const size_t kMaxBeforeEncoding = 300;
// The longest label read.
const size_t kMaxLabel = 40;

struct Mark {
	const char* bytes;
	size_t length;
	const char* encoding;
	// The bytes of one code unit: what is skipped where no character is.
	size_t unit;
};

// The byte-order marks, UTF-32's before UTF-16's, whose mark begins it.
const Mark kMarks[] = {
	{"\xEF\xBB\xBF", 3, "UTF-8", 1},
	{"\0\0\xFE\xFF", 4, "UTF-32BE", 4},
	{"\xFF\xFE\0\0", 4, "UTF-32LE", 4},
	{"\xFE\xFF", 2, "UTF-16BE", 2},
	{"\xFF\xFE", 2, "UTF-16LE", 2},
};

// The labels (lower case, letters and digits only) that name a smaller set
// of characters than the documents so labelled are written in, and the
// encoding browsers and the converter read them as.
const struct {
	const char* encoding;
	const char* labels;
} kSupersets[] = {
	{"WINDOWS-1252",
		" iso88591 iso885911987 latin1 l1 usascii ascii ansix341968 cp819 ibm819 isoir100 "
		"csisolatin1 "},
	{"GBK", " gb2312 gb231280 csgb2312 csiso58gb231280 euccn xeuccn chinese isoir58 xgbk "},
	{"BIG5-HKSCS", " big5 csbig5 cnbig5 xxbig5 "},
	{"CP932", " shiftjis sjis xsjis mskanji csshiftjis "},
	{"CP949", " euckr cseuckr ksc56011987 ksc5601 korean isoir149 "},
	{"WINDOWS-1254", " iso88599 latin5 l5 isoir148 csisolatin5 "},
	{"CP874", " tis620 cstis620 iso885911 dos874 "},
};

// One of the C library's converters, from an encoding to UTF-8.
class Decoder {
public:
	explicit Decoder(const char* encoding) : fHandle(iconv_open("UTF-8", encoding)) {}
	~Decoder()
	{
		if (IsOpen())
			iconv_close(fHandle);
	}
	Decoder(const Decoder&) = delete;
	Decoder& operator=(const Decoder&) = delete;

	bool IsOpen() const { return fHandle != (iconv_t)-1; }

	// length bytes decoded onto text, each sequence that is no character
	// (unit bytes of it passed over) as U+FFFD, or, with latin1 set, each
	// byte that is none as ISO-8859-1 reads it.
	void Append(const char* bytes, size_t length, size_t unit, bool latin1, std::string* text)
	{
		char* in = const_cast<char*>(bytes);
		size_t left = length;
		char buffer[16384];
		while (left > 0) {
			char* out = buffer;
			size_t room = sizeof(buffer);
			size_t result = iconv(fHandle, &in, &left, &out, &room);
			int error = errno;
			text->append(buffer, size_t(out - buffer));
			if (result != (size_t)-1 || (error == E2BIG && out != buffer))
				continue;
			// No character here (EILSEQ), or one that the end cuts short
			// (EINVAL).
			size_t skip = latin1 ? 1 : std::min(unit, left);
			if (latin1)
				utf8_append((unsigned char)*in, text);
			else
				text->append(kReplacement);
			in += skip;
			left -= skip;
		}
		// A stateful encoding (ISO-2022-JP) starts the next text afresh.
		iconv(fHandle, nullptr, nullptr, nullptr, nullptr);
	}

	std::string Decoded(const char* bytes, size_t length, size_t unit)
	{
		std::string text;
		text.reserve(length + length / 2);
		Append(bytes, length, unit, false, &text);
		return text;
	}

private:
	iconv_t fHandle;
};

bool IsLabelCharacter(char c)
{
	return isalnum((unsigned char)c) || strchr("._:-+", c) != nullptr;
}

// The label that begins at, as the converter reads one; "" when none does.
std::string LabelAt(const std::string& text, size_t at)
{
	size_t end = at;
	while (end < text.size() && end - at < kMaxLabel && IsLabelCharacter(text[end]))
		end++;
	return text.substr(at, end - at);
}

bool IsXmlBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

size_t PastXmlBlanks(const std::string& text, size_t at)
{
	while (at < text.size() && IsXmlBlank(text[at]))
		at++;
	return at;
}

// The encoding that the XML declaration at the start of body names; "" when
// it names none.
std::string DeclaredEncoding(const std::string& body)
{
	size_t at = 0;
	while (at < body.size() && at < kMaxLeadingBlanks
		   && (isspace((unsigned char)body[at]) || body[at] == '\0'))
		at++;
	if (body.compare(at, 5, "<?xml") != 0 || at + 5 >= body.size() || !IsXmlBlank(body[at + 5]))
		return "";
	size_t start = at + 6;
	size_t close = body.find('>', start);
	for (size_t name = body.find("encoding", start);
		 name != std::string::npos && name <= start + kMaxBeforeEncoding && name < close;
		 name = body.find("encoding", name + 1)) {
		size_t equals = PastXmlBlanks(body, name + 8);
		if (equals >= body.size() || body[equals] != '=')
			continue;
		size_t quote = PastXmlBlanks(body, equals + 1);
		if (quote >= body.size() || (body[quote] != '"' && body[quote] != '\''))
			continue;
		std::string label = LabelAt(body, quote + 1);
		size_t end = quote + 1 + label.size();
		if (!label.empty() && end < body.size() && (body[end] == '"' || body[end] == '\''))
			return label;
	}
	return "";
}

// The label as lower-case letters and digits: "shiftjis" for "Shift_JIS".
std::string Folded(const std::string& label)
{
	std::string folded;
	for (char c : label) {
		if (isalnum((unsigned char)c))
			folded += (char)tolower((unsigned char)c);
	}
	return folded;
}

// The encoding to read a document labelled label as; "" for a label of
// UTF-8, whose documents are read as those that name nothing.
std::string EncodingOfLabel(const std::string& label)
{
	std::string folded = Folded(label);
	if (folded.empty() || folded == "utf8" || folded == "unicode11utf8")
		return "";
	for (const auto& superset : kSupersets) {
		if (strstr(superset.labels, (" " + folded + " ").c_str()) != nullptr)
			return superset.encoding;
	}
	return label;
}

// Whether the decoder reads ASCII as ASCII: a label found by reading the
// bytes as ASCII cannot be true of an encoding that does not.
bool ReadsAsciiAsAscii(Decoder& decoder)
{
	const char ascii[] = "<?xml encoding=\"\"?>";
	return decoder.Decoded(ascii, sizeof(ascii) - 1, 1) == ascii;
}

// The encoding the zero bytes of UTF-16 or UTF-32 show in a text without a
// mark: "<" between zeros, and for UTF-16 a name or "?" or "!" after it.
const Mark* WideSignature(const std::string& body)
{
	static const Mark kWide[] = {
		{"", 0, "UTF-32LE", 4},
		{"", 0, "UTF-32BE", 4},
		{"", 0, "UTF-16LE", 2},
		{"", 0, "UTF-16BE", 2},
	};
	if (body.size() < 4)
		return nullptr;
	auto follows = [](char c) { return isalpha((unsigned char)c) || c == '?' || c == '!'; };
	if (body.compare(0, 4, std::string("<\0\0\0", 4)) == 0)
		return &kWide[0];
	if (body.compare(0, 4, std::string("\0\0\0<", 4)) == 0)
		return &kWide[1];
	if (body[0] == '<' && body[1] == '\0' && follows(body[2]) && body[3] == '\0')
		return &kWide[2];
	if (body[0] == '\0' && body[1] == '<' && body[2] == '\0' && follows(body[3]))
		return &kWide[3];
	return nullptr;
}

// bytes as UTF-8 where they are; each other byte as windows-1252 reads it.
std::string LenientUtf8(const char* bytes, size_t length)
{
	Decoder windows1252("WINDOWS-1252");
	std::string text;
	text.reserve(length + length / 4);
	for (size_t at = 0; at < length;) {
		size_t stray = at;
		uint32 code;
		int32 bytesRead;
		while (stray < length && !utf8_decode(bytes + stray, length - stray, &code, &bytesRead))
			stray++;
		if (stray > at) {
			// Without the converter (a C library that has none) a byte
			// reads as ISO-8859-1.
			if (windows1252.IsOpen())
				windows1252.Append(bytes + at, stray - at, 1, true, &text);
			else {
				for (size_t i = at; i < stray; i++)
					utf8_append((unsigned char)bytes[i], &text);
			}
			at = stray;
			continue;
		}
		text.append(bytes + at, size_t(bytesRead));
		at += size_t(bytesRead);
	}
	return text;
}

bool HasNonAscii(const std::string& body)
{
	for (char c : body) {
		if ((unsigned char)c >= 0x80)
			return true;
	}
	return false;
}

}  // namespace

std::string DocumentText(const std::string& body, const std::string& contentType)
{
	for (const Mark& mark : kMarks) {
		if (body.compare(0, mark.length, mark.bytes, mark.length) != 0)
			continue;
		const char* rest = body.data() + mark.length;
		size_t length = body.size() - mark.length;
		if (mark.unit == 1)
			return LenientUtf8(rest, length);
		Decoder decoder(mark.encoding);
		if (decoder.IsOpen())
			return decoder.Decoded(rest, length, mark.unit);
	}
	if (const Mark* wide = WideSignature(body)) {
		Decoder decoder(wide->encoding);
		if (decoder.IsOpen())
			return decoder.Decoded(body.data(), body.size(), wide->unit);
	}
	if (utf8_is_valid(body.data(), body.size()) && HasNonAscii(body))
		return body;
	for (const std::string& label : {DeclaredEncoding(body), CharsetOfContentType(contentType)}) {
		std::string encoding = EncodingOfLabel(label);
		if (encoding.empty())
			continue;
		Decoder decoder(encoding.c_str());
		if (decoder.IsOpen() && ReadsAsciiAsAscii(decoder))
			return decoder.Decoded(body.data(), body.size(), 1);
	}
	return LenientUtf8(body.data(), body.size());
}

std::string CharsetOfContentType(const std::string& contentType)
{
	std::string lowered = contentType;
	for (char& c : lowered)
		c = (char)tolower((unsigned char)c);
	auto pastSpaces = [&lowered](size_t at) {
		while (at < lowered.size() && (lowered[at] == ' ' || lowered[at] == '\t'))
			at++;
		return at;
	};
	for (size_t name = lowered.find("charset"); name != std::string::npos;
		 name = lowered.find("charset", name + 1)) {
		size_t equals = pastSpaces(name + 7);
		if (equals >= lowered.size() || lowered[equals] != '=')
			continue;
		size_t at = pastSpaces(equals + 1);
		if (at < lowered.size() && (lowered[at] == '"' || lowered[at] == '\''))
			at++;
		std::string label = LabelAt(contentType, at);
		if (!label.empty())
			return label;
	}
	return "";
}

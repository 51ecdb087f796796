#include "feeds/XmlInput.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <strings.h>

namespace {

// The longest reference the mend looks at, "&" and ";" left out.
const size_t kMaxReferenceName = 32;

// Mends one text (see MendedReferences).
class ReferenceMend {
public:
	ReferenceMend(const std::string& text, xmlCharEncoding encoding)
		: fText(text), fEncoding(encoding), fWidth(1), fBigEndian(false)
	{
	}

	std::string Mended()
	{
		switch (fEncoding) {
			case XML_CHAR_ENCODING_NONE:
			case XML_CHAR_ENCODING_UTF8:
				break;
			case XML_CHAR_ENCODING_UTF16LE:
				fWidth = 2;
				break;
			case XML_CHAR_ENCODING_UTF16BE:
				fWidth = 2;
				fBigEndian = true;
				break;
			default:
				return fText;
		}
		return _Walk();
	}

private:
	size_t _Units() const { return fText.size() / fWidth; }

	unsigned _At(size_t unit) const
	{
		if (unit >= _Units())
			return 0;
		const unsigned char* bytes = (const unsigned char*)fText.data() + unit * fWidth;
		if (fWidth == 1)
			return bytes[0];
		return fBigEndian ? (bytes[0] << 8) | bytes[1] : bytes[0] | (bytes[1] << 8);
	}

	bool _StartsAt(size_t unit, const char* ascii) const
	{
		for (size_t i = 0; ascii[i] != '\0'; i++) {
			if (_At(unit + i) != (unsigned char)ascii[i])
				return false;
		}
		return true;
	}

	// The unit just past the first end at or after unit; the end of the text
	// when none comes.
	size_t _Past(size_t unit, const char* end) const
	{
		for (; unit < _Units(); unit++) {
			if (_StartsAt(unit, end))
				return unit + strlen(end);
		}
		return _Units();
	}

	void _Put(const std::string& ascii)
	{
		for (char c : ascii) {
			if (fWidth == 2 && fBigEndian)
				fOut += '\0';
			fOut += c;
			if (fWidth == 2 && !fBigEndian)
				fOut += '\0';
		}
	}

	// The name of the reference whose "&" is at unit, without "&" and ";",
	// and whether one ends there at all.
	bool _Reference(size_t unit, std::string* name) const
	{
		for (size_t at = unit + 1; at <= unit + 1 + kMaxReferenceName; at++) {
			unsigned c = _At(at);
			if (c == ';')
				return !name->empty();
			if (c >= 0x80 || !(isalnum((int)c) || strchr("#._:-", (int)c) != nullptr))
				return false;
			*name += (char)c;
		}
		return false;
	}

	// What the "&" at unit is to become: "" to keep it as it is.
	static std::string _Mend(bool ended, const std::string& name)
	{
		if (!ended)
			return "&amp;";
		if (name[0] == '#') {
			bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
			std::string digits = name.substr(hex ? 2 : 1);
			bool number = !digits.empty()
						  && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789")
								 == std::string::npos;
			return number ? "" : "&amp;";
		}
		for (const char* known : {"amp", "lt", "gt", "quot", "apos"}) {
			if (name == known)
				return "";
		}
		if (const htmlEntityDesc* html = htmlEntityLookup((const xmlChar*)name.c_str()))
			return "&#" + std::to_string(html->value) + ";";
		return "&amp;";
	}

	std::string _Walk()
	{
		fOut.reserve(fText.size() + fText.size() / 16);
		size_t copied = 0;
		for (size_t unit = 0; unit < _Units();) {
			unsigned c = _At(unit);
			if (c == '<'
				&& (_StartsAt(unit, "<!--") || _StartsAt(unit, "<![CDATA[")
					|| _StartsAt(unit, "<?"))) {
				unit = _Past(unit, _StartsAt(unit, "<!--") ? "-->"
								   : _StartsAt(unit, "<?") ? "?>"
														   : "]]>");
				continue;
			}
			if (c != '&') {
				unit++;
				continue;
			}
			std::string name;
			bool ended = _Reference(unit, &name);
			std::string replacement = _Mend(ended, name);
			// An HTML name goes whole; of what is no reference only the "&"
			// goes, and the rest is text.
			size_t length = ended && replacement != "&amp;" ? name.size() + 2 : 1;
			if (!replacement.empty()) {
				fOut.append(fText, copied * fWidth, (unit - copied) * fWidth);
				_Put(replacement);
				copied = unit + length;
			}
			unit += length;
		}
		fOut.append(fText, copied * fWidth, std::string::npos);
		return fOut;
	}

	const std::string& fText;
	xmlCharEncoding fEncoding;
	size_t fWidth;
	bool fBigEndian;
	std::string fOut;
};

}  // namespace

std::string MendedReferences(const std::string& text, xmlCharEncoding encoding)
{
	return ReferenceMend(text, encoding).Mended();
}

// The encoding the first bytes of text show: a byte order mark, or "<?" in
// UTF-16 or UCS-4.
xmlCharEncoding Signature(const std::string& text)
{
	unsigned char start[4] = {};
	size_t length = std::min<size_t>(text.size(), 4);
	memcpy(start, text.data(), length);
	return xmlDetectCharEncoding(start, (int)length);
}

// The name without its prefix: "outline" for "x:outline", whatever the case.
bool HasLocalName(const xmlChar* name, const char* wanted)
{
	const char* local = strrchr((const char*)name, ':');
	return strcasecmp(local != nullptr ? local + 1 : (const char*)name, wanted) == 0;
}

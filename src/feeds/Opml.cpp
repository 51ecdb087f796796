#include "feeds/Opml.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <strings.h>

#include "text/TextTools.h"

namespace {

// What the parser is given: never anything from outside the text (no DTD,
// no external entity, no network), no expansion of the entities the text
// declares, nothing written to the error stream, and a text that is no
// well-formed XML read on past its faults as far as it makes sense.
const int kParseOptions =
	XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The longest reference the mend looks at, "&" and ";" left out.
const size_t kMaxReferenceName = 32;

bool IsXmlCharacter(unsigned long code)
{
	return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
		   || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The character whose UTF-8 begins at text[at], and its length in bytes;
// length 0 when no well-formed UTF-8 begins there (an overlong form, a
// surrogate, beyond U+10FFFF, a sequence cut short).
unsigned long DecodeUtf8(const std::string& text, size_t at, size_t* length)
{
	unsigned char lead = (unsigned char)text[at];
	size_t count = lead < 0x80   ? 1
				   : lead < 0xC2 ? 0
				   : lead < 0xE0 ? 2
				   : lead < 0xF0 ? 3
				   : lead < 0xF5 ? 4
								 : 0;
	*length = 0;
	if (count == 0 || at + count > text.size())
		return 0;
	unsigned long code = count == 1 ? lead : lead & (0x7F >> count);
	for (size_t i = 1; i < count; i++) {
		unsigned char next = (unsigned char)text[at + i];
		if ((next & 0xC0) != 0x80)
			return 0;
		code = (code << 6) | (next & 0x3F);
	}
	static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
	if (code < kLeast[count] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
		return 0;
	*length = count;
	return code;
}

// text with only what XML 1.0 can hold: the characters it forbids left out,
// each byte that begins no well-formed UTF-8 (with the continuation bytes
// after it) as U+FFFD.
std::string XmlCharacters(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (size_t at = 0; at < text.size();) {
		size_t length;
		unsigned long code = DecodeUtf8(text, at, &length);
		if (length == 0) {
			out += "\xEF\xBF\xBD";
			for (at++; at < text.size() && ((unsigned char)text[at] & 0xC0) == 0x80; at++) {
			}
			continue;
		}
		if (IsXmlCharacter(code))
			out.append(text, at, length);
		at += length;
	}
	return out;
}

bool IsUtf8(const std::string& text)
{
	for (size_t at = 0, length; at < text.size(); at += length) {
		DecodeUtf8(text, at, &length);
		if (length == 0)
			return false;
	}
	return true;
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

// The text as libxml2 will read it, with what real OPML files get wrong
// mended beforehand, since its parser drops the next name and what follows
// it: an "&" that begins no character reference and none of XML's five
// entities is written "&amp;", unless it names one of HTML's characters,
// which becomes a character reference. So neither is lost, and an entity
// that the text declares is read as the text of its reference, never
// expanded. Comments, CDATA sections and processing instructions are passed
// over. The text is looked at in its code units: bytes, or the 16-bit units
// of UTF-16; a text in neither (UCS-4, EBCDIC) is left as it is.
class ReferenceMend {
public:
	explicit ReferenceMend(const std::string& text) : fText(text), fWidth(1), fBigEndian(false) {}

	std::string Mended()
	{
		switch (Signature(fText)) {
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
	size_t fWidth;
	bool fBigEndian;
	std::string fOut;
};

// The second argument of libxml2's error hook, which its later versions made
// a pointer to const.
template <typename> struct SecondArgument;
template <typename R, typename A, typename B> struct SecondArgument<R (*)(A, B)> {
	using type = B;
};

// What the parser's events make of a text.
struct OpmlRead {
	std::vector<OpmlFeed>* feeds = nullptr;
	// The first fault the parser met, as "line N: what".
	std::string fault;
	bool sawRoot = false;
	bool isOpml = false;
};

OpmlRead* ReadOf(void* parser)
{
	return (OpmlRead*)((xmlParserCtxtPtr)parser)->_private;
}

void KeepFirstFault(void* parser, SecondArgument<xmlStructuredErrorFunc>::type fault)
{
	OpmlRead* read = ReadOf(parser);
	// Only what breaks the rules of XML itself: an undeclared namespace
	// prefix, say, is no fault of the file's structure.
	if (fault == nullptr || fault->level < XML_ERR_FATAL || !read->fault.empty())
		return;
	read->fault = "line " + std::to_string(fault->line) + ": "
				  + Trimmed(fault->message != nullptr ? fault->message : "unknown fault");
}

// The name without its prefix: "outline" for "x:outline", whatever the case.
bool HasLocalName(const xmlChar* name, const char* wanted)
{
	const char* local = strrchr((const char*)name, ':');
	return strcasecmp(local != nullptr ? local + 1 : (const char*)name, wanted) == 0;
}

// The value of the first attribute of that local name, whatever the case
// ("xmlurl", "XMLURL"), "" when there is none. attributes holds five
// pointers for each: local name, prefix, namespace, value, end of value.
std::string Attribute(xmlParserCtxtPtr parser, int count, const xmlChar** attributes,
	const char* name)
{
	for (int i = 0; i < count; i++) {
		const xmlChar** attribute = attributes + 5 * i;
		if (!HasLocalName(attribute[0], name))
			continue;
		std::string value((const char*)attribute[3], (size_t)(attribute[4] - attribute[3]));
		// The parser hands an "&" on as "&#38;"; the tree builder's own
		// reading of the value writes it out. Only the text is kept: a
		// reference to an entity stays unexpanded.
		if (value.find('&') != std::string::npos) {
			xmlNodePtr parts =
				xmlStringLenGetNodeList(parser->myDoc, attribute[3], (int)value.size());
			value.clear();
			for (xmlNodePtr part = parts; part != nullptr; part = part->next) {
				if (part->type == XML_TEXT_NODE && part->content != nullptr)
					value += (const char*)part->content;
			}
			xmlFreeNodeList(parts);
		}
		return Trimmed(XmlCharacters(value));
	}
	return "";
}

void StartElement(void* parser, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
	const xmlChar**, int attributeCount, int, const xmlChar** attributes)
{
	OpmlRead* read = ReadOf(parser);
	if (!read->sawRoot) {
		read->sawRoot = true;
		read->isOpml = HasLocalName(localName, "opml");
		if (!read->isOpml)
			xmlStopParser((xmlParserCtxtPtr)parser);
		return;
	}
	if (!HasLocalName(localName, "outline"))
		return;
	xmlParserCtxtPtr context = (xmlParserCtxtPtr)parser;
	std::string address = Attribute(context, attributeCount, attributes, "xmlUrl");
	if (address.empty())
		return;
	std::string name = Attribute(context, attributeCount, attributes, "text");
	if (name.empty())
		name = Attribute(context, attributeCount, attributes, "title");
	read->feeds->push_back({name, address});
}

struct DocumentFree {
	void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

struct ParserFree {
	void operator()(xmlParserCtxtPtr parser) const { xmlFreeParserCtxt(parser); }
};

// The text parsed as encoding (as it declares, when null) into read. The
// elements are taken as the parser meets them and no tree is built (as a
// tree, 100,000 outlines take 150 MB); the document that comes back holds
// what the text declares and in which encoding it was read.
Document Parse(const std::string& text, const char* encoding, OpmlRead* read)
{
	read->feeds->clear();
	read->fault.clear();
	read->sawRoot = read->isOpml = false;
	std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlNewParserCtxt());
	if (parser == nullptr) {
		read->fault = "no memory for the parser";
		return nullptr;
	}
	xmlSAXHandler* events = parser->sax;
	events->startElementNs = StartElement;
	events->endElementNs = nullptr;
	events->characters = events->ignorableWhitespace = nullptr;
	events->cdataBlock = nullptr;
	events->comment = nullptr;
	events->processingInstruction = nullptr;
	events->reference = nullptr;
	events->serror = KeepFirstFault;
	parser->_private = read;
	return Document(xmlCtxtReadMemory(parser.get(), text.data(), (int)text.size(), nullptr,
		encoding, kParseOptions));
}

// Whether a text that declares no encoding is to be read again as
// windows-1252: it has no byte order mark and no UTF-16 in its first bytes,
// and is no UTF-8 either. A file written by an old program in its system's
// code page looks so.
bool IsUndeclaredCodePage(const std::string& text, const xmlDoc* document)
{
	if (document->encoding != nullptr || text.compare(0, 3, "\xEF\xBB\xBF") == 0)
		return false;
	xmlCharEncoding detected = Signature(text);
	return (detected == XML_CHAR_ENCODING_NONE || detected == XML_CHAR_ENCODING_UTF8)
		   && !IsUtf8(text);
}

// Text as libxml2 takes it.
const xmlChar* Xml(const char* text)
{
	return (const xmlChar*)text;
}

const xmlChar* Xml(const std::string& text)
{
	return (const xmlChar*)text.c_str();
}

std::string Rfc822Date(time_t when)
{
	char text[64];
	struct tm parts;
	gmtime_r(&when, &parts);
	static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
	static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
		"Sep", "Oct", "Nov", "Dec"};
	snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday],
		parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
		parts.tm_sec);
	return text;
}

}  // namespace

bool ReadOpml(const std::string& text, std::vector<OpmlFeed>* feeds, std::string* error,
	std::string* fault)
{
	xmlInitParser();
	feeds->clear();
	std::string mended = ReferenceMend(text).Mended();
	// The parser counts bytes in an int.
	if (mended.size() > (size_t)INT_MAX) {
		*error = "too large for an OPML file";
		return false;
	}
	OpmlRead read;
	read.feeds = feeds;
	Document document = Parse(mended, nullptr, &read);
	if (read.isOpml && document != nullptr && IsUndeclaredCodePage(mended, document.get())) {
		// windows-1252 leaves five bytes without a character; ISO-8859-1 has
		// one for every byte.
		bool latin1 = mended.find_first_of("\x81\x8D\x8F\x90\x9D") != std::string::npos;
		document = Parse(mended, latin1 ? "ISO-8859-1" : "windows-1252", &read);
	}
	if (fault != nullptr)
		*fault = read.fault;
	if (!read.isOpml) {
		feeds->clear();
		*error = read.sawRoot || read.fault.empty()
					 ? "not an OPML file (its first element is no <opml>)"
					 : "not an OPML file (" + read.fault + ")";
		return false;
	}
	return true;
}

std::string WriteOpml(const std::vector<OpmlFeed>& feeds, const std::string& title, time_t created)
{
	xmlInitParser();
	Document document(xmlNewDoc(Xml("1.0")));
	xmlNodePtr opml = document != nullptr
						  ? xmlNewDocNode(document.get(), nullptr, Xml("opml"), nullptr)
						  : nullptr;
	if (opml == nullptr)
		return "";
	xmlDocSetRootElement(document.get(), opml);
	// Every node and attribute is the document's once made: freeing it frees
	// them, and one that could not be made leaves the document unwritten.
	bool made = xmlNewProp(opml, Xml("version"), Xml("2.0")) != nullptr;
	xmlNodePtr head = xmlNewChild(opml, nullptr, Xml("head"), nullptr);
	// xmlNewTextChild takes its text as it is; xmlNewChild would read
	// references in it.
	made =
		made && head != nullptr
		&& xmlNewTextChild(head, nullptr, Xml("title"), Xml(XmlCharacters(title))) != nullptr
		&& xmlNewTextChild(head, nullptr, Xml("dateCreated"), Xml(Rfc822Date(created))) != nullptr;
	xmlNodePtr body = xmlNewChild(opml, nullptr, Xml("body"), nullptr);
	made = made && body != nullptr;
	for (size_t i = 0; made && i < feeds.size(); i++) {
		xmlNodePtr outline = xmlNewChild(body, nullptr, Xml("outline"), nullptr);
		std::string name = XmlCharacters(feeds[i].name);
		made =
			outline != nullptr && xmlNewProp(outline, Xml("type"), Xml("rss")) != nullptr
			&& xmlNewProp(outline, Xml("text"), Xml(name)) != nullptr
			&& xmlNewProp(outline, Xml("title"), Xml(name)) != nullptr
			&& xmlNewProp(outline, Xml("xmlUrl"), Xml(XmlCharacters(feeds[i].address))) != nullptr;
	}
	if (!made)
		return "";
	xmlChar* written = nullptr;
	int size = 0;
	xmlDocDumpFormatMemoryEnc(document.get(), &written, &size, "UTF-8", 1);
	std::string text = written != nullptr ? std::string((const char*)written, (size_t)size) : "";
	xmlFree(written);
	return text;
}

#include "feeds/Opml.h"

#include <climits>
#include <cstdio>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

#include "UTF8.h"
#include "feeds/XmlInput.h"
#include "text/TextTools.h"

namespace {

bool IsXmlCharacter(unsigned long code)
{
	return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
		   || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// text with only what XML 1.0 can hold: the characters it forbids left out,
// each byte that begins no well-formed UTF-8 (with the continuation bytes
// after it) as U+FFFD.
std::string XmlCharacters(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (size_t at = 0; at < text.size();) {
		uint32 code;
		int32 length;
		if (!utf8_decode(text.data() + at, text.size() - at, &code, &length)) {
			out += "\xEF\xBF\xBD";
			for (at += size_t(length); at < text.size() && utf8_is_continuation(text[at]); at++) {
			}
			continue;
		}
		if (IsXmlCharacter(code))
			out.append(text, at, size_t(length));
		at += size_t(length);
	}
	return out;
}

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
		encoding, kXmlParseOptions));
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
		   && !utf8_is_valid(text.data(), text.size());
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
	std::string mended = MendedReferences(text, Signature(text));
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

// What a downloaded document is, read with libxml2: its bytes are first made
// UTF-8 text (DocumentText), the references libxml2 would lose are mended
// (MendedReferences), and then the XML parser looks at its first element.
// A feed's title is taken as the parser meets it, and the parse stops there
// (where a tag that is no XML stops it before the title, the HTML parser
// reads on for it); any other document is read once more by the HTML parser,
// which knows how pages are really written, for the feeds its <link>
// elements name. Neither parser builds a tree, loads anything from outside
// the text or expands an entity the text declares.

#include "feeds/FeedDiscovery.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <memory>

#include "UTF8.h"
#include "feeds/DocumentText.h"
#include "feeds/XmlInput.h"
#include "net/Url.h"
#include "text/TextTools.h"

namespace {

// What a feed's title may be before the rest is left out.
const size_t kMaxTitleText = 64 * 1024;
// The longest name a title gives here; the command line cuts it shorter.
const size_t kMaxTitle = 4096;

// The HTML parser's options: what the XML parser is given, for a text already
// made UTF-8, and no elements that the text does not have.
const int kHtmlParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR
							  | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC | HTML_PARSE_NOIMPLIED;

void IgnoreFault(void*, SecondArgument<xmlStructuredErrorFunc>::type) {}

struct ParserFree {
	void operator()(xmlParserCtxtPtr parser) const { xmlFreeParserCtxt(parser); }
};
using Parser = std::unique_ptr<xmlParserCtxt, ParserFree>;

// A fresh parser that calls none of its default events, so that it builds
// no tree and says nothing.
void SilenceEvents(xmlParserCtxtPtr parser, void* read)
{
	xmlSAXHandler* events = parser->sax;
	memset(events, 0, sizeof(*events));
	events->initialized = XML_SAX2_MAGIC;
	events->serror = IgnoreFault;
	parser->_private = read;
}

// What the parser's events make of a feed.
struct FeedRead {
	FeedDocument* document = nullptr;
	bool sawRoot = false;
	// The parser stopped where the feed's title ended, or where its first
	// item showed that it has none.
	bool done = false;
	// How deep inside the feed's title the parser is; 0 outside it.
	int titleDepth = 0;
	std::string title;
};

FeedRead* FeedReadOf(void* parser)
{
	return (FeedRead*)((xmlParserCtxtPtr)parser)->_private;
}

// The feed's own title comes before its first item or entry; an item's title
// is no name for the feed. Markup inside the title (Atom's xhtml) gives its
// text.
void EnterFeedElement(void* parser, const xmlChar* name)
{
	FeedRead* read = FeedReadOf(parser);
	if (read->titleDepth > 0)
		read->titleDepth++;
	else if (HasLocalName(name, "item") || HasLocalName(name, "entry")) {
		read->done = true;
		xmlStopParser((xmlParserCtxtPtr)parser);
	} else if (HasLocalName(name, "title"))
		read->titleDepth = 1;
}

void LeaveFeedElement(void* parser)
{
	FeedRead* read = FeedReadOf(parser);
	if (read->titleDepth > 0 && --read->titleDepth == 0) {
		read->done = true;
		xmlStopParser((xmlParserCtxtPtr)parser);
	}
}

void StartFeedElement(void* parser, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
	const xmlChar**, int, int, const xmlChar**)
{
	FeedRead* read = FeedReadOf(parser);
	if (read->sawRoot) {
		EnterFeedElement(parser, localName);
		return;
	}
	read->sawRoot = true;
	if (HasLocalName(localName, "rss") || HasLocalName(localName, "rdf"))
		read->document->kind = FeedDocument::kRss;
	else if (HasLocalName(localName, "feed"))
		read->document->kind = FeedDocument::kAtom;
	else
		xmlStopParser((xmlParserCtxtPtr)parser);
}

void EndFeedElement(void* parser, const xmlChar*, const xmlChar*, const xmlChar*)
{
	LeaveFeedElement(parser);
}

void StartHtmlFeedElement(void* parser, const xmlChar* name, const xmlChar**)
{
	EnterFeedElement(parser, name);
}

void EndHtmlFeedElement(void* parser, const xmlChar*)
{
	LeaveFeedElement(parser);
}

void FeedText(void* parser, const xmlChar* text, int length)
{
	FeedRead* read = FeedReadOf(parser);
	if (read->titleDepth > 0 && read->title.size() < kMaxTitleText)
		read->title.append((const char*)text,
			std::min((size_t)length, kMaxTitleText - read->title.size()));
}

// Whether text is a feed, and if so its kind and title into document.
void ReadFeed(const std::string& text, FeedDocument* document)
{
	// What comes before the first tag is no part of a feed (a server's
	// warning, say) and would keep the parser from reading one.
	size_t start = std::min(text.find('<'), text.size());
	const char* markup = text.data() + start;
	int length = (int)(text.size() - start);
	Parser parser(xmlNewParserCtxt());
	if (parser == nullptr)
		return;
	FeedRead read;
	read.document = document;
	SilenceEvents(parser.get(), &read);
	xmlSAXHandler* events = parser->sax;
	events->startElementNs = StartFeedElement;
	events->endElementNs = EndFeedElement;
	events->characters = FeedText;
	events->cdataBlock = FeedText;
	xmlFreeDoc(xmlCtxtReadMemory(parser.get(), markup, length, nullptr, "UTF-8",
		kXmlParseOptions | XML_PARSE_IGNORE_ENC));
	if (document->kind == FeedDocument::kNoFeed)
		return;
	// A tag that breaks the rules of XML (an attribute value without
	// quotes) ends what the XML parser reads before the title: the HTML
	// parser reads on past it.
	Parser html(read.done || read.titleDepth > 0 ? nullptr : htmlNewParserCtxt());
	if (html != nullptr) {
		SilenceEvents(html.get(), &read);
		html->sax->startElement = StartHtmlFeedElement;
		html->sax->endElement = EndHtmlFeedElement;
		html->sax->characters = FeedText;
		read.title.clear();
		xmlFreeDoc(
			htmlCtxtReadMemory(html.get(), markup, length, nullptr, "UTF-8", kHtmlParseOptions));
	}
	document->title = NameFromTitle(read.title, kMaxTitle);
}

bool IsFeedLinkType(const std::string& type)
{
	std::string plain = Lowered(type.substr(0, type.find(';')));
	size_t start = plain.find_first_not_of(" \t");
	size_t end = plain.find_last_not_of(" \t");
	plain = start == std::string::npos ? "" : plain.substr(start, end - start + 1);
	return plain == "application/rss+xml" || plain == "application/atom+xml";
}

bool HasRelToken(const std::string& rel, const char* token)
{
	std::string words = " " + Lowered(rel) + " ";
	for (char& c : words) {
		if (c == '\t' || c == '\n' || c == '\r' || c == '\f')
			c = ' ';
	}
	return words.find(" " + std::string(token) + " ") != std::string::npos;
}

// What the HTML parser's events make of a page.
struct PageRead {
	FeedDocument* document = nullptr;
	std::string base;
};

// The value of the attribute (the parser gives their names in lower case),
// its tabs and line breaks as spaces, as XML reads attributes; "" when the
// tag has none.
std::string Attribute(const xmlChar** attributes, const char* name)
{
	for (size_t i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2) {
		if (strcmp((const char*)attributes[i], name) != 0)
			continue;
		std::string value = attributes[i + 1] != nullptr ? (const char*)attributes[i + 1] : "";
		for (char& c : value) {
			if (c == '\t' || c == '\n' || c == '\r')
				c = ' ';
		}
		return value;
	}
	return "";
}

void StartPageElement(void* parser, const xmlChar* name, const xmlChar** attributes)
{
	xmlParserCtxtPtr context = (xmlParserCtxtPtr)parser;
	PageRead* read = (PageRead*)context->_private;
	bool base = HasLocalName(name, "base");
	if (!base && !HasLocalName(name, "link"))
		return;
	// The parser hands on a tag that the end of the text cuts short, which
	// may have lost the rest of its address with it.
	if (context->input->cur >= context->input->end)
		return;
	std::string href = Attribute(attributes, "href");
	if (href.empty())
		return;
	if (base)
		read->base = ResolveUrl(read->base, href);
	else if (HasRelToken(Attribute(attributes, "rel"), "alternate")
			 && IsFeedLinkType(Attribute(attributes, "type")))
		read->document->alternates.push_back(ResolveUrl(read->base, href));
}

// The feeds that the page text names into document, resolved against url.
void ReadAlternates(const std::string& text, const std::string& url, FeedDocument* document)
{
	Parser parser(htmlNewParserCtxt());
	if (parser == nullptr)
		return;
	PageRead read;
	read.document = document;
	read.base = url;
	SilenceEvents(parser.get(), &read);
	parser->sax->startElement = StartPageElement;
	xmlFreeDoc(htmlCtxtReadMemory(parser.get(), text.data(), (int)text.size(), nullptr, "UTF-8",
		kHtmlParseOptions));
}

}  // namespace

FeedDocument ExamineDocument(const std::string& body, const std::string& url,
	const std::string& contentType)
{
	xmlInitParser();
	FeedDocument document;
	std::string text = MendedReferences(DocumentText(body, contentType), XML_CHAR_ENCODING_UTF8);
	// The parsers count bytes in an int.
	if (text.empty() || text.size() > (size_t)INT_MAX)
		return document;
	ReadFeed(text, &document);
	if (document.kind == FeedDocument::kNoFeed)
		ReadAlternates(text, url, &document);
	return document;
}

std::string NameFromTitle(const std::string& title, size_t maxBytes)
{
	std::string name;
	bool space = false;
	for (char c : title) {
		if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
			space = !name.empty();
			continue;
		}
		if (space)
			name += ' ';
		space = false;
		name += c;
	}
	if (name.size() <= maxBytes)
		return name;
	size_t cut = maxBytes;
	while (cut > 0 && utf8_is_continuation(name[cut]))
		cut--;
	name.resize(cut);
	size_t end = name.find_last_not_of(' ');
	name.resize(end == std::string::npos ? 0 : end + 1);
	return name;
}

std::string HostOfUrl(const std::string& url)
{
	size_t scheme = url.find("://");
	if (scheme == std::string::npos)
		return "";
	size_t start = scheme + 3;
	size_t end = url.find_first_of("/?#", start);
	std::string authority =
		url.substr(start, end == std::string::npos ? std::string::npos : end - start);
	authority =
		authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
	if (!authority.empty() && authority[0] == '[')
		return authority.substr(0, authority.find(']') + 1);
	return authority.substr(0, authority.find(':'));
}

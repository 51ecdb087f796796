#include "feeds/FeedDiscovery.h"

#include <cctype>

#include "feeds/MarkupScanner.h"
#include "net/Url.h"
#include "text/TextTools.h"

namespace {

// A document in UTF-16 (it starts with a byte-order mark, or with "<" and a
// NUL byte) as UTF-8; any other as it is.
std::string AsUtf8(const std::string& body)
{
	bool little;
	size_t at = 0;
	if (body.compare(0, 2, "\xFF\xFE") == 0 || body.compare(0, 2, std::string("<\0", 2)) == 0)
		little = true;
	else if (body.compare(0, 2, "\xFE\xFF") == 0 || body.compare(0, 2, std::string("\0<", 2)) == 0)
		little = false;
	else
		return body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? body.substr(3) : body;
	if ((unsigned char)body[0] >= 0xFE)
		at = 2;
	std::string text;
	for (; at + 1 < body.size(); at += 2) {
		unsigned long unit = little ? (unsigned char)body[at] | ((unsigned char)body[at + 1] << 8)
									: ((unsigned char)body[at] << 8) | (unsigned char)body[at + 1];
		if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < body.size()) {
			unsigned long low =
				little ? (unsigned char)body[at + 2] | ((unsigned char)body[at + 3] << 8)
					   : ((unsigned char)body[at + 2] << 8) | (unsigned char)body[at + 3];
			if (low >= 0xDC00 && low < 0xE000) {
				unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
				at += 2;
			}
		}
		AppendUtf8(unit, &text);
	}
	return text;
}

bool IsValidUtf8(const std::string& text)
{
	for (size_t at = 0; at < text.size();) {
		unsigned char lead = (unsigned char)text[at];
		size_t length = lead < 0x80    ? 1
						: lead >= 0xF0 ? 4
						: lead >= 0xE0 ? 3
						: lead >= 0xC2 ? 2
									   : 0;
		if (length == 0 || lead > 0xF4 || at + length > text.size())
			return false;
		for (size_t i = 1; i < length; i++) {
			if (((unsigned char)text[at + i] & 0xC0) != 0x80)
				return false;
		}
		at += length;
	}
	return true;
}

// A title in a legacy 8-bit encoding (it is no valid UTF-8) read as
// ISO-8859-1, which is what such feeds nearly always are.
std::string TitleAsUtf8(const std::string& title)
{
	if (IsValidUtf8(title))
		return title;
	std::string text;
	for (char c : title)
		AppendUtf8((unsigned char)c, &text);
	return text;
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

void ReadFeedTitle(MarkupScanner& scanner, FeedDocument* document)
{
	// The feed's own title comes before its first item or entry; an item's
	// title is no name for the feed.
	MarkupScanner::Tag tag;
	while (scanner.Next(&tag)) {
		std::string name = tag.LocalName();
		if (!tag.end && (name == "item" || name == "entry"))
			return;
		if (!tag.end && name == "title") {
			document->title = NameFromTitle(TitleAsUtf8(scanner.TextOfElement(tag)), 4096);
			return;
		}
	}
}

void ReadAlternates(MarkupScanner& scanner, std::string base, FeedDocument* document)
{
	MarkupScanner::Tag tag;
	while (scanner.Next(&tag)) {
		if (tag.end)
			continue;
		std::string name = tag.LocalName();
		std::string href = tag.Attribute("href");
		if (name == "base" && !href.empty())
			base = ResolveUrl(base, href);
		else if (name == "link" && !href.empty() && HasRelToken(tag.Attribute("rel"), "alternate")
				 && IsFeedLinkType(tag.Attribute("type")))
			document->alternates.push_back(ResolveUrl(base, href));
	}
}

}  // namespace

FeedDocument ExamineDocument(const std::string& body, const std::string& url)
{
	std::string text = AsUtf8(body);
	FeedDocument document;
	MarkupScanner scanner(text);
	MarkupScanner::Tag root;
	if (!scanner.Next(&root))
		return document;
	std::string name = root.LocalName();
	if (!root.end && (name == "rss" || name == "rdf"))
		document.kind = FeedDocument::kRss;
	else if (!root.end && name == "feed")
		document.kind = FeedDocument::kAtom;
	if (document.kind != FeedDocument::kNoFeed) {
		ReadFeedTitle(scanner, &document);
		return document;
	}
	// Any other document may be a page that names its feeds: the root tag
	// itself may be one of its links.
	MarkupScanner again(text);
	ReadAlternates(again, url, &document);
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
	while (cut > 0 && ((unsigned char)name[cut] & 0xC0) == 0x80)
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

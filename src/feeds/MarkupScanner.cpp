/*
 * Pulls tags and text out of XML or HTML one step at a time, without building a tree or rejecting
 * malformed markup. Next moves the shared position fAt forward, gathering decoded text until a
 * real tag turns up, and hands that text over as the tag's textBefore. TextOfElement drives Next
 * itself, so it has to be called right after Next returned the start tag, and it consumes input
 * through the matching end tag. When Next returns false, the text after the last tag is in
 * fTextAtEnd.
 */
#include "feeds/MarkupScanner.h"
#include "text/TextTools.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

struct NamedEntity {
	const char* name;
	unsigned long code;
};

// XML's five and the HTML names that feed titles and OPML files use most.
const NamedEntity kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'},
	{"apos", '\''}, {"nbsp", 0xA0}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018},
	{"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"hellip", 0x2026}, {"copy", 0xA9},
	{"reg", 0xAE}, {"trade", 0x2122}, {"laquo", 0xAB}, {"raquo", 0xBB}, {"middot", 0xB7},
	{"bull", 0x2022}, {"euro", 0x20AC}, {"auml", 0xE4}, {"ouml", 0xF6}, {"uuml", 0xFC},
	{"Auml", 0xC4}, {"Ouml", 0xD6}, {"Uuml", 0xDC}, {"szlig", 0xDF}, {"eacute", 0xE9},
	{"egrave", 0xE8}, {"aacute", 0xE1}, {"agrave", 0xE0}, {"ccedil", 0xE7}};

// The longest reference looked for, "&" and ";" included.
const size_t kMaxReference = 12;
// What an element's text may be before the rest is left out.
const size_t kMaxElementText = 64 * 1024;

// The reference beginning with "&" at at, written out; false when none does.
bool DecodeReference(const std::string& text, size_t at, std::string* out, size_t* length)
{
	size_t semicolon = at + 1;
	while (semicolon < text.size() && semicolon - at < kMaxReference && text[semicolon] != ';')
		semicolon++;
	// The loop also stops at the length limit, so an "&" far from any ";" stays plain text.
	if (semicolon >= text.size() || text[semicolon] != ';')
		return false;
	std::string name = text.substr(at + 1, semicolon - at - 1);
	*length = semicolon - at + 1;
	if (name.size() >= 2 && name[0] == '#') {
		bool hex = name[1] == 'x' || name[1] == 'X';
		std::string digits = name.substr(hex ? 2 : 1);
		// strtoul would accept signs and blanks and stop quietly at a stray letter, so the digits
		// are checked first. "&#x41;" leaves "41", read in base 16 as 65, "A"; "&#x;" leaves
		// nothing and is refused.
		if (digits.empty()
			|| digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789")
				   != std::string::npos)
			return false;
		AppendUtf8(strtoul(digits.c_str(), nullptr, hex ? 16 : 10), out);
		return true;
	}
	for (const NamedEntity& entity : kEntities) {
		if (name == entity.name) {
			AppendUtf8(entity.code, out);
			return true;
		}
	}
	return false;
}

// Where the tag that begins at start ends (just past its ">"), or npos when
// a "<" comes first or the text ends: a "<" is never part of a tag.
size_t TagEnd(const std::string& text, size_t start, size_t* broken)
{
	char quote = 0;
	for (size_t at = start + 1; at < text.size(); at++) {
		char c = text[at];
		// This holds inside quotes too, so a quote left open cannot swallow the tags after it. The
		// caller resumes at broken, which is always past start.
		if (c == '<') {
			*broken = at;
			return std::string::npos;
		}
		if (quote != 0) {
			if (c == quote)
				quote = 0;
		} else if (c == '"' || c == '\'')
			quote = c;
		else if (c == '>')
			return at + 1;
	}
	*broken = text.size();
	return std::string::npos;
}

// Reads name and value pairs from inner tag text, beginning at at. A name without "=" gets an
// empty value, and an "=" with no name before it ends the reading.
void ReadAttributes(const std::string& tag, size_t at, MarkupScanner::Tag* out)
{
	while (at < tag.size()) {
		while (at < tag.size() && (IsSpace(tag[at]) || tag[at] == '/'))
			at++;
		size_t nameStart = at;
		while (at < tag.size() && !IsSpace(tag[at]) && tag[at] != '=' && tag[at] != '/')
			at++;
		if (at == nameStart)
			break;
		std::string name = Lowered(tag.substr(nameStart, at - nameStart));
		while (at < tag.size() && IsSpace(tag[at]))
			at++;
		std::string value;
		if (at < tag.size() && tag[at] == '=') {
			at++;
			while (at < tag.size() && IsSpace(tag[at]))
				at++;
			if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
				size_t close = tag.find(tag[at], at + 1);
				if (close == std::string::npos)
					close = tag.size();
				value = tag.substr(at + 1, close - at - 1);
				// With no closing quote this lands one past the end, which the loop conditions
				// allow for.
				at = close + 1;
			} else {
				size_t valueStart = at;
				// Only white space ends an unquoted value, so the slashes of href=a/b stay in it.
				while (at < tag.size() && !IsSpace(tag[at]))
					at++;
				value = tag.substr(valueStart, at - valueStart);
			}
		}
		// Done before the references are decoded, so that a line break written as "&#10;"
		// survives.
		for (char& c : value) {
			if (c == '\t' || c == '\n' || c == '\r')
				c = ' ';
		}
		// The first of several attributes with the same name wins.
		if (out->attributes.count(name) == 0)
			out->attributes[name] = DecodeEntities(value);
	}
}

bool StartsWithAt(const std::string& text, size_t at, const char* prefix)
{
	return text.compare(at, strlen(prefix), prefix) == 0;
}

}  // namespace

void AppendUtf8(unsigned long code, std::string* out)
{
	// What no character may be is written as the replacement character.
	if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
		code = 0xFFFD;
	// Each further byte carries six bits: 0x20AC becomes E2 82 AC.
	if (code < 0x80)
		*out += (char)code;
	else if (code < 0x800) {
		*out += (char)(0xC0 | (code >> 6));
		*out += (char)(0x80 | (code & 0x3F));
	} else if (code < 0x10000) {
		*out += (char)(0xE0 | (code >> 12));
		*out += (char)(0x80 | ((code >> 6) & 0x3F));
		*out += (char)(0x80 | (code & 0x3F));
	} else {
		*out += (char)(0xF0 | (code >> 18));
		*out += (char)(0x80 | ((code >> 12) & 0x3F));
		*out += (char)(0x80 | ((code >> 6) & 0x3F));
		*out += (char)(0x80 | (code & 0x3F));
	}
}

// Decodes in a single pass: what a reference yields is not looked at again, so "&amp;lt;" gives
// "&lt;" and not "<".
std::string DecodeEntities(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	size_t at = 0;
	while (at < text.size()) {
		size_t amp = text.find('&', at);
		if (amp == std::string::npos) {
			out.append(text, at, std::string::npos);
			break;
		}
		out.append(text, at, amp - at);
		size_t length = 0;
		if (DecodeReference(text, amp, &out, &length))
			at = amp + length;
		else {
			out += '&';
			// Only the "&" is passed over, so a reference beginning right after it is still found:
			// "&&amp;" gives "&&".
			at = amp + 1;
		}
	}
	return out;
}

// The name without its prefix, in lower case: "title" for "media:Title".
std::string MarkupScanner::Tag::LocalName() const
{
	size_t colon = name.rfind(':');
	return Lowered(colon == std::string::npos ? name : name.substr(colon + 1));
}

// Names are stored in lower case with any prefix kept, so the argument must be written that way; a
// missing attribute and an empty one both give "".
std::string MarkupScanner::Tag::Attribute(const char* lowerCaseName) const
{
	auto found = attributes.find(lowerCaseName);
	return found == attributes.end() ? "" : found->second;
}

MarkupScanner::MarkupScanner(const std::string& text) : fText(text), fAt(0) {}

bool MarkupScanner::Next(Tag* tag)
{
	*tag = Tag();
	std::string text;
	while (fAt < fText.size()) {
		size_t open = fText.find('<', fAt);
		if (open == std::string::npos) {
			text += DecodeEntities(fText.substr(fAt));
			fAt = fText.size();
			break;
		}
		text += DecodeEntities(fText.substr(fAt, open - fAt));
		fAt = open;
		// Comments and the like do not end the run of text: "a<!-- x -->b" comes out as "ab".
		if (_SkipSpecial(&text))
			continue;
		if (!_ReadTag(tag)) {
			*tag = Tag();
			// _ReadTag has moved fAt past what it refused, so the loop advances and those
			// characters are kept as text.
			text += DecodeEntities(fText.substr(open, fAt - open));
			continue;
		}
		tag->textBefore = text;
		// The content of these elements may hold "<" that starts no tag. Skipping it leaves fAt at
		// the end tag, which the following call returns.
		if (!tag->end && !tag->selfClosing
			&& (tag->LocalName() == "script" || tag->LocalName() == "style"))
			_SkipRawText(tag->LocalName());
		return true;
	}
	fTextAtEnd = text;
	return false;
}

std::string MarkupScanner::TextOfElement(const Tag& start)
{
	if (start.end || start.selfClosing)
		return "";
	std::string text;
	std::string name = start.LocalName();
	Tag tag;
	// Elements of the same name inside it end first.
	int depth = 0;
	bool ended = false;
	while (!ended && Next(&tag)) {
		// Adds no more than the room left under the limit; reading goes on regardless, so that fAt
		// still ends up past the element.
		text += tag.textBefore.substr(0, kMaxElementText - std::min(text.size(), kMaxElementText));
		if (tag.LocalName() != name || tag.selfClosing)
			continue;
		// For "<b><b></b></b>" the inner start makes depth 1, the first end tag finds 1 and lowers
		// it to 0, and the second finds 0 and ends the element.
		if (!tag.end)
			depth++;
		else
			ended = depth-- == 0;
	}
	// An element that never ends runs to the end of the text.
	if (!ended)
		text += fTextAtEnd.substr(0, kMaxElementText - std::min(text.size(), kMaxElementText));
	return text;
}

// The order of the table matters: "<!" also begins comments and CDATA, so it must come last. CDATA
// content is added as it stands, its references undecoded. A construct that is never closed runs
// to the end of the text.
bool MarkupScanner::_SkipSpecial(std::string* text)
{
	const struct {
		const char* start;
		const char* end;
		bool isText;
	} specials[] = {
		{"<!--", "-->", false},
		{"<![CDATA[", "]]>", true},
		{"<?", "?>", false},
		{"<!", ">", false},
	};
	for (const auto& special : specials) {
		if (!StartsWithAt(fText, fAt, special.start))
			continue;
		size_t contentStart = fAt + strlen(special.start);
		size_t end = fText.find(special.end, contentStart);
		size_t contentEnd = end == std::string::npos ? fText.size() : end;
		if (special.isText)
			text->append(fText, contentStart, contentEnd - contentStart);
		fAt = end == std::string::npos ? fText.size() : end + strlen(special.end);
		return true;
	}
	return false;
}

bool MarkupScanner::_ReadTag(Tag* tag)
{
	size_t broken = 0;
	size_t end = TagEnd(fText, fAt, &broken);
	if (end == std::string::npos) {
		// A "<" that starts no tag is text.
		fAt = broken;
		return false;
	}
	// end lies just past ">", so two is taken off to drop both brackets: "<br/>" gives "br/".
	std::string inner = fText.substr(fAt + 1, end - fAt - 2);
	fAt = end;
	size_t at = 0;
	if (!inner.empty() && inner[0] == '/') {
		tag->end = true;
		at = 1;
	}
	size_t nameStart = at;
	while (at < inner.size() && !IsSpace(inner[at]) && inner[at] != '/')
		at++;
	// fAt is already past the ">", so Next takes all of something like "<3>" as text.
	if (at == nameStart || !isalpha((unsigned char)inner[nameStart]))
		return false;
	tag->name = inner.substr(nameStart, at - nameStart);
	tag->selfClosing = !tag->end && !inner.empty() && inner.back() == '/';
	if (!tag->end)
		ReadAttributes(inner, at, tag);
	return true;
}

void MarkupScanner::_SkipRawText(const std::string& name)
{
	// The element ends at "</name", in any case.
	for (size_t at = fText.find("</", fAt); at != std::string::npos;
		 at = fText.find("</", at + 2)) {
		if (strncasecmp(fText.c_str() + at + 2, name.c_str(), name.size()) == 0) {
			// Stops on the "<" rather than after it, so that the end tag is still read as a tag.
			fAt = at;
			return;
		}
	}
	fAt = fText.size();
}

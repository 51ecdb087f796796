#pragma once

#include <cstddef>
#include <map>
#include <string>

// Walks the tags of an XML or HTML text one after the other, forgiving what
// real feeds, pages and OPML files get wrong (unclosed elements, stray "<" or
// "&", upper-case HTML). Comments, processing instructions and declarations
// are passed over; the contents of CDATA sections are text; the contents of
// <script> and <style> are neither tags nor text.
//
// Each byte is looked at a bounded number of times: a tag that never ends, or
// a "<" inside one, ends the attempt at the next "<", so no input makes the
// scan quadratic.
class MarkupScanner {
public:
	struct Tag {
		// As written, prefix included ("atom:link").
		std::string name;
		// Names in lower case; values with their entities decoded and, as
		// XML reads attributes, each tab or line break as a space.
		std::map<std::string, std::string> attributes;
		// "</name>", or "<name/>".
		bool end = false;
		bool selfClosing = false;
		// The text between the previous tag and this one, entities decoded.
		std::string textBefore;

		// The name without its prefix, in lower case: "link" for
		// "atom:link", "rdf" for "rdf:RDF".
		std::string LocalName() const;
		// The attribute's value, "" when it has none.
		std::string Attribute(const char* lowerCaseName) const;
	};

	// text must outlive the scanner.
	explicit MarkupScanner(const std::string& text);

	// The next tag; false at the end of the text, with the text after the
	// last tag in TextAtEnd.
	bool Next(Tag* tag);
	const std::string& TextAtEnd() const { return fTextAtEnd; }
	// The text of the element whose start tag Next has just given: every
	// piece of text up to its end tag, the tags inside it left out.
	std::string TextOfElement(const Tag& start);

private:
	// Past a comment, CDATA section, declaration or processing instruction
	// beginning at fAt; false when none begins there.
	bool _SkipSpecial(std::string* text);
	// Reads the tag beginning at fAt; false when it is no tag after all.
	bool _ReadTag(Tag* tag);
	void _SkipRawText(const std::string& name);

	const std::string& fText;
	size_t fAt;
	std::string fTextAtEnd;
};

// text with the XML entities, numeric character references and the HTML
// names feeds use most written out as UTF-8; an "&" that starts none of them
// stays as it is.
std::string DecodeEntities(const std::string& text);

// The character code as UTF-8; what no character may be (a surrogate, NUL,
// beyond U+10FFFF) as the replacement character U+FFFD.
void AppendUtf8(unsigned long code, std::string* out);

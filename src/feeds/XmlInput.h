#pragma once

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>
#include <string>

// What the room's libxml2 readers (OPML files, and the feeds and pages that
// "--add" examines) do alike to what they hand the parser.

// The options every parse is given: never anything from outside the text (no
// DTD, no external entity, no network), no expansion of the entities the
// text declares, nothing written to the error stream, and a text that is no
// well-formed XML read on past its faults as far as it makes sense.
const int kXmlParseOptions =
	XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// text, in encoding, as libxml2 will read it, with what real files get
// wrong mended beforehand, since its parser drops the next name and what
// follows it: an "&" that begins no character reference and none of XML's five
// entities is written "&amp;", unless it names one of HTML's characters,
// which becomes a character reference. So neither is lost, and an entity
// that the text declares is read as the text of its reference, never
// expanded. Comments, CDATA sections and processing instructions are passed
// over. The text is looked at in its code units: bytes (for encoding
// XML_CHAR_ENCODING_NONE or XML_CHAR_ENCODING_UTF8), or the 16-bit units of
// UTF-16; a text in anything else (UCS-4, EBCDIC) is left as it is.
std::string MendedReferences(const std::string& text, xmlCharEncoding encoding);

// The encoding the first bytes of text show: a byte order mark, or "<?" in
// UTF-16 or UCS-4.
xmlCharEncoding Signature(const std::string& text);

// The name without its prefix: "outline" for "x:outline", whatever the case.
bool HasLocalName(const xmlChar* name, const char* wanted);

// The second argument of libxml2's error hook, which its later versions made
// a pointer to const.
template <typename> struct SecondArgument;
template <typename R, typename A, typename B> struct SecondArgument<R (*)(A, B)> {
	using type = B;
};

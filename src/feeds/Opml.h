#pragma once

#include <ctime>
#include <string>
#include <vector>

// Lists of feeds as feed readers exchange them: OPML, whose <outline>
// elements with an "xmlUrl" are feeds and whose other outlines are folders.
// Reading flattens the folders; writing gives OPML 2.0 with one outline per
// feed, so that what is written reads back with every name and address as
// it was. Both go through libxml2: its parser knows every encoding a file
// may declare, and its serializer writes what other readers accept.

struct OpmlFeed {
	std::string name;
	std::string address;
};

// The feeds of an OPML text in document order, whatever folders they sit
// in: the name from "text" (else "title"), white space at either end taken
// off, empty when the outline names none. The text is read in the encoding
// it declares, as UTF-16 when it begins so, as UTF-8 otherwise, and as
// windows-1252 when it declares none and is no UTF-8; names and addresses
// come out as UTF-8. As feed readers write it sloppily, an "&" that starts
// no reference is an "&", HTML's named characters are known, and a text
// that is no well-formed XML is read as far as the parser can make sense
// of it, with the first fault ("line 3: ...") in fault when fault is not
// null (empty when there was none). Entities the text declares itself are
// never expanded and nothing outside the text is loaded.
//
// False, with why in error, for a text that is no OPML.
bool ReadOpml(const std::string& text, std::vector<OpmlFeed>* feeds, std::string* error,
	std::string* fault = nullptr);

// The feeds as an OPML 2.0 document in UTF-8 titled title, created at
// created. What XML cannot hold is left out of the names and addresses:
// control characters but tab and line breaks, U+FFFE and U+FFFF; bytes that
// are no UTF-8 (surrogates among them) become U+FFFD. "" when libxml2 has
// no memory for the document.
std::string WriteOpml(const std::vector<OpmlFeed>& feeds, const std::string& title, time_t created);

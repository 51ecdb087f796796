#pragma once

#include <ctime>
#include <string>
#include <vector>

// Lists of feeds as feed readers exchange them: OPML, whose <outline>
// elements with an "xmlUrl" are feeds and whose other outlines are folders.
// Reading flattens the folders; writing gives OPML 2.0 with one outline per
// feed, so that what is written reads back with every name and address as
// it was.

struct OpmlFeed {
	std::string name;
	std::string address;
};

// The feeds of an OPML text in document order, whatever folders they sit
// in: the name from "text" (else "title"), white space at either end taken
// off, empty when the outline names none. False, with why in error, for a
// text that is no OPML.
bool ReadOpml(const std::string& text, std::vector<OpmlFeed>* feeds, std::string* error);

// The feeds as an OPML 2.0 document titled title, created at created.
std::string WriteOpml(const std::vector<OpmlFeed>& feeds, const std::string& title, time_t created);

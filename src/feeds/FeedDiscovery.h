#pragma once

#include <string>
#include <vector>

// What "newsvane --add" learns from a downloaded document: whether it is an
// RSS (0.9x, 1.0 or 2.0) or Atom feed and what the feed calls itself, or, for
// an HTML page, which feeds it names in its <link rel="alternate"> elements.
// The document is the body of the answer with every coding undone, read in
// the encoding its bytes, its XML declaration or the answer's Content-Type
// give it (see DocumentText.h), with libxml2's parsers.
struct FeedDocument {
	enum Kind {
		kNoFeed,
		kRss,
		kAtom,
	};

	Kind kind = kNoFeed;
	// The feed's own title as UTF-8, white space runs made one space; may
	// be empty.
	std::string title;
	// For a document that is no feed: the addresses of the RSS and Atom
	// feeds it names, resolved against its URL (and its <base>), in order.
	std::vector<std::string> alternates;
};

// body as it came from url, whose answer named contentType (the value of its
// Content-Type header, "" for none).
FeedDocument ExamineDocument(const std::string& body, const std::string& url,
	const std::string& contentType = "");

// The name a feed's title gives a service: white space runs as one space,
// none at either end, at most maxBytes long (cut where a UTF-8 character
// begins).
std::string NameFromTitle(const std::string& title, size_t maxBytes);

// The host of an http or https URL ("news.example" for
// "https://news.example:8080/feed"); "" when it names none.
std::string HostOfUrl(const std::string& url);

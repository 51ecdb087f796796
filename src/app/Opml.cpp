/*
 * Turns OPML text into a flat list of feeds and back. Reading walks the tags one after another
 * without building a tree, so nesting has no effect on the result; writing builds the whole
 * document as one string. Both directions work in memory and keep no state between calls.
 */
#include "Opml.h"

#include <cstdio>

#include "MarkupScanner.h"
#include "TextTools.h"

namespace {

// An attribute value in double quotes. Tabs and line breaks go as character
// references, since a reader turns them into spaces when they stand as they
// are.
std::string Escaped(const std::string& text)
{
	std::string escaped;
	for (char c : text) {
		unsigned char byte = (unsigned char)c;
		switch (c) {
			case '&':
				escaped += "&amp;";
				break;
			case '<':
				escaped += "&lt;";
				break;
			case '>':
				escaped += "&gt;";
				break;
			case '"':
				escaped += "&quot;";
				break;
			default:
				// Bytes from 0x80 up are not caught here, so UTF-8 text passes through unchanged.
				// A tab (9) becomes &#9;, and the longest reference, &#127;, takes 7 of the 8
				// bytes with its terminator.
				if (byte < 0x20 || byte == 0x7f) {
					char reference[8];
					snprintf(reference, sizeof(reference), "&#%d;", byte);
					escaped += reference;
				} else
					escaped += c;
				break;
		}
	}
	return escaped;
}

std::string Rfc822Date(time_t when)
{
	char text[64];
	struct tm parts;
	gmtime_r(&when, &parts);
	// The names are spelled out so that the date stays English in whatever locale; time 0 gives
	// Thu, 01 Jan 1970 00:00:00 GMT.
	static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
	static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
		"Sep", "Oct", "Nov", "Dec"};
	snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday],
		parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
		parts.tm_sec);
	return text;
}

}  // namespace

bool ReadOpml(const std::string& text, std::vector<OpmlFeed>* feeds, std::string* error)
{
	feeds->clear();
	MarkupScanner scanner(text);
	MarkupScanner::Tag tag;
	if (!scanner.Next(&tag) || tag.end || tag.LocalName() != "opml") {
		*error = "not an OPML file (its first element is no <opml>)";
		return false;
	}
	while (scanner.Next(&tag)) {
		if (tag.end || tag.LocalName() != "outline")
			continue;
		std::string address = Trimmed(tag.Attribute("xmlurl"));
		// A folder has no address and is passed over, but its children follow as tags of their own
		// and are still taken.
		if (address.empty())
			continue;
		std::string name = Trimmed(tag.Attribute("text"));
		if (name.empty())
			name = Trimmed(tag.Attribute("title"));
		feeds->push_back({name, address});
	}
	return true;
}

std::string WriteOpml(const std::vector<OpmlFeed>& feeds, const std::string& title, time_t created)
{
	std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
					   "<opml version=\"2.0\">\n"
					   "  <head>\n"
					   "    <title>"
					   + Escaped(title) + "</title>\n    <dateCreated>" + Rfc822Date(created)
					   + "</dateCreated>\n  </head>\n  <body>\n";
	for (const OpmlFeed& feed : feeds) {
		std::string name = Escaped(feed.name);
		text += "    <outline type=\"rss\" text=\"" + name + "\" title=\"" + name + "\" xmlUrl=\""
				+ Escaped(feed.address) + "\"/>\n";
	}
	return text + "  </body>\n</opml>\n";
}

#pragma once

#include <string>

#include "Archivable.h"

class BMessage;

// One headline: its source, date, text and link. Items are made from the lines
// of "headlines.txt", one per line, fields cut at "~":
//     source~date~headline~link
// An item whose line lacks a field, or whose date is not later than the filter
// date while filtering, is not valid; its creator deletes it. The ticker window
// owns the valid ones in its headline list and reads the fields directly.
class TickerItem : public BArchivable {
public:
	TickerItem();
	// Parses line as SetTo does and traces the accepted headline.
	TickerItem(std::string line, bool filter, std::string filterDate);
	// Takes the fields as given and is valid without any test.
	TickerItem(std::string message, std::string date, std::string link, std::string source,
		bool filter, std::string filterDate);
	explicit TickerItem(BMessage* archive);
	~TickerItem() override;

	// The platform's const archive stays visible beside this class's own.
	using BArchivable::Archive;

	// Parses one headline line; true when the item is valid. Does not clear the
	// fields of a failed line and never sets valid back to false.
	bool SetTo(std::string line, bool filter, std::string filterDate);
	void PrintToStream();

	// Adds "class", "Source", "Date", "Message" and "Link"; the filter fields
	// and the valid flag are not archived.
	virtual status_t Archive(BMessage* into, bool deep = true);
	static BArchivable* Instantiate(BMessage* archive);

	std::string Message;
	std::string Date;
	std::string Link;
	std::string Source;
	// The date the item was filtered against (a copy of SetTo's argument).
	std::string filterDate;
	// True once all four fields were taken and the item passed the filter.
	bool valid;
	// Whether the age filter was applied.
	bool filter;
};

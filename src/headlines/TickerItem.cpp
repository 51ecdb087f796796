/*
 * Turns one "~"-separated headline line, or a BMessage archive, into an item, and writes an item
 * back to an archive. Parsing and unarchiving both start with valid false and set it only after
 * the last field is read, so a failure midway leaves the earlier fields filled in. Archiving and
 * unarchiving walk the same field table, which keeps their keys in step.
 */
#include "headlines/TickerItem.h"

#include <iostream>

#include "Message.h"
#include "text/TextTools.h"

namespace {

const char* const kSeparators = "~";

// Runs during static initialization, so the class name can be resolved before any archive is
// instantiated.
const bool sRegistered = register_instantiation_func("TickerItem", &TickerItem::Instantiate);

// The archive fields in the order they are written and read back.
struct ArchiveField {
	const char* name;
	std::string TickerItem::*field;
};

// The names are the archive's keys: renaming one makes archives written earlier fail to load.
const ArchiveField kArchiveFields[] = {
	{"Source", &TickerItem::Source},
	{"Date", &TickerItem::Date},
	{"Message", &TickerItem::Message},
	{"Link", &TickerItem::Link},
};

}  // namespace

TickerItem::TickerItem() : valid(false), filter(false) {}

TickerItem::TickerItem(std::string line, bool filter, std::string filterDate)
	: valid(false), filter(false)
{
	if (SetTo(std::move(line), filter, std::move(filterDate)))
		std::cout << "Set: " << Message << ": " << Date << " from " << Source << "\n";
}

TickerItem::TickerItem(std::string message, std::string date, std::string link, std::string source,
	bool filter, std::string filterDate)
	: Message(std::move(message)), Date(std::move(date)), Link(std::move(link)),
	  Source(std::move(source)), filterDate(std::move(filterDate)), valid(true), filter(filter)
{
}

TickerItem::TickerItem(BMessage* archive) : BArchivable(archive), valid(false), filter(false)
{
	(void)sRegistered;
	if (archive == nullptr)
		return;
	for (const ArchiveField& entry : kArchiveFields) {
		if (archive->FindString(entry.name, &(this->*entry.field)) != B_OK) {
			std::cerr << "TickerItem::TickerItem: could not find " << entry.name
					  << " in Message\n\n";
			return;
		}
	}
	valid = true;
}

TickerItem::~TickerItem() {}

bool TickerItem::SetTo(std::string line, bool filter, std::string filterDate)
{
	this->filter = filter;
	this->filterDate = filterDate;

	if (!GetParam(line, 0, Source, kSeparators)) {
		std::cerr << "TickerItem::SetTo: could not get param 0\n";
		return false;
	}
	// Date is stored before the filter test and the later fields, so ParseLines can still count a
	// rejected line as too old. The test compares text, not numbers: "9" passes a filter date of
	// "10".
	if (!GetParam(line, 1, Date, kSeparators)) {
		std::cerr << "TickerItem::SetTo: could not get param 1\n";
		return false;
	}
	// Only headlines strictly later than the filter date pass.
	if (filter && !(Date > filterDate))
		return false;
	if (!GetParam(line, 2, Message, kSeparators)) {
		std::cerr << "TickerItem::SetTo: could not get param 2\n";
		return false;
	}
	if (!GetParam(line, 3, Link, kSeparators)) {
		std::cerr << "TickerItem::SetTo: could not get param 3\n";
		return false;
	}
	valid = true;
	return true;
}

void TickerItem::PrintToStream()
{
	std::cout << "\nTickerItem:\n Source: " << Source << "\n Date: " << Date
			  << "\n Mesg: " << Message << "\n Link: " << Link << "\n"
			  << std::flush;
}

status_t TickerItem::Archive(BMessage* into, bool deep)
{
	into->AddString("class", "TickerItem");
	for (const ArchiveField& entry : kArchiveFields)
		into->AddString(entry.name, this->*entry.field);
	return BArchivable::Archive(into, deep);
}

BArchivable* TickerItem::Instantiate(BMessage* archive)
{
	// A matching class name is enough for a non-null result; an archive lacking a field still
	// yields an item, with valid false. The caller owns it.
	if (archive == nullptr || !validate_instantiation(archive, "TickerItem"))
		return nullptr;
	return new TickerItem(archive);
}

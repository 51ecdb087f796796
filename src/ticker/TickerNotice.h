#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

// What the application knows of the ticker's news when it has loaded the
// headlines or a fetch cycle has ended.
struct TickerFacts {
	// A first start whose settings have not been applied yet: nothing is
	// fetched before.
	bool firstStart = false;
	int32 services = 0;
	// A fetch cycle of this run has ended (and what follows is its status).
	bool cycleEnded = false;
	int32 fetched = 0;
	int32 failed = 0;
	// Why most of the failed services failed ("host not found").
	std::string reason;
	int32 headlines = 0;
	// Headlines of the file that the age filter dropped.
	int32 older = 0;
	// The age filter: only headlines since the last start, else those of the
	// last pastDays days, dropped when not later than filterDate.
	bool onlyNew = false;
	int32 pastDays = 0;
	std::string filterDate;
};

// What the ticker says besides its headlines: why it has none (lines, the
// first in the info colour of a source, the others in that of a date), and
// between cycles, while headlines are shown, how many services failed in
// the last (note).
struct TickerNotice {
	std::vector<std::string> lines;
	std::string note;

	bool operator==(const TickerNotice& other) const
	{
		return lines == other.lines && note == other.note;
	}
	bool operator!=(const TickerNotice& other) const { return !(*this == other); }
};

TickerNotice NoticeFor(const TickerFacts& facts);

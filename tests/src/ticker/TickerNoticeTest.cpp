/*
 * Checks, case by case, which lines and which note NoticeFor gives for a set of TickerFacts.
 * Running supplies a finished cycle with headlines, each case's function changes a copy of it, and
 * the resulting lines and note are compared with the expected ones. Since a case states only its
 * differences, changing a value in Running changes the input of the whole table. No case expects
 * both lines and a note.
 */
#include "ticker/TickerNotice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A normal run with its cycle ended: ten services, headlines shown.
TickerFacts Running()
{
	TickerFacts facts;
	facts.services = 10;
	facts.cycleEnded = true;
	facts.fetched = 10;
	facts.headlines = 25;
	facts.pastDays = 7;
	return facts;
}

}  // namespace

TEST(TickerNotice, SaysWhyThereAreNoHeadlinesAndHowManyServicesFailed)
{
	struct {
		const char* name;
		// A plain function pointer, so the lambdas in the table can't capture anything.
		void (*change)(TickerFacts&);
		std::vector<std::string> lines;
		std::string note;
	} cases[] = {
		{"headlines shown", [](TickerFacts&) {}, {}, ""},
		{"headlines shown, some failed",
			[](TickerFacts& f) {
				f.failed = 2;
				f.reason = "host not found";
			},
			{}, "2 of 10 failed"},
		{"headlines shown before the first cycle's end",
			[](TickerFacts& f) {
				f.cycleEnded = false;
				// Two failures are already counted, but the note must stay empty until the cycle
				// has ended.
				f.failed = 2;
			},
			{}, ""},
		{"first start",
			[](TickerFacts& f) {
				f.firstStart = true;
				f.cycleEnded = false;
				f.headlines = 0;
			},
			{"Choose the settings and press Apply to fetch the news"}, ""},
		{"no service",
			[](TickerFacts& f) {
				f.services = 0;
				f.fetched = 0;
				f.headlines = 0;
			},
			{"No news services: newsvane --add URL"}, ""},
		{"first cycle under way",
			[](TickerFacts& f) {
				f.cycleEnded = false;
				f.headlines = 0;
			},
			{"Fetching news..."}, ""},
		{"every service failed",
			[](TickerFacts& f) {
				f.services = f.fetched = f.failed = 4;
				f.reason = "host not found";
				f.headlines = 0;
			},
			{"No news: 4 of 4 services failed", "host not found"}, ""},
		{"every service failed, through a proxy",
			[](TickerFacts& f) {
				f.services = f.fetched = f.failed = 4;
				f.reason = "proxy 127.0.0.1:3128 refused the connection";
				f.headlines = 0;
				// Older headlines exist too, yet with 4 of 4 failed the failure is the expected
				// explanation, not their age.
				f.older = 3;
			},
			{"No news: 4 of 4 services failed", "proxy 127.0.0.1:3128 refused the connection"}, ""},
		{"every headline too old",
			[](TickerFacts& f) {
				f.headlines = 0;
				f.older = 12;
			},
			{"No headlines from the last 7 days"}, ""},
		{"every headline too old, some services failed",
			[](TickerFacts& f) {
				f.headlines = 0;
				f.older = 12;
				// With only 3 of 10 failed, the 12 older headlines decide the text and the
				// failures go unmentioned.
				f.failed = 3;
			},
			{"No headlines from the last 7 days"}, ""},
		{"nothing newer than the last start",
			[](TickerFacts& f) {
				f.headlines = 0;
				f.older = 12;
				// Makes the expected text name filterDate instead of the 7 days from Running.
				f.onlyNew = true;
				f.filterDate = "2027-01-02";
			},
			{"No new headlines since 2027-01-02"}, ""},
		{"some failed, the others gave nothing",
			[](TickerFacts& f) {
				f.headlines = 0;
				f.failed = 3;
				f.reason = "connection refused";
			},
			{"No news: 3 of 10 services failed", "connection refused"}, ""},
		{"none failed, none gave anything", [](TickerFacts& f) { f.headlines = 0; },
			{"No headlines from the news services"}, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Built anew for each case, so no change carries over to the next.
		TickerFacts facts = Running();
		c.change(facts);
		TickerNotice notice = NoticeFor(facts);
		EXPECT_EQ(notice.lines, c.lines);
		EXPECT_EQ(notice.note, c.note);
	}
}

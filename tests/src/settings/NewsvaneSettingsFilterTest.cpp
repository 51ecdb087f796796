#include "settings/NewsvaneSettings.h"

#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Message.h"
#include "SettingsTestSupport.h"

namespace {

std::unique_ptr<NewsvaneSettings> Record()
{
	BMessage archive = MinimalSettingsArchive();
	std::unique_ptr<NewsvaneSettings> settings;
	CaptureOutput(
		[&] { settings.reset(dynamic_cast<NewsvaneSettings*>(instantiate_object(&archive))); });
	return settings;
}

}  // namespace

TEST(NewsvaneSettingsFilter, DaysOfMonth)
{
	const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	for (int month = 1; month <= 12; month++)
		EXPECT_EQ(GetDaysOfMonth(month), days[month - 1]) << month;
	for (int month : {0, 13, -1, 100, INT32_MIN, INT32_MAX})
		EXPECT_EQ(GetDaysOfMonth(month), 30) << month;
}

TEST(NewsvaneSettingsFilter, FilterDates)
{
	struct Case {
		const char* startDate;
		const char* lastStartDate;
		int32 pastDays;
		bool onlyNew;
		const char* result;
		int32 pastDaysAfter;
	} cases[] = {
		// Counting back by age, with an earlier previous save.
		{"2001-03-05", "2001-03-01", 7, false, "2001-02-26", 7},
		{"2001-02-05", "2001-01-01", 7, false, "2001-01-29", 7},
		{"2001-01-05", "2000-12-01", 7, false, "2000-12-29", 7},
		{"2001-01-05", "2000-12-01", 40, false, "2000-11-26", 40},
		{"2004-03-05", "2004-03-01", 7, false, "2004-02-26", 7},
		{"2001-03-05", "2001-03-01", 0, false, "2001-03-05", 0},
		{"2001-03-10", "2001-03-01", 10, false, "2001-02-28", 10},
		{"2001-03-31", "2001-03-01", 365, false, "2000-03-31", 365},
		// Negative ages add days without carrying into the next month.
		{"2001-03-30", "2001-03-01", -5, false, "2001-03-35", -5},
		// Only new headlines: the previous save, when it is earlier.
		{"2001-03-05", "2001-03-01", 7, true, "2001-03-01", 7},
		{"2001-03-05", "", 7, true, "", 7},
		// Saved today already, or a first start: one day back.
		{"2001-03-05", "2001-03-05", 7, true, "2001-03-04", 1},
		{"2001-03-05", "2001-03-05", 7, false, "2001-03-04", 1},
		{"2001-03-01", "2001-03-01", 30, false, "2001-02-28", 1},
		// A previous save in the future counts back by age.
		{"2001-03-05", "2001-03-09", 3, true, "2001-03-02", 3},
	};
	for (const Case& c : cases) {
		std::unique_ptr<NewsvaneSettings> settings = Record();
		ASSERT_NE(settings, nullptr);
		settings->StartDate = c.startDate;
		settings->lastStartDate = c.lastStartDate;
		settings->PastDays = c.pastDays;
		settings->OnlyNew = c.onlyNew;
		std::string result;
		CaptureOutput([&] { result = settings->GetFilterDate(); });
		std::string what = std::string(c.startDate) + " last " + c.lastStartDate + " days "
						   + std::to_string(c.pastDays) + (c.onlyNew ? " only new" : "");
		EXPECT_EQ(result, c.result) << what;
		EXPECT_EQ(settings->PastDays, c.pastDaysAfter) << what;
		EXPECT_EQ(settings->StartDate, c.startDate) << what;
		EXPECT_EQ(settings->lastStartDate, c.lastStartDate) << what;
	}
}

TEST(NewsvaneSettingsFilter, TracesEachStepBack)
{
	std::unique_ptr<NewsvaneSettings> settings = Record();
	ASSERT_NE(settings, nullptr);
	settings->StartDate = "2001-01-05";
	settings->lastStartDate = "2000-12-01";
	settings->PastDays = 40;
	Captured captured = CaptureOutput([&] { settings->GetFilterDate(); });
	EXPECT_EQ(captured.out, "GetDate: diff -35\n"
							"GetDate: diff -4 12 days 31\n"
							"GetDate: diff 26 11 days 30\n"
							"GetDate - 2000 - 11-26\n"
							"Setting filter Date to 2000-11-26\n");

	// The "only new" answer traces nothing.
	settings->OnlyNew = true;
	captured = CaptureOutput([&] { EXPECT_EQ(settings->GetFilterDate(), "2000-12-01"); });
	EXPECT_EQ(captured.out, "");
}

TEST(NewsvaneSettingsFilter, OddStartDatesStayDefined)
{
	struct Case {
		const char* startDate;
		int32 pastDays;
		const char* result;
	} cases[] = {
		// Nothing to scan: year, month and day count as 0.
		{"", 1, "0000--1-29"},
		{"garbage", 0, "0000--1-30"},
		// Ages far out of range neither overflow nor wrap.
		{"2001-03-05", INT32_MIN, "2001-03-2147483653"},
	};
	for (const Case& c : cases) {
		std::unique_ptr<NewsvaneSettings> settings = Record();
		ASSERT_NE(settings, nullptr);
		settings->StartDate = c.startDate;
		settings->lastStartDate = "1999-01-01";
		settings->PastDays = c.pastDays;
		std::string result;
		CaptureOutput([&] { result = settings->GetFilterDate(); });
		EXPECT_EQ(result, c.result) << c.startDate;
	}
}

// Counting back month by month with a trace line per step, an age of two
// billion days froze the application thread for seconds and wrote gigabytes.
// A century back lies before any headline: a larger age counts as a century
// (exactly 100 years in this calendar), and the setting keeps its value.
TEST(NewsvaneSettingsFilter, AgesBeyondACenturyCountAsACentury)
{
	const std::regex traceLine("GetDate: diff -?[0-9]+"
							   "|GetDate: diff -?[0-9]+ [0-9]+ days [0-9]+"
							   "|GetDate - [0-9]+ - [0-9]+-[0-9]+"
							   "|Setting filter Date to [0-9]{4}-[0-9]{2}-[0-9]{2}");
	struct Case {
		int32 pastDays;
		const char* result;
	} cases[] = {
		{36499, "1901-03-06"},
		{36500, "1901-03-05"},
		{36501, "1901-03-05"},
		{100000000, "1901-03-05"},
		{INT32_MAX, "1901-03-05"},
	};
	for (const Case& c : cases) {
		std::unique_ptr<NewsvaneSettings> settings = Record();
		ASSERT_NE(settings, nullptr);
		settings->StartDate = "2001-03-05";
		settings->lastStartDate = "2001-03-01";
		settings->PastDays = c.pastDays;
		std::string result;
		Captured captured = CaptureOutput([&] { result = settings->GetFilterDate(); });
		EXPECT_EQ(result, c.result) << c.pastDays;
		EXPECT_EQ(settings->PastDays, c.pastDays);

		// One line per month of the century at the most, each of its form.
		std::istringstream lines(captured.out);
		int count = 0;
		for (std::string line; std::getline(lines, line); count++)
			EXPECT_TRUE(std::regex_match(line, traceLine)) << line;
		EXPECT_LE(count, 1 + 12 * 100 + 2) << c.pastDays;
	}
}

#include "settings/NewsvaneSettings.h"

// Dates: today's, and the date headlines are filtered against. Dates are
// "%Y-%m-%d" texts and compare as byte strings; the arithmetic steps back
// month by month with the lengths of GetDaysOfMonth and knows no leap years.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace {

// A century back lies before any headline, and in this calendar of 365-day
// years it is exactly 100 years back. Counting back further month by month
// only costs time: a stored age of two billion days took seconds and
// gigabytes of trace at every load.
const long long kCenturyDays = 100 * 365;

}  // namespace

std::string Today()
{
	char buffer[100];
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	strftime(buffer, sizeof(buffer), "%Y-%m-%d", &local);
	return buffer;
}

int GetDaysOfMonth(int month)
{
	static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	if (month < 1 || month > 12)
		return 30;
	return kDays[month - 1];
}

std::string NewsvaneSettings::GetFilterDate()
{
	if (OnlyNew && lastStartDate < StartDate)
		return lastStartDate;

	if (lastStartDate == StartDate)
		PastDays = 1;

	int scannedYear = 0;
	int scannedMonth = 0;
	int scannedDay = 0;
	sscanf(StartDate.c_str(), "%d-%d-%d", &scannedYear, &scannedMonth, &scannedDay);

	// 64 bits, so that a stored PastDays far out of range cannot overflow.
	// PastDays itself stays as the user typed it.
	long long year = scannedYear;
	long long month = scannedMonth;
	long long pastDays = std::min<long long>(PastDays.load(), kCenturyDays);
	long long day = static_cast<long long>(scannedDay) - pastDays;
	std::cout << "GetDate: diff " << day << "\n";

	while (day <= 0) {
		if (month == 1) {
			month = 12;
			year--;
		} else
			month--;
		int days = GetDaysOfMonth(static_cast<int>(month < 0 ? 0 : month));
		day += days;
		std::cout << "GetDate: diff " << day << " " << month << " days " << days << "\n";
	}
	std::cout << "GetDate - " << year << " - " << month << "-" << day << "\n";

	char buffer[100];
	snprintf(buffer, sizeof(buffer), "%04lld-%02lld-%02lld", year, month, day);
	std::cout << "Setting filter Date to " << buffer << "\n";
	return buffer;
}

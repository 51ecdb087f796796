/*
 * Tests how a TickerItem is filled from a line with "~" between its fields, from separate
 * arguments or from a BMessage archive, and how it is archived and printed. A line passes through
 * SetTo, which stores the fields one after another and stops at the first one missing or at a date
 * the filter rejects, so refused lines are checked for what they leave behind too. ExpectFields
 * compares the four texts of an item. The wording of messages is compared exactly, so each capture
 * begins just before the call under test and is fetched before the next one on that stream.
 */
#include "headlines/TickerItem.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Message.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// The order is that of a line, not that of the constructor with separate arguments. Members left
// out of a braced list are empty strings, so {} stands for an item with no text set.
struct Fields {
	std::string source;
	std::string date;
	std::string message;
	std::string link;
};

// EXPECT rather than ASSERT, so that one wrong field does not hide the others. A failure is
// reported at these lines, and only context tells which row or item it belongs to.
void ExpectFields(const TickerItem& item, const Fields& expected, const std::string& context)
{
	EXPECT_EQ(item.Source, expected.source) << context;
	EXPECT_EQ(item.Date, expected.date) << context;
	EXPECT_EQ(item.Message, expected.message) << context;
	EXPECT_EQ(item.Link, expected.link) << context;
}

}  // namespace

TEST(TickerItem, SetToParsesAndFiltersLines)
{
	// The fields are those expected after the call, also for a refused line: source and date are
	// stored before the dates are compared, message and link only once the line has passed the
	// filter. A line dropped for its date leaves errors empty, as being old is no error.
	struct Case {
		const char* line;
		bool filter;
		const char* filterDate;
		bool valid;
		Fields fields;
		const char* errors;
	} cases[] = {
		{"Heise~2001-03-11~Kernel 2.4 is out~http://h.de/1", false, "", true,
			{"Heise", "2001-03-11", "Kernel 2.4 is out", "http://h.de/1"}, ""},
		// Only dates strictly after the filter date pass.
		{"Heise~2001-03-11~Later~http://h.de/1", true, "2001-03-10", true,
			{"Heise", "2001-03-11", "Later", "http://h.de/1"}, ""},
		{"Heise~2001-03-10~Same day~http://h.de/1", true, "2001-03-10", false,
			{"Heise", "2001-03-10", "", ""}, ""},
		{"Heise~2001-03-09~Earlier~http://h.de/1", true, "2001-03-10", false,
			{"Heise", "2001-03-09", "", ""}, ""},
		// A prefix of the filter date is smaller than it.
		{"Heise~2001-03~Short date~http://h.de/1", true, "2001-03-10", false,
			{"Heise", "2001-03", "", ""}, ""},
		// Source and date only: the filter decides whether the missing field
		// is reported.
		{"Heise~2001-03-11", true, "2001-03-10", false, {"Heise", "2001-03-11", "", ""},
			"TickerItem::SetTo: could not get param 2\n"},
		{"Heise~2001-03-09", true, "2001-03-10", false, {"Heise", "2001-03-09", "", ""}, ""},
		// An empty date field moves the later fields down by one token.
		{"Heise~~Headline~http://h.de/1", false, "", false,
			{"Heise", "Headline", "http://h.de/1", ""},
			"TickerItem::SetTo: could not get param 3\n"},
		{"Heise~2001-03-11~Text~http://h.de/1~extra", false, "", true,
			{"Heise", "2001-03-11", "Text", "http://h.de/1"}, ""},
		{"", false, "", false, {}, "TickerItem::SetTo: could not get param 0\n"},
		{"~~~", true, "2001-03-10", false, {}, "TickerItem::SetTo: could not get param 0\n"},
		{"OnlySource", false, "", false, {"OnlySource", "", "", ""},
			"TickerItem::SetTo: could not get param 1\n"},
		// Separators at both ends and doubled inside are ignored.
		{"~Src~~2002-01-01~~Words with spaces~~link~", false, "", true,
			{"Src", "2002-01-01", "Words with spaces", "link"}, ""},
	};
	for (const Case& c : cases) {
		// A new item for each row, because SetTo does not clear what an earlier line has left; the
		// next test relies on that.
		TickerItem item;
		CaptureStderr();
		bool result = item.SetTo(c.line, c.filter, c.filterDate);
		std::string errors = GetCapturedStderr();
		EXPECT_EQ(result, c.valid) << c.line;
		EXPECT_EQ(item.valid, c.valid) << c.line;
		EXPECT_EQ(item.filter, c.filter) << c.line;
		EXPECT_EQ(item.filterDate, c.filterDate) << c.line;
		EXPECT_EQ(errors, c.errors) << c.line;
		ExpectFields(item, c.fields, c.line);
	}
}

TEST(TickerItem, SetToKeepsValidAndOldFieldsOnAFailedLine)
{
	TickerItem item;
	CaptureStderr();
	// One capture spans both calls, so the comparison below also shows that the accepted line
	// wrote no error.
	ASSERT_TRUE(item.SetTo("A~2001-01-02~Text~link", false, ""));
	EXPECT_FALSE(item.SetTo("B~2001-01-03", false, ""));
	EXPECT_EQ(GetCapturedStderr(), "TickerItem::SetTo: could not get param 2\n");
	// The failed call changes neither valid nor the fields it did not reach: B's source and date
	// now stand beside A's message and link. On a reused item only the return value tells whether
	// the last line was taken.
	EXPECT_TRUE(item.valid);
	ExpectFields(item, {"B", "2001-01-03", "Text", "link"}, "second line");
}

TEST(TickerItem, LineConstructorTracesAcceptedHeadlines)
{
	CaptureStdout();
	TickerItem accepted("Heise~2001-03-11~Kernel 2.4 is out~http://h.de/1", true, "2001-03-10");
	EXPECT_EQ(GetCapturedStdout(), "Set: Kernel 2.4 is out: 2001-03-11 from Heise\n");
	EXPECT_TRUE(accepted.valid);

	// The date equals the filter date, so the item is dropped, and a dropped item must not be
	// traced.
	CaptureStdout();
	TickerItem dropped("Heise~2001-03-10~Old~http://h.de/1", true, "2001-03-10");
	EXPECT_EQ(GetCapturedStdout(), "");
	EXPECT_FALSE(dropped.valid);
}

TEST(TickerItem, FieldConstructorTakesArgumentsInOrder)
{
	// Four strings in a row would compile in any order. Each argument therefore has its own name
	// as its value, which makes a swap show up.
	TickerItem item("message", "date", "link", "source", true, "2001-01-01");
	ExpectFields(item, {"source", "date", "message", "link"}, "fields");
	EXPECT_TRUE(item.valid);
	EXPECT_TRUE(item.filter);
	EXPECT_EQ(item.filterDate, "2001-01-01");

	TickerItem empty;
	ExpectFields(empty, {}, "default");
	EXPECT_FALSE(empty.valid);
	EXPECT_FALSE(empty.filter);
}

TEST(TickerItem, ArchiveRoundTrip)
{
	// The "~" in the message would split a joined line at the wrong place; the archive keeps the
	// fields apart by name, so it must survive.
	TickerItem item("Kernel ~ish", "2001-03-11", "http://h.de/1", "Heise", true, "2001-03-10");
	BMessage archive;
	ASSERT_EQ(item.Archive(&archive, true), B_OK);

	// Names are fetched by index, so a field that is added, dropped or moved breaks this test.
	// Neither valid nor the filter settings have an entry.
	const char* expectedNames[] = {"class", "Source", "Date", "Message", "Link"};
	ASSERT_EQ(archive.CountNames(B_ANY_TYPE), 5);
	for (int32 i = 0; i < 5; i++) {
		const char* name = nullptr;
		type_code type = 0;
		ASSERT_EQ(archive.GetInfo(B_ANY_TYPE, i, &name, &type), B_OK);
		EXPECT_STREQ(name, expectedNames[i]);
		EXPECT_EQ(type, B_STRING_TYPE);
	}
	EXPECT_STREQ(archive.FindString("class"), "TickerItem");

	// Without the deep flag the class's own archive is still the one called.
	BMessage shortForm;
	ASSERT_EQ(item.Archive(&shortForm), B_OK);
	EXPECT_STREQ(shortForm.FindString("Link"), "http://h.de/1");

	// instantiate_object picks the class by the archived "class" string and hands over a new
	// object, which the unique_ptr has to free.
	std::unique_ptr<BArchivable> object(instantiate_object(&archive));
	TickerItem* copy = dynamic_cast<TickerItem*>(object.get());
	ASSERT_NE(copy, nullptr);
	EXPECT_TRUE(copy->valid);
	ExpectFields(*copy, {"Heise", "2001-03-11", "Kernel ~ish", "http://h.de/1"}, "copy");
	// The original had its filter on with 2001-03-10. As the archive does not carry that, the copy
	// has the default values.
	EXPECT_FALSE(copy->filter);
	EXPECT_EQ(copy->filterDate, "");
}

TEST(TickerItem, ArchiveConstructorStopsAtTheFirstMissingField)
{
	const char* names[] = {"Source", "Date", "Message", "Link"};
	// With missing = 2 the archive holds Source, Date and Link. The item then gets Source and
	// Date, but not Link, since reading has stopped at Message.
	for (int missing = 0; missing < 4; missing++) {
		BMessage archive;
		archive.AddString("class", "TickerItem");
		for (int i = 0; i < 4; i++) {
			if (i != missing)
				archive.AddString(names[i], std::string("value ") + names[i]);
		}
		CaptureStderr();
		TickerItem item(&archive);
		EXPECT_EQ(GetCapturedStderr(), std::string("TickerItem::TickerItem: could not find ")
										   + names[missing] + " in Message\n\n");
		EXPECT_FALSE(item.valid);
		// The fields before the missing one were read; none after it.
		for (int i = 0; i < 4; i++) {
			// Must keep the order of names[], as i picks both the archived name and the member it
			// belongs to.
			const std::string* field[] = {&item.Source, &item.Date, &item.Message, &item.Link};
			EXPECT_EQ(*field[i], i < missing ? std::string("value ") + names[i] : "")
				<< names[i] << " with " << names[missing] << " missing";
		}
	}

	// A field of the wrong type counts as missing.
	BMessage wrongType;
	wrongType.AddString("class", "TickerItem");
	wrongType.AddInt32("Source", 3);
	CaptureStderr();
	TickerItem item(&wrongType);
	EXPECT_EQ(GetCapturedStderr(), "TickerItem::TickerItem: could not find Source in Message\n\n");
	EXPECT_FALSE(item.valid);
}

TEST(TickerItem, InstantiateChecksTheClass)
{
	BMessage other;
	other.AddString("class", "NewsService");
	other.AddString("Source", "s");
	EXPECT_EQ(TickerItem::Instantiate(&other), nullptr);

	BMessage none;
	EXPECT_EQ(TickerItem::Instantiate(&none), nullptr);
	EXPECT_EQ(TickerItem::Instantiate(nullptr), nullptr);

	// An accepted class with missing fields still gives an item, not valid.
	BMessage empty;
	empty.AddString("class", "TickerItem");
	// Captured only to keep the complaint about the missing field out of the test log.
	CaptureStderr();
	std::unique_ptr<BArchivable> object(TickerItem::Instantiate(&empty));
	GetCapturedStderr();
	ASSERT_NE(object, nullptr);
	EXPECT_FALSE(static_cast<TickerItem*>(object.get())->valid);
}

TEST(TickerItem, PrintToStream)
{
	TickerItem item("Text", "2001-03-11", "http://h.de/1", "Heise", false, "");
	CaptureStdout();
	item.PrintToStream();
	EXPECT_EQ(GetCapturedStdout(),
		"\nTickerItem:\n Source: Heise\n Date: 2001-03-11\n Mesg: Text\n Link: http://h.de/1\n");
}

/*
 * Checks that a settings record starts with fixed defaults, survives being archived and rebuilt,
 * and copes with archives that are incomplete, out of range or damaged. A record comes either from
 * the constructor that takes the program's folder, which picks up the service files there, or from
 * a BMessage through instantiate_object; the tests edit the message or its flattened file between
 * saving and loading. A rebuilt record can exist and still be unusable, so isInit is looked at as
 * well as the pointer. Diagnostics count as behaviour here: output is captured and compared as
 * text. The last test shares one record between two threads.
 */
#include "settings/NewsvaneSettings.h"

#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "File.h"
#include "Message.h"
#include "settings/NewsService.h"
#include "OS.h"
#include "SettingsTestSupport.h"
#include "headlines/TickerItem.h"

namespace {

// Today in local time as year-month-day, the form in which StartDate and lastStartDate are
// compared. The clock is read on each call, so a comparison presumes that the day does not change
// between the record's own reading and this one.
std::string LocalDate()
{
	char buffer[100];
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	strftime(buffer, sizeof(buffer), "%Y-%m-%d", &local);
	return buffer;
}

// A record built as the application builds it from a loaded archive; nullptr
// when instantiate_object refuses the archive.
std::unique_ptr<NewsvaneSettings> Load(BMessage* archive, Captured* captured = nullptr)
{
	std::unique_ptr<BArchivable> object;
	// The object is built inside the capture so that what the constructor prints ends up in
	// output, which the caller may ask for.
	Captured output = CaptureOutput([&] { object.reset(instantiate_object(archive)); });
	if (captured != nullptr)
		*captured = output;
	// The cast gives nullptr both for a refused archive and for an object of another class; in the
	// second case object still owns it and deletes it on return.
	NewsvaneSettings* settings = dynamic_cast<NewsvaneSettings*>(object.get());
	if (settings == nullptr)
		return nullptr;
	// Released only once the cast has succeeded, so that exactly one unique_ptr owns the record at
	// the end.
	object.release();
	return std::unique_ptr<NewsvaneSettings>(settings);
}

// Builds a record without any archive, from the program's folder and a start date. The default
// date is evaluated afresh at each call, not once for the program.
std::unique_ptr<NewsvaneSettings> FirstStart(const std::string& appDir,
	Captured* captured = nullptr, const std::string& startDate = LocalDate())
{
	std::unique_ptr<NewsvaneSettings> settings;
	Captured output = CaptureOutput(
		[&] { settings = std::make_unique<NewsvaneSettings>(BPath(appDir.c_str()), startDate); });
	if (captured != nullptr)
		*captured = output;
	return settings;
}

// Takes a non-const reference because archiving changes the record: StartDate becomes the day of
// the save.
BMessage ArchiveOf(NewsvaneSettings& settings)
{
	BMessage archive;
	// EXPECT rather than ASSERT: a failed ASSERT would leave the lambda alone, and the message
	// would be returned all the same.
	CaptureOutput([&] { EXPECT_EQ(settings.Archive(&archive, true), B_OK); });
	return archive;
}

// A usable record owns a semaphore with a count of 1, which means that the lock exists and nobody
// holds it. The ASSERTs leave this helper only; the calling test goes on after a failure.
void ExpectSemaphore(const NewsvaneSettings& settings)
{
	sem_info info;
	ASSERT_GE(settings.headlineSem, 0);
	ASSERT_EQ(get_sem_info(settings.headlineSem, &info), B_OK);
	EXPECT_STREQ(info.name, "HeadlineLock");
	EXPECT_EQ(info.count, 1);
}

void WriteArchiveFile(const std::string& path, const BMessage& archive)
{
	// B_ERASE_FILE matters where a test writes the same path repeatedly: without it a shorter
	// archive would keep the tail of the longer one before it.
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	ASSERT_EQ(archive.Flatten(&file), B_OK);
}

// Returns the error of opening or of unflattening as one status, so a caller needs a single check
// before it uses the archive.
status_t ReadArchiveFile(const std::string& path, BMessage* archive)
{
	BFile file(path.c_str(), B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	return archive->Unflatten(&file);
}

// A hand-made list item with the class name that instantiate_object looks up, the path of the
// service's description and its active flag. The name, address and script are not given here.
BMessage ServiceArchive(const std::string& infoFile, bool active)
{
	BMessage archive;
	archive.AddString("class", "NewsService");
	archive.AddString("InfoFile", infoFile);
	archive.AddBool("IsActive", active);
	return archive;
}

}  // namespace

TEST(NewsvaneSettings, FirstStartDefaults)
{
	AppDirectory app;
	Captured captured;
	// A date in the past keeps the argument apart from the date the record finds for itself; with
	// today's date a mix-up of the two would go unnoticed.
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured, "2001-03-05");
	NewsvaneSettings& s = *settings;

	EXPECT_EQ(s.ProxyServer.String(), "");
	EXPECT_EQ(s.ProxyPort.String(), "");
	EXPECT_EQ(s.AppPath, app.Path());
	EXPECT_FALSE(s.UseProxy);
	EXPECT_EQ(s.PollInterval, 0);
	EXPECT_TRUE(s.PollOnce);
	EXPECT_FALSE(s.OnAllWS);
	EXPECT_EQ(s.WindowRect, BRect(10, 10, 400, 160));
	EXPECT_EQ(s.Services.CountItems(), 0);
	EXPECT_TRUE(s.isInit);
	EXPECT_FALSE(s.updating);
	EXPECT_EQ(s.NumItems, 4);
	EXPECT_EQ(s.StdFontSize, 19);
	EXPECT_EQ(s.BigFontSize, 23);
	ExpectSemaphore(s);
	EXPECT_EQ(s.updateService.String(), "");
	// StartDate is the argument; lastStartDate keeps the date Setup found.
	EXPECT_EQ(s.StartDate, "2001-03-05");
	EXPECT_EQ(s.lastStartDate, LocalDate());
	EXPECT_EQ(s.PastDays, 7);
	EXPECT_FALSE(s.FilterPast);
	EXPECT_FALSE(s.OnlyNew);

	// rfind with position 0 can match at the start only, so this tests for a prefix. Start and end
	// are checked separately because the text between them is left open.
	EXPECT_EQ(captured.out.rfind("isInit 1\ntrying to read services\n", 0), 0u) << captured.out;
	EXPECT_TRUE(captured.out.ends_with("isInit 1\n")) << captured.out;
	EXPECT_EQ(captured.err, "");
	EXPECT_TRUE(FileExists(app.ServicesPath()));

	// Called with today's date, as the application does, both dates are today.
	std::unique_ptr<NewsvaneSettings> today = FirstStart(app.Path());
	EXPECT_EQ(today->StartDate, LocalDate());
	EXPECT_EQ(today->lastStartDate, LocalDate());
}

TEST(NewsvaneSettings, DestructorDeletesTheSemaphore)
{
	AppDirectory app;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path());
	// The id is copied out first, since the record that holds it is gone after reset().
	sem_id semaphore = settings->headlineSem;
	ExpectSemaphore(*settings);
	settings.reset();
	sem_info info;
	// Asking for a deleted semaphore fails, which is how the test sees that the destructor gave it
	// back.
	EXPECT_NE(get_sem_info(semaphore, &info), B_OK);
}

TEST(NewsvaneSettings, ArchiveWritesTheFieldsInOrder)
{
	AppDirectory app;
	// Starts with an old date so that finding today's date after Archive proves it was replaced by
	// the save.
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), nullptr, "1999-01-01");
	BMessage archive;
	Captured captured = CaptureOutput([&] { EXPECT_EQ(settings->Archive(&archive, true), B_OK); });
	EXPECT_EQ(captured.out, "trying to archive services\n");
	// The stored date is the day of the save.
	EXPECT_EQ(settings->StartDate, LocalDate());

	// The expected fields in the order they must stand in the message. A new or moved field in
	// Archive needs the same change here and in the two counts of 18 below.
	struct Field {
		const char* name;
		type_code type;
	} fields[] = {
		{"class", B_STRING_TYPE},
		{"FileFormat", B_STRING_TYPE},
		{"ProxyServer", B_STRING_TYPE},
		{"ProxyPort", B_STRING_TYPE},
		{"AppPath", B_STRING_TYPE},
		{"PollInterval", B_INT32_TYPE},
		{"PollOnce", B_BOOL_TYPE},
		{"UseProxy", B_BOOL_TYPE},
		{"WindowRect", B_RECT_TYPE},
		{"StdFontSize", B_INT32_TYPE},
		{"BigFontSize", B_INT32_TYPE},
		{"NumItems", B_INT32_TYPE},
		{"OnAllWS", B_BOOL_TYPE},
		{"FilterPast", B_BOOL_TYPE},
		{"PastDays", B_INT32_TYPE},
		{"OnlyNew", B_BOOL_TYPE},
		{"StartDate", B_STRING_TYPE},
		{"Services", B_MESSAGE_TYPE},
	};
	// Asserted before the loop, so that index i is valid in the message as well as in the table.
	ASSERT_EQ(archive.CountNames(B_ANY_TYPE), 18);
	for (int32 i = 0; i < 18; i++) {
		const char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		// B_ANY_TYPE makes the index run over fields of all types together, so a field that moved
		// shows up as a wrong name at its position.
		ASSERT_EQ(archive.GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
		EXPECT_STREQ(name, fields[i].name) << i;
		EXPECT_EQ(type, fields[i].type) << name;
		EXPECT_EQ(count, 1) << name;
	}
	EXPECT_STREQ(archive.FindString("class"), "NewsvaneSettings");
	EXPECT_STREQ(archive.FindString("FileFormat"), "1.04");
	EXPECT_STREQ(archive.FindString("StartDate"), LocalDate().c_str());

	// An empty list gives a services sub-message of "NumItems" 0 alone.
	BMessage services;
	ASSERT_EQ(archive.FindMessage("Services", &services), B_OK);
	EXPECT_EQ(services.CountNames(B_ANY_TYPE), 1);
	// Starts at -1 so that a lookup that stored nothing cannot pass for the expected 0.
	int32 count = -1;
	EXPECT_EQ(services.FindInt32("NumItems", &count), B_OK);
	EXPECT_EQ(count, 0);
}

TEST(NewsvaneSettings, SaveAndLoadThroughAFile)
{
	AppDirectory app;
	std::string slashdot = app.AddService("slashdot.service", "Slashdot", "slash.pl");
	std::string heise = app.AddService("heise.service", "Heise", "heise.pl");
	std::unique_ptr<NewsvaneSettings> saved = FirstStart(app.Path());
	ASSERT_EQ(saved->Services.CountItems(), 2);

	// The settings below differ from the first-start defaults, such as 15 against 0 for
	// PollInterval, so a field lost on the way would show. The sizes and NumItems lie inside the
	// accepted ranges, so loading must hand them back unchanged.
	saved->ProxyServer = "proxy.example.org";
	saved->ProxyPort = "3128";
	saved->UseProxy = true;
	saved->PollInterval = 15;
	saved->PollOnce = false;
	saved->OnAllWS = true;
	// Halves and quarters are exact in a float, so the rectangle can be compared for equality
	// after the round trip.
	saved->WindowRect = BRect(1.5f, 2.25f, 300.75f, 99);
	saved->NumItems = 6;
	saved->StdFontSize = 12;
	saved->BigFontSize = 30;
	saved->PastDays = 3;
	saved->FilterPast = true;
	saved->OnlyNew = true;
	// Only the first service is switched off here, so the flag has to travel with its own service.
	saved->ServiceAt(0)->IsActive = false;
	// These two are set to show the opposite of the rest: the loaded record must not have them.
	saved->updating = true;
	saved->updateService = "Heise";

	std::string file = app.Path() + "/Newsvane.settings";
	WriteArchiveFile(file, ArchiveOf(*saved));
	BMessage archive;
	ASSERT_EQ(ReadArchiveFile(file, &archive), B_OK);

	BMessage services;
	ASSERT_EQ(archive.FindMessage("Services", &services), B_OK);
	// The three names are NumItems, Item0 and Item1. The list is stored as plain content without a
	// class name, so it is read back into the record's own list and not instantiated as an object.
	EXPECT_EQ(services.CountNames(B_ANY_TYPE), 3);
	EXPECT_EQ(services.FindInt32("NumItems"), 2);
	EXPECT_FALSE(services.HasString("class"));

	Captured captured;
	std::unique_ptr<NewsvaneSettings> loaded = Load(&archive, &captured);
	ASSERT_NE(loaded, nullptr);
	NewsvaneSettings& l = *loaded;
	EXPECT_TRUE(l.isInit);
	ExpectSemaphore(l);
	// Both records are alive at this point, so equal ids would mean that they share one lock, and
	// the first destructor would take it away from the other.
	EXPECT_NE(l.headlineSem, saved->headlineSem);
	EXPECT_EQ(l.ProxyServer.String(), "proxy.example.org");
	EXPECT_EQ(l.ProxyPort.String(), "3128");
	EXPECT_EQ(l.AppPath, app.Path());
	EXPECT_TRUE(l.UseProxy);
	EXPECT_EQ(l.PollInterval, 15);
	EXPECT_FALSE(l.PollOnce);
	EXPECT_TRUE(l.OnAllWS);
	EXPECT_EQ(l.WindowRect, BRect(1.5f, 2.25f, 300.75f, 99));
	EXPECT_EQ(l.NumItems, 6);
	EXPECT_EQ(l.StdFontSize, 12);
	EXPECT_EQ(l.BigFontSize, 30);
	EXPECT_EQ(l.PastDays, 3);
	EXPECT_TRUE(l.FilterPast);
	EXPECT_TRUE(l.OnlyNew);
	EXPECT_EQ(l.StartDate, LocalDate());
	EXPECT_EQ(l.lastStartDate, LocalDate());
	// Run-time fields are not stored.
	EXPECT_FALSE(l.updating);
	EXPECT_EQ(l.updateService.String(), "");

	ASSERT_EQ(l.Services.CountItems(), 2);
	// Compares position by position, since the order of the services has to survive as well as
	// their contents.
	for (int32 i = 0; i < 2; i++) {
		NewsService* before = saved->ServiceAt(i);
		NewsService* after = l.ServiceAt(i);
		EXPECT_TRUE(after->isInit);
		EXPECT_EQ(after->ServiceName, before->ServiceName);
		EXPECT_EQ(after->HttpAddress, before->HttpAddress);
		EXPECT_EQ(after->ScriptFile, before->ScriptFile);
		EXPECT_STREQ(after->InfoFile.Path(), before->InfoFile.Path());
		EXPECT_EQ(after->IsActive, before->IsActive);
	}
	EXPECT_EQ(captured.err, "NewsvaneSettings. using proxy ? 1\n"
							"NewsvaneSettings: proxy proxy.example.org port 3128\n");
}

TEST(NewsvaneSettings, UnarchivableServicesLeaveNoGap)
{
	AppDirectory app;
	app.AddService("a.service", "Alpha", "a.pl");
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path());
	ASSERT_EQ(settings->Services.CountItems(), 1);

	// A service that never parsed cannot archive itself.
	std::string broken = app.ServiceFile("broken.service");
	WriteFile(broken, "no lines");
	std::string gamma = app.AddService("g.service", "Gamma", "g.pl");
	CaptureOutput([&] {
		// The broken service goes to the front, where skipping it has to shift the numbers of all
		// that follow it.
		settings->Services.AddItem(new NewsService(BPath(broken.c_str()), true), 0);
		settings->Services.AddItem(new NewsService(BPath(gamma.c_str()), true));
	});
	// The broken service is listed under its only line even though it cannot be archived.
	ASSERT_EQ(ServiceNames(*settings), "no lines,Alpha,Gamma");

	BMessage archive;
	Captured captured = CaptureOutput([&] { settings->Archive(&archive, true); });
	EXPECT_EQ(captured.err, "NewsService::Archive: not initialized\nNewsvaneSettings::Archive: "
							"could not archive item\n");
	BMessage services;
	ASSERT_EQ(archive.FindMessage("Services", &services), B_OK);
	// Items are numbered by what was written, not by list position: of the three at 0, 1 and 2 the
	// first is skipped, so Alpha becomes Item0 and Gamma Item1. A gap would cost services, because
	// the reader stops at the first number it cannot find.
	EXPECT_EQ(services.FindInt32("NumItems"), 2);
	EXPECT_TRUE(services.HasMessage("Item0"));
	EXPECT_TRUE(services.HasMessage("Item1"));
	EXPECT_FALSE(services.HasMessage("Item2"));

	// Load replaces the contents of captured, so the check at the end sees the messages of the
	// load and not those of the save.
	std::unique_ptr<NewsvaneSettings> loaded = Load(&archive, &captured);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(ServiceNames(*loaded), "Alpha,Gamma");
	EXPECT_FALSE(Contains(captured.err, "could not read service list"));
}

TEST(NewsvaneSettings, WrongFormatOrNoServicesIsNotUsable)
{
	// Each row spoils one thing in a complete archive and names the last message expected from
	// loading it. The format has to match exactly: a trailing space or a number in place of the
	// string is refused like an older version.
	struct Case {
		const char* what;
		std::function<void(BMessage&)> change;
		const char* error;
	} cases[] = {
		{"no format", [](BMessage& m) { m.RemoveName("FileFormat"); },
			"NewsvaneSettings::NewsvaneSettings: wrong format\n"},
		{"older format", [](BMessage& m) { m.ReplaceString("FileFormat", "1.03"); },
			"NewsvaneSettings::NewsvaneSettings: wrong format\n"},
		{"format with a space", [](BMessage& m) { m.ReplaceString("FileFormat", "1.04 "); },
			"NewsvaneSettings::NewsvaneSettings: wrong format\n"},
		{"empty format", [](BMessage& m) { m.ReplaceString("FileFormat", ""); },
			"NewsvaneSettings::NewsvaneSettings: wrong format\n"},
		{"format as a number",
			[](BMessage& m) {
				// The string is removed first so that the name holds the number alone.
				m.RemoveName("FileFormat");
				m.AddInt32("FileFormat", 104);
			},
			"NewsvaneSettings::NewsvaneSettings: wrong format\n"},
		{"no services", [](BMessage& m) { m.RemoveName("Services"); },
			"NewsvaneSettings::NewsvaneSettings: could not find service message\n"},
	};
	AppDirectory app;
	std::unique_ptr<NewsvaneSettings> complete = FirstStart(app.Path());
	complete->UseProxy = true;
	for (const Case& c : cases) {
		// A fresh archive for each row, since change edits it and the damage must not add up.
		BMessage archive = ArchiveOf(*complete);
		c.change(archive);
		Captured captured;
		std::unique_ptr<NewsvaneSettings> settings = Load(&archive, &captured);
		// The record is built even from a refused archive; isInit is what tells the caller that it
		// must not be used.
		ASSERT_NE(settings, nullptr) << c.what;
		EXPECT_FALSE(settings->isInit) << c.what;
		// A refused record has no semaphore, so its id stays negative.
		EXPECT_LT(settings->headlineSem, 0) << c.what;
		// Compares the end only, because other messages may come before the refusal.
		EXPECT_TRUE(captured.err.ends_with(c.error)) << c.what << ": " << captured.err;
	}

	// Only a settings archive is taken.
	BMessage other = MinimalSettingsArchive();
	other.ReplaceString("class", "NList");
	// Calls Instantiate directly: instantiate_object would choose the class by the name in the
	// archive and might not get here.
	EXPECT_EQ(NewsvaneSettings::Instantiate(&other), nullptr);
	other.RemoveName("class");
	EXPECT_EQ(NewsvaneSettings::Instantiate(&other), nullptr);
}

TEST(NewsvaneSettings, AbsentFieldsReadAsDefaults)
{
	BMessage archive = MinimalSettingsArchive();
	archive.RemoveName("NumItems");
	archive.RemoveName("StdFontSize");
	archive.RemoveName("BigFontSize");
	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = Load(&archive, &captured);
	ASSERT_NE(settings, nullptr);
	NewsvaneSettings& s = *settings;
	EXPECT_TRUE(s.isInit);
	ExpectSemaphore(s);
	EXPECT_EQ(s.ProxyServer.String(), "");
	EXPECT_EQ(s.AppPath, "");
	EXPECT_FALSE(s.UseProxy);
	// A missing field reads as false, zero or empty, not as the first-start default: PollOnce is
	// true and PastDays 7 on a first start, but false and 0 here.
	EXPECT_FALSE(s.PollOnce);
	EXPECT_EQ(s.PollInterval, 0);
	// The same rectangle as a default-constructed BRect, which is an invalid, empty one.
	EXPECT_EQ(s.WindowRect, BRect(0, 0, -1, -1));
	// No size is out of range like any other: the smallest the Options
	// window takes.
	EXPECT_EQ(s.StdFontSize, 8);
	EXPECT_EQ(s.BigFontSize, 8);
	EXPECT_EQ(s.PastDays, 0);
	EXPECT_EQ(s.StartDate, "");
	EXPECT_EQ(s.lastStartDate, "");
	// Zero is treated differently here than for the font sizes: it becomes 4, not the lower bound
	// of 2.
	EXPECT_EQ(s.NumItems, 4);
	EXPECT_EQ(s.Services.CountItems(), 0);
	EXPECT_EQ(captured.err, "NewsvaneSettings. using proxy ? 0\n"
							"# vis item == 0: setting to 4\n"
							"std font size 0 out of range 8..30: setting to 8\n"
							"big font size 0 out of range 8..30: setting to 8\n"
							"NewsvaneSettings: proxy  port \n");
}

// Zero (or no value) is the default; any other number outside what the Options
// window accepts takes the nearest bound, since a ticker of 80 lines or more
// drew headlines a pixel apart or less and never ended its frame.
TEST(NewsvaneSettings, VisibleLinesZeroBecomesFourOthersStayWithinTwoToTen)
{
	// message is nullptr where the stored number is accepted as it is and nothing may be reported.
	struct Case {
		int32 stored;
		int32 loaded;
		const char* message;
	} cases[] = {
		{0, 4, "# vis item == 0: setting to 4\n"},
		{1, 2, "# vis items 1 out of range 2..10: setting to 2\n"},
		{-3, 2, "# vis items -3 out of range 2..10: setting to 2\n"},
		{INT32_MIN, 2, "# vis items -2147483648 out of range 2..10: setting to 2\n"},
		{2, 2, nullptr},
		{7, 7, nullptr},
		{10, 10, nullptr},
		{12, 10, "# vis items 12 out of range 2..10: setting to 10\n"},
		{80, 10, "# vis items 80 out of range 2..10: setting to 10\n"},
		{INT32_MAX, 10, "# vis items 2147483647 out of range 2..10: setting to 10\n"},
	};
	for (const Case& c : cases) {
		BMessage archive = MinimalSettingsArchive();
		// Replacing relies on the minimal archive already having a NumItems field.
		archive.ReplaceInt32("NumItems", c.stored);
		Captured captured;
		std::unique_ptr<NewsvaneSettings> settings = Load(&archive, &captured);
		ASSERT_NE(settings, nullptr);
		EXPECT_EQ(settings->NumItems, c.loaded) << c.stored;
		// The shorter text in the other branch is the common start of both wordings, the one for
		// zero and the one for a number out of range, so it rules out either.
		if (c.message != nullptr)
			EXPECT_TRUE(Contains(captured.err, c.message)) << c.stored << ": " << captured.err;
		else
			EXPECT_FALSE(Contains(captured.err, "# vis item")) << c.stored << ": " << captured.err;
	}
}

// A font size outside what the Options window accepts takes the nearest
// bound: sizes of thousands made the ticker keep gigabytes of glyphs. The
// file on the disk is that of a hand edit or another tool.
TEST(NewsvaneSettings, FontSizesFromTheFileStayWithinEightToThirty)
{
	// The two sizes are limited independently: 7 and 31 become 8 and 30 with two messages, while
	// -12 and 23 become 8 and 23 with one. The message for the standard size comes first.
	struct Case {
		int32 storedStd;
		int32 storedBig;
		int32 loadedStd;
		int32 loadedBig;
		const char* messages;
	} cases[] = {
		{19, 23, 19, 23, ""},
		{8, 30, 8, 30, ""},
		{7, 31, 8, 30,
			"std font size 7 out of range 8..30: setting to 8\n"
			"big font size 31 out of range 8..30: setting to 30\n"},
		{2000, 3000, 30, 30,
			"std font size 2000 out of range 8..30: setting to 30\n"
			"big font size 3000 out of range 8..30: setting to 30\n"},
		{-12, 23, 8, 23, "std font size -12 out of range 8..30: setting to 8\n"},
		{19, INT32_MIN, 19, 8, "big font size -2147483648 out of range 8..30: setting to 8\n"},
		{INT32_MAX, 1, 30, 8,
			"std font size 2147483647 out of range 8..30: setting to 30\n"
			"big font size 1 out of range 8..30: setting to 8\n"},
	};
	AppDirectory app;
	std::unique_ptr<NewsvaneSettings> saved = FirstStart(app.Path());
	const std::string file = app.Path() + "/Newsvane.settings";
	for (const Case& c : cases) {
		// The saved record has valid sizes, so the bad ones are put into its archive afterwards.
		BMessage archive = ArchiveOf(*saved);
		archive.ReplaceInt32("StdFontSize", c.storedStd);
		archive.ReplaceInt32("BigFontSize", c.storedBig);
		WriteArchiveFile(file, archive);
		BMessage read;
		ASSERT_EQ(ReadArchiveFile(file, &read), B_OK);

		Captured captured;
		std::unique_ptr<NewsvaneSettings> loaded = Load(&read, &captured);
		ASSERT_NE(loaded, nullptr);
		EXPECT_TRUE(loaded->isInit);
		EXPECT_EQ(loaded->StdFontSize, c.loadedStd) << c.storedStd;
		EXPECT_EQ(loaded->BigFontSize, c.loadedBig) << c.storedBig;
		// The whole error text is compared, so an accepted size must also be a silent one.
		EXPECT_EQ(captured.err, std::string("NewsvaneSettings. using proxy ? 0\n") + c.messages
									+ "NewsvaneSettings: proxy  port \n")
			<< c.storedStd << "/" << c.storedBig;
	}
}

TEST(NewsvaneSettings, ServiceListProblemsKeepTheRecord)
{
	AppDirectory app;
	std::string first = app.AddService("first.service", "First", "first.pl");
	std::string third = app.AddService("third.service", "Third", "third.pl");
	BMessage unknown;
	// No class of this name can be built, which makes the item fail in instantiate_object.
	unknown.AddString("class", "NoSuchClass");
	BMessage headline;
	// A valid archive of another class: it can be built, but the result is not a news service.
	TickerItem("text", "2001-01-01", "link", "source", false, "").Archive(&headline, true);

	// Two kinds of trouble with different results. An item that is missing or cannot be built ends
	// the reading, so with Item1 bad Third is lost although Item2 is there. An item of a foreign
	// class is dropped by itself, and First and Third both remain.
	struct Case {
		const char* what;
		int32 count;
		std::vector<std::pair<const char*, BMessage>> items;
		const char* names;
		const char* errors;
	} cases[] = {
		{"empty list", 0, {}, "", ""},
		{"missing item", 3,
			{{"Item0", ServiceArchive(first, true)}, {"Item2", ServiceArchive(third, true)}},
			"First",
			"NList::SetTo: could not find item #1\n"
			"NewsvaneSettings::NewsvaneSettings(Message): could not read service list\n"},
		{"unbuildable item", 3,
			{{"Item0", ServiceArchive(first, true)}, {"Item1", unknown},
				{"Item2", ServiceArchive(third, true)}},
			"First",
			"NList::SetTo: could not instantiate item #1\n"
			"NewsvaneSettings::NewsvaneSettings(Message): could not read service list\n"},
		{"foreign item", 3,
			{{"Item0", ServiceArchive(first, true)}, {"Item1", headline},
				{"Item2", ServiceArchive(third, false)}},
			"First,Third",
			"NewsvaneSettings::NewsvaneSettings(Message): item #1 is not a news service\n"},
	};
	for (const Case& c : cases) {
		BMessage archive = MinimalSettingsArchive();
		BMessage services;
		services.AddInt32("NumItems", c.count);
		for (const auto& [name, item] : c.items)
			services.AddMessage(name, &item);
		archive.ReplaceMessage("Services", &services);

		Captured captured;
		std::unique_ptr<NewsvaneSettings> settings = Load(&archive, &captured);
		ASSERT_NE(settings, nullptr) << c.what;
		// A faulty list does not make the record unusable: the other settings and the services
		// read so far are kept.
		EXPECT_TRUE(settings->isInit) << c.what;
		ExpectSemaphore(*settings);
		EXPECT_EQ(ServiceNames(*settings), c.names) << c.what;
		EXPECT_EQ(captured.err, std::string("NewsvaneSettings. using proxy ? 0\n") + c.errors
									+ "NewsvaneSettings: proxy  port \n")
			<< c.what;
	}
}

TEST(NewsvaneSettings, CutOrDamagedFilesNeverBreakTheReader)
{
	AppDirectory app;
	app.AddService("a.service", "Alpha", "a.pl");
	app.AddService("b.service", "Beta", "b.pl");
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path());
	settings->ProxyServer = "proxy";
	BMessage archive = ArchiveOf(*settings);
	std::string file = app.Path() + "/Newsvane.settings";
	WriteArchiveFile(file, archive);
	// Kept in memory because the cuts below overwrite the file; it is written back whole at the
	// end.
	const std::string bytes = ReadFile(file);
	ASSERT_GT(bytes.size(), 100u);

	int usable = 0;
	// Counts the messages that give a usable record. A refusal is fine for damaged input; what
	// matters is that each attempt comes to an end without a crash.
	auto tryLoad = [&](BMessage& message) {
		std::unique_ptr<NewsvaneSettings> loaded = Load(&message);
		if (loaded != nullptr && loaded->isInit)
			usable++;
	};

	// Every cut of the file is refused by the unflattening or the record.
	CaptureOutput([&] {
		// Runs from the empty file up to one byte short of the whole. The full length is left out
		// because it does load and would spoil the count of 0.
		for (size_t length = 0; length < bytes.size(); length++) {
			WriteFile(file, bytes.substr(0, length));
			BMessage message;
			if (ReadArchiveFile(file, &message) == B_OK)
				tryLoad(message);
		}
	});
	EXPECT_EQ(usable, 0);

	// Random bytes and damaged copies of the real file. Most damaged copies
	// still unflatten, so the record reader sees damaged fields too.
	std::mt19937 random(20010305);
	// The fixed seed gives the same bytes on each run, so a failure can be repeated.
	CaptureOutput([&] {
		for (int round = 0; round < 300; round++) {
			// Lengths from 0 to 399, so empty input is among them.
			std::string noise(random() % 400, '\0');
			for (char& byte : noise)
				byte = static_cast<char>(random());
			BMessage message;
			if (message.Unflatten(noise.data(), noise.size()) == B_OK)
				tryLoad(message);
		}
		for (int round = 0; round < 1500; round++) {
			std::string damaged = bytes;
			// Overwrites one to three bytes and keeps the length. The same position may be drawn
			// twice, and a byte may happen to get its old value.
			for (int changes = 1 + random() % 3; changes > 0; changes--)
				damaged[random() % damaged.size()] = static_cast<char>(random());
			BMessage message;
			if (message.Unflatten(damaged.data(), damaged.size()) == B_OK)
				tryLoad(message);
		}
	});
	// The count was 0 after the cuts, so a number above 0 shows that some input here got through
	// to a complete record and the rounds did not all end in Unflatten.
	EXPECT_GT(usable, 0);

	// The whole file still loads.
	WriteFile(file, bytes);
	BMessage message;
	ASSERT_EQ(ReadArchiveFile(file, &message), B_OK);
	std::unique_ptr<NewsvaneSettings> loaded = Load(&message);
	ASSERT_NE(loaded, nullptr);
	EXPECT_TRUE(loaded->isInit);
	EXPECT_EQ(ServiceNames(*loaded), ServiceNames(*settings));
}

TEST(NewsvaneSettings, SharedFieldsAreSafeAcrossThreads)
{
	BMessage archive = MinimalSettingsArchive();
	std::unique_ptr<NewsvaneSettings> settings = Load(&archive);
	ASSERT_NE(settings, nullptr);
	// The thread gets a plain pointer; settings keeps the ownership and outlives the thread
	// because join comes before the end of the test.
	NewsvaneSettings* shared = settings.get();

	// The fetcher's side writes while the ticker's and the Options window's
	// sides read, without any lock of the record.
	const int kRounds = 2000;
	std::thread fetcher([shared] {
		for (int i = 0; i < kRounds; i++) {
			shared->updating = (i % 2) == 0;
			shared->updateService = "Service number " + std::to_string(i);
			// Ports run from 8000 to 9999, which is why the reader may demand a first digit of 8
			// or 9. With more than 2000 rounds the port would reach 10000 and break that check.
			shared->ProxyPort = std::to_string(8000 + i);
			shared->PollInterval = i;
		}
		// Final values for the checks after the join, whatever the last round left.
		shared->updating = false;
		shared->updateService = "";
	});
	for (int i = 0; i < kRounds; i++) {
		// A copy is always one whole value, never a half-written one.
		std::string name = shared->updateService;
		// The name is empty before the first write and again after the last one, so only a filled
		// one is checked for its prefix.
		if (!name.empty()) {
			EXPECT_EQ(name.rfind("Service number ", 0), 0u) << name;
		}
		std::string port = shared->ProxyPort;
		EXPECT_TRUE(port.empty() || port[0] == '8' || port[0] == '9') << port;
		(void)shared->updating.load();
		// The writer stores 0 to 1999 and an absent interval reads as 0, so no negative number can
		// be a real value.
		EXPECT_GE(shared->PollInterval.load(), 0);
	}
	// Joined before the final checks, so that they see the writer's last values and not some round
	// in between.
	fetcher.join();
	EXPECT_FALSE(shared->updating);
	EXPECT_EQ(shared->updateService.String(), "");
}

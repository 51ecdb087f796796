/*
 * Writes small info files into temporary directories, builds NewsService objects from them and
 * checks the parsed fields, the label and the printed text. An info file gives the service name,
 * the address and the script on its first three lines. An object comes either from a path or from
 * an archive, which carries the path and the active marker, so rebuilding reads the file again and
 * needs it still in place. A failed parse shows in isInit, and such an object refuses to be
 * archived.
 */
#include "settings/NewsService.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Message.h"
#include "SettingsTestSupport.h"

namespace {

// Ends in a blank because the tests append the path and a line feed.
const char* const kOpenFailed = "NewsService::Parse: unable to open info file ";
const char* const kNoAddress = "NewsService::Parse: unable to read line http address\n";
const char* const kNoScript = "NewsService::Parse: unable to read line script file\n";

}  // namespace

TEST(NewsService, ParsesInfoFiles)
{
	struct Case {
		const char* what;
		std::string content;
		bool parsed;
		const char* name;
		const char* address;
		const char* script;
		const char* errors;
	} cases[] = {
		{"three lines", "Heise\nhttp://heise.de/\nheise.pl\n", true, "Heise", "http://heise.de/",
			"heise.pl", ""},
		{"no final line feed", "Heise\nhttp://heise.de/\nheise.pl", true, "Heise",
			"http://heise.de/", "heise.pl", ""},
		{"later lines ignored", "Heise\nhttp://heise.de/\nheise.pl\nmore\nlines\n", true, "Heise",
			"http://heise.de/", "heise.pl", ""},
		{"empty third line", "Heise\nhttp://heise.de/\n", true, "Heise", "http://heise.de/", "",
			""},
		{"carriage returns dropped", "Heise\r\nhttp://heise.de/\r\nheise.pl\r\n", true, "Heise",
			"http://heise.de/", "heise.pl", ""},
		{"blanks around the values dropped",
			"  Heise Online \t\n http://heise.de/ \n\theise.pl  \r\n", true, "Heise Online",
			"http://heise.de/", "heise.pl", ""},
		{"a script line of blanks is empty", "Heise\r\nhttp://heise.de/\r\n \r\n", true, "Heise",
			"http://heise.de/", "", ""},
		{"two lines without line feed", "Heise\nhttp://heise.de/", false, "Heise",
			"http://heise.de/", "", kNoScript},
		{"no line feed", "Heise", false, "Heise", "", "", kNoAddress},
		{"empty file", "", false, "", "", "", kNoAddress},
		{"binary bytes", std::string("N\0me\n\xff\n\x01", 8), true, "", "", "", ""},
	};
	for (const Case& c : cases) {
		TempDir dir;
		std::string path = dir.File("test.service");
		WriteFile(path, c.content);
		std::unique_ptr<NewsService> service;
		// The constructor itself reads the file and prints, so it has to run inside the capture.
		Captured captured = CaptureOutput(
			[&] { service = std::make_unique<NewsService>(BPath(path.c_str()), true); });
		EXPECT_EQ(service->isInit, c.parsed) << c.what;
		// The constructor is given true in every case, yet a service that failed to parse must
		// come out inactive.
		EXPECT_EQ(service->IsActive, c.parsed) << c.what;
		// The expected name contains a zero byte, which the table's plain C strings cannot carry,
		// so this case compares against a string of explicit length 4 and skips the remaining
		// checks.
		if (std::string(c.what) == "binary bytes") {
			EXPECT_EQ(service->ServiceName, std::string("N\0me", 4));
			EXPECT_EQ(service->HttpAddress, "\xff");
			EXPECT_EQ(service->ScriptFile, "\x01");
			continue;
		}
		EXPECT_EQ(service->ServiceName, c.name) << c.what;
		EXPECT_EQ(service->HttpAddress, c.address) << c.what;
		EXPECT_EQ(service->ScriptFile, c.script) << c.what;
		std::string errors = c.errors;
		// The constructor adds its own line after the one from Parse, so "Heise" alone expects
		// kNoAddress followed by the line with the path.
		if (!c.parsed)
			errors += "NewsService::NewsServer:: unable to parse file " + path + "\n";
		EXPECT_EQ(captured.err, errors) << c.what;
		if (c.parsed) {
			EXPECT_STREQ(service->InfoFile.Path(), path.c_str()) << c.what;
			EXPECT_EQ(captured.out, std::string("  Service name ") + c.name + "\n  http adr "
										+ c.address + "\n  script file " + c.script + "\n")
				<< c.what;
		}
	}
}

TEST(NewsService, MissingInfoFile)
{
	TempDir dir;
	std::string path = dir.File("gone.service");
	std::unique_ptr<NewsService> service;
	Captured captured =
		CaptureOutput([&] { service = std::make_unique<NewsService>(BPath(path.c_str()), true); });
	EXPECT_FALSE(service->isInit);
	EXPECT_FALSE(service->IsActive);
	// Both lines name the path: first the failed open, then the constructor's own report.
	EXPECT_EQ(captured.err,
		kOpenFailed + path + "\nNewsService::NewsServer:: unable to parse file " + path + "\n");
}

TEST(NewsService, LabelShowsTheActiveMarker)
{
	TempDir dir;
	std::string path = dir.File("a.service");
	WriteFile(path, "Slashdot\nhttp://slashdot.org/\nslash.pl\n");
	std::unique_ptr<NewsService> service;
	CaptureOutput([&] { service = std::make_unique<NewsService>(BPath(path.c_str()), true); });
	// The label was made while the service was not active yet.
	EXPECT_STREQ(service->Text(), "  Slashdot");
	// The flag is already true while the text still starts with two blanks: the label is a
	// snapshot, not computed from the flag when it is read.
	EXPECT_TRUE(service->IsActive);

	// The list view's Update shows it, and follows later changes.
	service->Update(nullptr, nullptr);
	// Update is called without an owner or a font, and the label must still be rebuilt.
	EXPECT_STREQ(service->Text(), "* Slashdot");
	service->IsActive = false;
	service->Update(nullptr, nullptr);
	EXPECT_STREQ(service->Text(), "  Slashdot");

	// Parsing again takes the current marker.
	service->IsActive = true;
	CaptureOutput([&] { EXPECT_TRUE(service->Parse(BPath(path.c_str()))); });
	EXPECT_STREQ(service->Text(), "* Slashdot");
}

TEST(NewsService, ArchiveRoundTripKeepsTheActiveMarker)
{
	TempDir dir;
	std::string path = dir.File("a.service");
	WriteFile(path, "Slashdot\nhttp://slashdot.org/\nslash.pl\n");

	// Running both values catches a marker that is lost or fixed to one state on the way through
	// the archive.
	for (bool active : {true, false}) {
		std::unique_ptr<NewsService> service;
		CaptureOutput([&] { service = std::make_unique<NewsService>(BPath(path.c_str()), true); });
		// Set after construction, because the constructor was given true in both passes.
		service->IsActive = active;

		BMessage archive;
		Captured captured =
			CaptureOutput([&] { EXPECT_EQ(service->Archive(&archive, true), B_OK); });
		EXPECT_EQ(captured.out, "archiving newsservice\n");
		const char* names[] = {"class", "InfoFile", "IsActive"};
		// Fields are fetched by index, so the order in which Archive adds them is part of the
		// check.
		for (int32 i = 0; i < 3; i++) {
			const char* name = nullptr;
			type_code type = 0;
			ASSERT_EQ(archive.GetInfo(B_ANY_TYPE, i, &name, &type), B_OK);
			EXPECT_STREQ(name, names[i]);
		}
		EXPECT_STREQ(archive.FindString("class"), "NewsService");
		EXPECT_STREQ(archive.FindString("InfoFile"), path.c_str());
		EXPECT_EQ(archive.FindBool("IsActive"), active);

		// None of the three fields above holds the name, address or script, so the values checked
		// below come from parsing the file again.
		std::unique_ptr<BArchivable> object;
		captured = CaptureOutput([&] { object.reset(instantiate_object(&archive)); });
		NewsService* copy = dynamic_cast<NewsService*>(object.get());
		ASSERT_NE(copy, nullptr);
		EXPECT_TRUE(copy->isInit);
		EXPECT_EQ(copy->IsActive, active);
		EXPECT_EQ(copy->ServiceName, "Slashdot");
		EXPECT_EQ(copy->HttpAddress, "http://slashdot.org/");
		EXPECT_EQ(copy->ScriptFile, "slash.pl");
		// Unlike after the path constructor, the label carries the right marker at once, with no
		// Update in between.
		EXPECT_STREQ(copy->Text(), active ? "* Slashdot" : "  Slashdot");
		// Searches for single lines, because parsing the file prints its own text into the same
		// output.
		EXPECT_TRUE(Contains(captured.out, "reading news service\n"));
		EXPECT_TRUE(Contains(captured.out, "NewsService::NewsService: infoFile " + path + " active "
											   + (active ? "1" : "0") + "\n"));

		// Archived again, the marker stays as it was.
		BMessage again;
		CaptureOutput([&] { EXPECT_EQ(copy->Archive(&again, true), B_OK); });
		EXPECT_EQ(again.FindBool("IsActive"), active);
	}
}

TEST(NewsService, UnparsedServiceDoesNotArchive)
{
	TempDir dir;
	std::string path = dir.File("bad.service");
	// With no line feed the parse stops at the address, which leaves the service uninitialised.
	WriteFile(path, "only a name");
	std::unique_ptr<NewsService> service;
	CaptureOutput([&] { service = std::make_unique<NewsService>(BPath(path.c_str()), true); });

	BMessage archive;
	Captured captured =
		CaptureOutput([&] { EXPECT_EQ(service->Archive(&archive, true), B_ERROR); });
	EXPECT_EQ(captured.err, "NewsService::Archive: not initialized\n");
	// The refusal comes before anything is written, so not even the class name is in the message.
	EXPECT_EQ(archive.CountNames(B_ANY_TYPE), 0);
}

TEST(NewsService, ArchiveConstructorFailures)
{
	TempDir dir;
	// Just a path; the file is never created, so opening it fails.
	std::string missing = dir.File("missing.service");

	BMessage noInfoFile;
	noInfoFile.AddString("class", "NewsService");
	noInfoFile.AddBool("IsActive", true);
	std::unique_ptr<NewsService> service;
	Captured captured =
		CaptureOutput([&] { service = std::make_unique<NewsService>(&noInfoFile); });
	EXPECT_EQ(captured.err, "NewsService::NewsService(BMessage): could not find InfoFile\n");
	EXPECT_EQ(captured.out, "reading news service\n");
	EXPECT_FALSE(service->isInit);
	// The archive says active, but without an info file the marker must not be taken over.
	EXPECT_FALSE(service->IsActive);

	// An unreadable info file still gives an object, so that the list reader
	// keeps its place; it is not initialised.
	BMessage unreadable;
	unreadable.AddString("class", "NewsService");
	unreadable.AddString("InfoFile", missing);
	unreadable.AddBool("IsActive", true);
	std::unique_ptr<BArchivable> object;
	captured = CaptureOutput([&] { object.reset(NewsService::Instantiate(&unreadable)); });
	ASSERT_NE(object, nullptr);
	EXPECT_FALSE(static_cast<NewsService*>(object.get())->isInit);
	// Parse reports the failed open first, then the archive constructor adds a line under its own
	// name, worded differently from that of the path constructor.
	EXPECT_EQ(captured.err, kOpenFailed + missing
								+ "\nNewsService::NewsService(BMessage): could not parse info file "
								+ missing + "\n");

	BMessage other;
	other.AddString("class", "BStringItem");
	other.AddString("InfoFile", missing);
	// A foreign class name and a null archive both give null, in contrast to the unreadable file
	// above, which still gives an object.
	EXPECT_EQ(NewsService::Instantiate(&other), nullptr);
	EXPECT_EQ(NewsService::Instantiate(nullptr), nullptr);
}

#include "settings/NewsvaneSettings.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Directory.h"
#include "Entry.h"
#include "Message.h"
#include "settings/NewsService.h"
#include "SettingsTestSupport.h"

namespace {

// The constructor creates and scans appDir/Services itself, so the returned record already holds
// its checked services. The date is fixed because nothing here depends on it. Pass captured to see
// what the constructor printed; with nullptr the text is dropped.
std::unique_ptr<NewsvaneSettings> FirstStart(const std::string& appDir,
	Captured* captured = nullptr)
{
	std::unique_ptr<NewsvaneSettings> settings;
	Captured output = CaptureOutput([&] {
		settings = std::make_unique<NewsvaneSettings>(BPath(appDir.c_str()), "2001-03-05");
	});
	if (captured != nullptr)
		*captured = output;
	return settings;
}

// Saves the record and loads it back as the application does at the next
// start: archive, rebuild, then the scan of the services directory.
std::unique_ptr<NewsvaneSettings> Restart(NewsvaneSettings& settings, Captured* captured = nullptr)
{
	BMessage archive;
	std::unique_ptr<NewsvaneSettings> loaded;
	Captured output = CaptureOutput([&] {
		settings.Archive(&archive, true);
		loaded.reset(dynamic_cast<NewsvaneSettings*>(instantiate_object(&archive)));
		// loaded stays null when the archive yields no NewsvaneSettings. The scan is then skipped
		// and the caller gets the null to assert on.
		if (loaded != nullptr)
			loaded->ReadServices();
	});
	if (captured != nullptr)
		*captured = output;
	return loaded;
}

std::string RealPath(const std::string& path)
{
	char resolved[PATH_MAX];
	return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// The entries of a directory in the order it lists them.
std::vector<std::string> Listing(const std::string& path)
{
	std::vector<std::string> names;
	BDirectory directory(path.c_str());
	BEntry entry;
	// The first status other than B_OK ends the loop, so the end of the directory and a failure to
	// read it both simply end the list. Entries are full paths, comparable with what AddService
	// and ServiceFile return.
	while (directory.GetNextEntry(&entry) == B_OK) {
		BPath entryPath;
		entry.GetPath(&entryPath);
		names.push_back(entryPath.Path());
	}
	return names;
}

// Services "Fine" (fine.pl) and "Linked" (link.pl, a link to fine.pl), and
// something at every place a refused script line could reach, so that only the
// name decides: a file outside, a file in a subdirectory, the working files,
// a directory, a link to it, a pipe and a dangling link.
void PlantScriptTargets(AppDirectory& app)
{
	// The ASSERT macros return from the function they stand in, which is why this helper returns
	// void. A failure here is recorded but does not stop the calling test.
	const std::string services = app.ServicesPath();
	const std::string perl = "print \"x\";\n";
	app.AddService("fine.service", "Fine", "fine.pl");
	// Link targets are relative, so they resolve inside the services directory wherever the
	// temporary directory lies.
	ASSERT_EQ(symlink("fine.pl", (services + "/link.pl").c_str()), 0);
	WriteFile(app.ServiceFile("link.service"), "Linked\nhttp://example.org/\nlink.pl\n");
	WriteFile(app.Path() + "/outside.pl", perl);
	ASSERT_EQ(mkdir((services + "/sub").c_str(), 0755), 0);
	WriteFile(services + "/sub/inner.pl", perl);
	for (const char* working :
		{"Fine-down.html", "other-down.html", "Convert.sh", "headlines.txt", "foo.out", "bell\a.pl",
			".newsvane.lock", ".newsvane-shipped", ".newsvane-seed-x1Y2z3"})
		WriteFile(services + "/" + working, perl);
	ASSERT_EQ(mkdir((services + "/subdir").c_str(), 0755), 0);
	ASSERT_EQ(symlink("subdir", (services + "/dirlink.pl").c_str()), 0);
	// Opening a pipe for reading blocks until a writer comes. A check that opened the script
	// instead of asking for its file type would hang on this one.
	ASSERT_EQ(mkfifo((services + "/pipe.pl").c_str(), 0644), 0);
	ASSERT_EQ(symlink("gone.pl", (services + "/dangling.pl").c_str()), 0);
}

}  // namespace

TEST(NewsvaneSettingsServices, MissingDirectoryIsCreated)
{
	TempDir base;
	// The nested path means that parent directories have to be made along with Services.
	std::string appDir = base.File("deep/er/app");
	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(appDir, &captured);
	EXPECT_TRUE(FileExists(appDir + "/Services"));
	EXPECT_EQ(settings->Services.CountItems(), 0);
	EXPECT_EQ(captured.err, "");
	// A second scan finds the directory in place and must succeed without an error line. An empty
	// services directory is a valid state.
	Captured again = CaptureOutput([&] { EXPECT_TRUE(settings->ReadServices()); });
	EXPECT_EQ(again.err, "");
}

TEST(NewsvaneSettingsServices, ScanAddsParsableServicesWithScripts)
{
	AppDirectory app;
	std::string slashdot = app.AddService("slashdot.service", "Slashdot", "slash.pl");
	std::string heise = app.AddService("heise.service", "Heise", "heise.pl");
	// Not service files: their names do not end in ".service".
	WriteFile(app.ServiceFile("headlines.txt"), "a\nb\nc\n");
	WriteFile(app.ServiceFile("Slashdot-down.html"), "x\ny\nz\n");
	// Parses, but its script is missing.
	WriteFile(app.ServiceFile("orf.service"), "ORF\nhttp://orf.at/\norf.pl\n");

	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured);
	ASSERT_EQ(settings->Services.CountItems(), 2);
	for (int32 i = 0; i < 2; i++) {
		NewsService* service = settings->ServiceAt(i);
		EXPECT_TRUE(service->isInit);
		EXPECT_TRUE(service->IsActive);
		bool isSlashdot = service->ServiceName == "Slashdot";
		EXPECT_STREQ(service->InfoFile.Path(), (isSlashdot ? slashdot : heise).c_str());
		EXPECT_EQ(service->ScriptFile, isSlashdot ? "slash.pl" : "heise.pl");
	}
	EXPECT_TRUE(settings->HasService("Slashdot"));
	EXPECT_TRUE(settings->HasService("Heise"));
	EXPECT_FALSE(settings->HasService("ORF"));
	EXPECT_FALSE(settings->HasService("slashdot"));
	EXPECT_FALSE(settings->HasService("Slash"));
	EXPECT_FALSE(settings->HasService(""));

	EXPECT_TRUE(Contains(captured.out, "reading " + slashdot + "\n"));
	EXPECT_TRUE(Contains(captured.out, "reading " + heise + "\n"));
	EXPECT_TRUE(Contains(captured.out, "Adding service Slashdot\n"));
	EXPECT_TRUE(Contains(captured.out, "Adding service ORF\n"));
	EXPECT_FALSE(Contains(captured.out, "headlines.txt"));
	EXPECT_FALSE(Contains(captured.out, "-down.html"));
	EXPECT_TRUE(Contains(captured.out, "NewsvaneSettings::CheckServices: could not find script "
										   + app.ServicesPath() + "/orf.pl\n"));
	EXPECT_EQ(captured.err, "");
}

// Only a file name that ends in ".service" makes an info file: an editor's
// backup beside it ("x.service~", "x.service.bak") would bring back what the
// user has changed or removed.
TEST(NewsvaneSettingsServices, OnlyNamesEndingInServiceAreInfoFiles)
{
	const struct {
		const char* file;
		bool read;
	} cases[] = {
		{"plain.service", true},
		{".service", true},
		{"two.dots.service", true},
		{"backup.service.bak", false},
		{"editor.service~", false},
		{"plural.services", false},
		{"upper.SERVICE", false},
		{"service", false},
		{"dotless-service", false},
	};
	AppDirectory app;
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		app.AddService(cases[i].file, "Case" + std::to_string(i), "case.pl");
	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured);
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		EXPECT_EQ(settings->HasService("Case" + std::to_string(i)), cases[i].read) << cases[i].file;
		EXPECT_EQ(Contains(captured.out, "reading " + app.ServiceFile(cases[i].file) + "\n"),
			cases[i].read)
			<< cases[i].file;
	}
}

TEST(NewsvaneSettingsServices, UnparsableFilesAreSkipped)
{
	AppDirectory app;
	std::string broken = app.ServiceFile("broken.service");
	// One line without a line end: the name can be read, then the address is missing. The output
	// below therefore shows the name first and the failure after it.
	WriteFile(broken, "just a name");
	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured);
	EXPECT_EQ(settings->Services.CountItems(), 0);
	EXPECT_TRUE(Contains(captured.out, "reading " + broken
										   + "\n  Service name just a name\n"
											 "unable to add service\n"));
	EXPECT_EQ(captured.err, "NewsService::Parse: unable to read line http address\n"
							"NewsService::NewsServer:: unable to parse file "
								+ broken + "\n");
}

// A services directory below a folder named "x.service" holds more than info
// files: the headline file, the downloads and the fetcher's files were each
// read as one, and any of them with three lines became a bogus service.
TEST(NewsvaneSettingsServices, ServiceInTheDirectoryPathMakesNoInfoFiles)
{
	TempDir base;
	std::string appDir = base.File("x.service/News.service.app");
	std::string services = appDir + "/Services";
	WriteFile(services + "/feed.service", "Feed\nhttp://feed.example/\nfeed.pl\n");
	WriteFile(services + "/feed.pl", "print 1;");
	WriteFile(services + "/headlines.txt", "Feed~2001-03-05~Text~http://x/\r\nheadline\nfeed.pl\n");
	WriteFile(services + "/Feed-down.html", "<rss>\nhttp://news.example/\nfeed.pl\n");
	WriteFile(services + "/foo.out", "");

	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(appDir, &captured);
	EXPECT_EQ(ServiceNames(*settings), "Feed");
	EXPECT_TRUE(Contains(captured.out, "reading " + services + "/feed.service\n"));
	for (const char* name : {"feed.pl", "headlines.txt", "Feed-down.html", "foo.out"})
		EXPECT_FALSE(Contains(captured.out, "reading " + services + "/" + name + "\n")) << name;
	EXPECT_FALSE(Contains(captured.out, "unable to add service\n"));
}

TEST(NewsvaneSettingsServices, FirstOfTwoSameNamedServicesWins)
{
	AppDirectory app;
	std::string one = app.AddService("one.service", "Same", "one.pl");
	std::string two = app.AddService("two.service", "Same", "two.pl");
	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured);
	ASSERT_EQ(settings->Services.CountItems(), 1);

	// Which file wins depends on the order the directory lists them, not on their names. The same
	// listing is walked here to find the earlier of the two, which holds as long as nothing
	// changes the directory after the scan.
	std::string first;
	for (const std::string& entry : Listing(app.ServicesPath())) {
		if (entry == one || entry == two) {
			first = entry;
			break;
		}
	}
	EXPECT_STREQ(settings->ServiceAt(0)->InfoFile.Path(), first.c_str());
	EXPECT_TRUE(
		Contains(captured.out, "NewsvaneSettings::ReadServices: already have Service Same\n"));
}

TEST(NewsvaneSettingsServices, RestoredServicesKeepPlaceAndMarker)
{
	AppDirectory app;
	app.AddService("a.service", "Alpha", "a.pl");
	app.AddService("b.service", "Beta", "b.pl");
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path());
	ASSERT_EQ(settings->Services.CountItems(), 2);
	// The names come from the record because the listing order may put either service first.
	std::string firstName = settings->ServiceAt(0)->ServiceName;
	std::string secondName = settings->ServiceAt(1)->ServiceName;
	// A scanned service starts out active, so an inactive one tells after the restart whether the
	// restored entry was kept or replaced by a newly scanned one.
	settings->ServiceAt(0)->IsActive = false;

	// A service installed before the next start joins at the end.
	app.AddService("c.service", "Gamma", "c.pl");
	Captured captured;
	std::unique_ptr<NewsvaneSettings> loaded = Restart(*settings, &captured);
	ASSERT_NE(loaded, nullptr);
	// Restored services come first in their saved order. The scan then finds three files, passes
	// over the two names already in the list and appends Gamma.
	EXPECT_EQ(ServiceNames(*loaded), firstName + "," + secondName + ",Gamma");
	EXPECT_FALSE(loaded->ServiceAt(0)->IsActive);
	EXPECT_TRUE(loaded->ServiceAt(1)->IsActive);
	EXPECT_TRUE(loaded->ServiceAt(2)->IsActive);
	EXPECT_TRUE(Contains(captured.out, "already have Service Alpha\n"));
	EXPECT_TRUE(Contains(captured.out, "already have Service Beta\n"));
}

// One settings file, two copies of the program (a build tree run first, then
// an install), each with a services directory of its own. The copy that
// starts with the other's settings keeps none of the other's services: it
// reads its own, of the same names or not. Its own directory reached through
// a link is still its own.
TEST(NewsvaneSettingsServices, ServicesOfAnotherCopyAreLeftOutAndReadFromThisCopysDirectory)
{
	AppDirectory build;
	build.AddService("world.service", "World", "rss.pl");
	build.AddService("mine.service", "BuildOnly", "rss.pl");
	AppDirectory install;
	install.AddService("world.service", "World", "rss.pl");
	WriteFile(install.ServiceFile("world.service"),
		"World\nhttp://installed.example/world\nrss.pl\n");
	install.AddService("local.service", "Local", "rss.pl");
	TempDir links;
	std::string linkedInstall = links.File("install");
	ASSERT_EQ(symlink(install.Path().c_str(), linkedInstall.c_str()), 0);

	const struct {
		const char* shape;
		std::string firstCopy;
		std::string secondCopy;
		bool leftOut;
	} cases[] = {
		{"the build tree's settings in the install", build.Path(), install.Path(), true},
		{"the install's settings in the build tree", install.Path(), build.Path(), true},
		{"the install's settings in the install reached through a link", install.Path(),
			linkedInstall, false},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.shape);
		std::unique_ptr<NewsvaneSettings> first = FirstStart(entry.firstCopy);
		ASSERT_EQ(first->Services.CountItems(), 2);
		first->ServiceAt(0)->IsActive = false;
		std::string firstDirectory = first->ServicesDirectory();

		BMessage archive;
		std::unique_ptr<NewsvaneSettings> loaded;
		Captured captured = CaptureOutput([&] {
			first->Archive(&archive, true);
			loaded.reset(dynamic_cast<NewsvaneSettings*>(instantiate_object(&archive)));
			ASSERT_NE(loaded, nullptr);
			// As the application loads the settings file.
			loaded->AppPath = entry.secondCopy;
			EXPECT_TRUE(loaded->ReadServices());
		});
		ASSERT_NE(loaded, nullptr);
		std::string directory = loaded->ServicesDirectory();
		ASSERT_EQ(loaded->Services.CountItems(), 2);
		for (int32 i = 0; i < loaded->Services.CountItems(); i++) {
			NewsService* service = loaded->ServiceAt(i);
			SCOPED_TRACE(service->ServiceName);
			BPath parent;
			ASSERT_EQ(service->InfoFile.GetParent(&parent), B_OK);
			EXPECT_EQ(RealPath(parent.Path()), RealPath(directory));
			if (service->ServiceName == "World") {
				EXPECT_EQ(service->HttpAddress, entry.secondCopy == build.Path()
													? "http://example.org/World"
													: "http://installed.example/world");
			}
			// Read anew, or kept as it was restored.
			EXPECT_EQ(service->IsActive, entry.leftOut || i > 0);
		}
		for (int32 i = 0; i < first->Services.CountItems(); i++) {
			std::string message = "NewsvaneSettings::ReadServices: the info file "
								  + std::string(first->ServiceAt(i)->InfoFile.Path()) + " of "
								  + first->ServiceAt(i)->ServiceName + " is not in " + directory
								  + ": left out\n";
			EXPECT_EQ(Contains(captured.err, message), entry.leftOut) << captured.err;
		}
	}
}

TEST(NewsvaneSettingsServices, MissingScriptsRemoveServices)
{
	AppDirectory app;
	app.AddService("a.service", "Alpha", "a.pl");
	app.AddService("b.service", "Beta", "b.pl");
	app.AddService("c.service", "Gamma", "c.pl");
	app.AddService("d.service", "Delta", "d.pl");
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path());
	ASSERT_EQ(settings->Services.CountItems(), 4);

	// Two neighbours lose their scripts: both go, restored from the archive
	// or found by the scan alike.
	std::string keep = settings->ServiceAt(0)->ScriptFile;
	std::string keepLast = settings->ServiceAt(3)->ScriptFile;
	std::string names =
		settings->ServiceAt(0)->ServiceName + "," + settings->ServiceAt(3)->ServiceName;
	// Positions 1 and 2 are adjacent on purpose. Removing an item moves the next one down to its
	// index, so a loop that removes and still steps forward would miss the second of them.
	std::string gone1 = settings->ServiceAt(1)->ScriptFile;
	std::string gone2 = settings->ServiceAt(2)->ScriptFile;
	ASSERT_EQ(unlink(app.ServiceFile(gone1).c_str()), 0);
	ASSERT_EQ(unlink(app.ServiceFile(gone2).c_str()), 0);

	Captured captured;
	std::unique_ptr<NewsvaneSettings> loaded = Restart(*settings, &captured);
	EXPECT_EQ(ServiceNames(*loaded), names);
	EXPECT_TRUE(Contains(captured.out,
		"NewsvaneSettings::CheckServices: could not find script " + app.ServiceFile(gone1) + "\n"));
	EXPECT_TRUE(Contains(captured.out,
		"NewsvaneSettings::CheckServices: could not find script " + app.ServiceFile(gone2) + "\n"));

	// A fresh first start, where every service comes from the scan.
	std::unique_ptr<NewsvaneSettings> fresh = FirstStart(app.Path());
	EXPECT_EQ(fresh->Services.CountItems(), 2);
	// settings was not checked again after the deletions, so it still holds all four services and
	// can supply the names of the two that are gone.
	EXPECT_FALSE(fresh->HasService(settings->ServiceAt(1)->ServiceName));
	EXPECT_FALSE(fresh->HasService(settings->ServiceAt(2)->ServiceName));

	// A check with every script gone empties the list.
	ASSERT_EQ(unlink(app.ServiceFile(keep).c_str()), 0);
	ASSERT_EQ(unlink(app.ServiceFile(keepLast).c_str()), 0);
	// The result is true even though both remaining services are removed: it says that the check
	// could run, not that anything passed it.
	CaptureOutput([&] { EXPECT_TRUE(fresh->CheckServices()); });
	EXPECT_EQ(fresh->Services.CountItems(), 0);
}

TEST(NewsvaneSettingsServices, ServiceWhoseInfoFileNoLongerParsesIsDropped)
{
	AppDirectory app;
	std::string alpha = app.AddService("a.service", "Alpha", "a.pl");
	app.AddService("b.service", "Beta", "b.pl");
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path());
	ASSERT_EQ(settings->Services.CountItems(), 2);

	// The info file is moved away. The restored service has no script name
	// then; joined with the directory it would name the directory itself.
	std::string moved = app.ServiceFile("a.txt");
	// The new name lacks the ".service" marker, so the scan after the restart does not pick the
	// same file up again as a new service.
	ASSERT_EQ(rename(alpha.c_str(), moved.c_str()), 0);
	Captured captured;
	std::unique_ptr<NewsvaneSettings> loaded = Restart(*settings, &captured);
	EXPECT_EQ(ServiceNames(*loaded), "Beta");
	// The same loss is reported twice: on standard error when the service is rebuilt from the
	// archive, and on standard output when CheckServices drops it.
	EXPECT_TRUE(Contains(captured.err,
		"NewsService::NewsService(BMessage): could not parse info file " + alpha + "\n"));
	EXPECT_TRUE(Contains(captured.out,
		"NewsvaneSettings::CheckServices: could not parse info file " + alpha + "\n"));

	// Saved again, the dropped service is gone for good.
	std::unique_ptr<NewsvaneSettings> next = Restart(*loaded);
	EXPECT_EQ(ServiceNames(*next), "Beta");
}

TEST(NewsvaneSettingsServices, ServiceNamesWithSlashesAreRefused)
{
	AppDirectory app;
	// The slashes are in the service name, the first line of the info file. The name of the file
	// itself is ordinary.
	std::string escape = app.AddService("escape.service", "../../outside", "x.pl");
	app.AddService("fine.service", "Fine", "fine.pl");
	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured);
	EXPECT_EQ(ServiceNames(*settings), "Fine");
	EXPECT_TRUE(
		Contains(captured.err, "NewsvaneSettings::ReadServices: service name contains \"/\": "
							   "../../outside in "
								   + escape + "\n"))
		<< captured.err;
	// This name is refused before the service is added, unlike a missing script, which is noticed
	// only after "Adding service" has been printed.
	EXPECT_FALSE(Contains(captured.out, "Adding service ../../outside"));

	// An archive that points at such a service does not bring it in either.
	BMessage archive = MinimalSettingsArchive();
	archive.ReplaceString("class", "NewsvaneSettings");
	archive.AddString("AppPath", app.Path());
	// A stored service list is a message with the number of items in "NumItems" and one
	// sub-message per service, named "Item0", "Item1" and so on.
	BMessage services;
	services.AddInt32("NumItems", 1);
	BMessage item;
	item.AddString("class", "NewsService");
	item.AddString("InfoFile", escape);
	item.AddBool("IsActive", true);
	services.AddMessage("Item0", &item);
	archive.ReplaceMessage("Services", &services);
	std::unique_ptr<NewsvaneSettings> loaded;
	captured = CaptureOutput([&] {
		loaded.reset(dynamic_cast<NewsvaneSettings*>(instantiate_object(&archive)));
		ASSERT_NE(loaded, nullptr);
		// Rebuilding the record takes the service in without judging its name. CheckServices is
		// the step that removes it, so a loaded record needs that call before its list is used.
		ASSERT_EQ(loaded->Services.CountItems(), 1);
		EXPECT_TRUE(loaded->CheckServices());
	});
	EXPECT_EQ(loaded->Services.CountItems(), 0);
	EXPECT_TRUE(Contains(captured.err,
		"NewsvaneSettings::CheckServices: service name contains \"/\": ../../outside\n"));
}

// A name with a NUL byte passed the "/" check, and the download path ended at
// the NUL: "titles.pl\0x" made every cycle overwrite the converter titles.pl.
// A C1 control acts on a terminal as ESC does, and a bidirectional override
// shows a name as another one; both passed.
TEST(NewsvaneSettingsServices, ServiceNamesWithControlCharactersAreRefused)
{
	const char* const kControl = "service name contains a control character: ";
	const char* const kBidi = "service name contains a bidirectional control character: ";
	struct Case {
		std::string name;
		const char* shown;
		const char* refusal;
	} cases[] = {
		{std::string("titles.pl\0x", 11), "titles.pl\\x00x", kControl},
		{"tab\there", "tab\\x09here", kControl},
		{"carriage\rreturn", "carriage\\x0dreturn", kControl},
		{"escape\x1b[2J", "escape\\x1b[2J", kControl},
		{"delete\x7f", "delete\\x7f", kControl},
		{"csi\xc2\x9b"
		 "2J",
			"csi\\u009b2J", kControl},
		{"next\xc2\x85line", "next\\u0085line", kControl},
		{"News \xe2\x80\xae"
		 "lmth.exe",
			"News \\u202elmth.exe", kBidi},
		{"embed\xe2\x80\xaax", "embed\\u202ax", kBidi},
		{"isolate\xe2\x81\xa6x\xe2\x81\xa9", "isolate\\u2066x\\u2069", kBidi},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.shown);
		AppDirectory app;
		std::string info = app.AddService("odd.service", c.name, "titles.pl");
		app.AddService("fine.service", "Fine", "fine.pl");
		Captured captured;
		std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured);
		EXPECT_EQ(ServiceNames(*settings), "Fine");
		EXPECT_TRUE(Contains(captured.err, std::string("NewsvaneSettings::ReadServices: ")
											   + c.refusal + c.shown + " in " + info + "\n"))
			<< captured.err;
		// The trace shows the name as the message does.
		EXPECT_TRUE(Contains(captured.out, std::string("  Service name ") + c.shown + "\n"))
			<< captured.out;

		// Nor does a settings file that names such a service bring it in.
		BMessage archive = MinimalSettingsArchive();
		BMessage services;
		services.AddInt32("NumItems", 1);
		BMessage item;
		item.AddString("class", "NewsService");
		item.AddString("InfoFile", info);
		item.AddBool("IsActive", true);
		services.AddMessage("Item0", &item);
		archive.ReplaceMessage("Services", &services);
		std::unique_ptr<NewsvaneSettings> loaded;
		captured = CaptureOutput([&] {
			loaded.reset(dynamic_cast<NewsvaneSettings*>(instantiate_object(&archive)));
			ASSERT_NE(loaded, nullptr);
			loaded->AppPath = app.Path();
			ASSERT_EQ(loaded->Services.CountItems(), 1);
			EXPECT_TRUE(loaded->CheckServices());
		});
		EXPECT_EQ(loaded->Services.CountItems(), 0);
		EXPECT_TRUE(Contains(captured.err,
			std::string("NewsvaneSettings::CheckServices: ") + c.refusal + c.shown + "\n"))
			<< captured.err;
	}
}

// The one rule for the scan, "--add" and the import: names of any script stay
// services, and so do the bytes of an old info file in another encoding.
TEST(NewsvaneSettingsServices, RefusedServiceNamesKeepEveryScript)
{
	const struct {
		std::string name;
		const char* refusal;  // nullptr: a name a service may have
	} cases[] = {
		{"World News", nullptr},
		{"Caf\xc3\xa9 \xc3\x9c"
		 "bersicht",
			nullptr},
		{"\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\xb9",
			nullptr},
		{"\xd7\x97\xd7\x93\xd7\xa9\xd7\x95\xd7\xaa", nullptr},
		{"\xd8\xa3\xd8\xae\xd8\xa8\xd8\xa7\xd8\xb1 \xf0\x9f\x93\xb0", nullptr},
		{"no\xc2\xa0"
		 "break",
			nullptr},
		{"Latin-1 caf\xe9", nullptr},
		{"a/b", "service name contains \"/\": "},
		{"bell\a", "service name contains a control character: "},
		{"csi\xc2\x9b", "service name contains a control character: "},
		{"\xc2\x80", "service name contains a control character: "},
		{"\xc2\x9f", "service name contains a control character: "},
		{"\xe2\x80\xad", "service name contains a bidirectional control character: "},
		{"\xe2\x81\xa9", "service name contains a bidirectional control character: "},
	};
	for (const auto& entry : cases) {
		const char* refusal = RefusedServiceName(entry.name);
		EXPECT_STREQ(refusal, entry.refusal) << entry.name;
	}
}

// A planted or runaway directory of info files cannot make start-up, the
// fetch cycle and the quit take minutes: the list holds kMaxServices, and
// the message says how many were left out.
TEST(NewsvaneSettingsServices, AtMostTheLimitOfServicesIsRead)
{
	AppDirectory app;
	WriteFile(app.ServiceFile("feed.pl"), "print 1;");
	const int32 kPast = 3;
	for (int32 i = 0; i < kMaxServices + kPast; i++) {
		WriteFile(app.ServiceFile("s" + std::to_string(i) + ".service"),
			"S" + std::to_string(i) + "\nhttp://example.org/\nfeed.pl\n");
	}
	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured);
	EXPECT_EQ(settings->Services.CountItems(), kMaxServices);
	EXPECT_EQ(settings->leftOutServices, kPast);
	EXPECT_TRUE(
		Contains(captured.err, "NewsvaneSettings::ReadServices: more than 10000 services in "
								   + app.ServicesPath() + ": 3 left out\n"))
		<< captured.err.substr(0, 1000);

	// Restarted with the list it saved, the same files are left out, not the
	// ones it holds.
	Captured again;
	std::unique_ptr<NewsvaneSettings> loaded = Restart(*settings, &again);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(ServiceNames(*loaded), ServiceNames(*settings));
	EXPECT_EQ(loaded->leftOutServices, kPast);

	// A list past the limit (a settings file from before it) keeps its first
	// kMaxServices.
	std::string first = loaded->ServiceAt(0)->ServiceName;
	CaptureOutput([&] {
		for (int32 i = 0; i < kPast; i++)
			loaded->Services.AddItem(new NewsService(loaded->ServiceAt(i)->InfoFile, true));
		EXPECT_TRUE(loaded->ReadServices());
	});
	EXPECT_EQ(loaded->Services.CountItems(), kMaxServices);
	EXPECT_EQ(loaded->ServiceAt(0)->ServiceName, first);
	EXPECT_EQ(loaded->leftOutServices, 2 * kPast);
}

// The converter is run by perl at every cycle: it must be a file of its own in
// the services directory. A script line naming a path ran a perl file outside
// it; naming a download ran what a server sent; an empty line or "." named the
// directory itself.
TEST(NewsvaneSettingsServices, ScriptMustBeAPlainFileOfTheServicesDirectory)
{
	// A case with plainName false must be refused by its name alone, even where PlantScriptTargets
	// put a real file there. A case with plainName true has an acceptable name and must fail on
	// what the name leads to.
	struct Case {
		const char* script;
		bool plainName;  // else refused before anything is looked up
	} cases[] = {
		{"", false},
		{".", false},
		{"..", false},
		{"../outside.pl", false},
		{"sub/inner.pl", false},
		{"Fine-down.html", false},
		{"other-down.html", false},
		{"Convert.sh", false},
		{"headlines.txt", false},
		{"headlines.txt.new", false},
		{"Fine-down.html.new", false},
		{"foo.out", false},
		{"headline-counts.txt", false},
		{"fetch-status.txt", false},
		{"fetch-status.txt.new", false},
		{".newsvane.lock", false},
		{".newsvane.raise", false},
		{".newsvane-shipped", false},
		{".newsvane-seed-x1Y2z3", false},
		{"bell\a.pl", false},
		{"subdir", true},
		{"dirlink.pl", true},
		{"pipe.pl", true},
		{"dangling.pl", true},
	};
	AppDirectory app;
	std::string services = app.ServicesPath();
	PlantScriptTargets(app);
	// Each script line gets a service file of its own, and the index makes the service name
	// unique: equal names would be dropped as duplicates before their scripts were looked at.
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		WriteFile(app.ServiceFile("case" + std::to_string(i) + ".service"),
			"Case" + std::to_string(i) + "\nhttp://example.org/\n" + cases[i].script + "\n");
	}

	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured);
	EXPECT_TRUE(settings->HasService("Fine"));
	EXPECT_TRUE(settings->HasService("Linked")) << "a link to a converter is a choice";
	// Together with the two lookups above, a count of 2 shows that none of the 24 case services
	// got through.
	EXPECT_EQ(settings->Services.CountItems(), 2) << ServiceNames(*settings);
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const Case& c = cases[i];
		std::string name = "Case" + std::to_string(i);
		SCOPED_TRACE(testing::Message() << "script \"" << c.script << "\"");
		EXPECT_FALSE(settings->HasService(name));
		// The message prints control bytes in escaped form, so the bell character (7) in that one
		// name is expected as \x07. The other script lines appear unchanged.
		std::string refusal =
			"NewsvaneSettings::CheckServices: script is no plain file name in the services "
			"directory: \""
			+ std::string(c.script == std::string("bell\a.pl") ? "bell\\x07.pl" : c.script)
			+ "\" of " + name + "\n";
		// Compared both ways: a refused name must give this message, and an acceptable one must
		// not.
		EXPECT_EQ(Contains(captured.err, refusal), !c.plainName) << captured.err;
		if (c.plainName) {
			std::string path = services + "/" + c.script;
			// Either message will do, so the test leaves open which of the two a directory, a pipe
			// or a dangling link produces.
			EXPECT_TRUE(
				Contains(captured.out,
					"NewsvaneSettings::CheckServices: script is not a file " + path + "\n")
				|| Contains(captured.out,
					"NewsvaneSettings::CheckServices: could not find script " + path + "\n"))
				<< captured.out;
		}
	}

	// A restored service whose converter has become a directory goes as well.
	ASSERT_EQ(unlink(app.ServiceFile("fine.pl").c_str()), 0);
	// link.pl points to fine.pl, so this one directory spoils the converters of both Fine and
	// Linked and the restored list ends up empty.
	ASSERT_EQ(mkdir(app.ServiceFile("fine.pl").c_str(), 0755), 0);
	std::unique_ptr<NewsvaneSettings> loaded = Restart(*settings, &captured);
	EXPECT_EQ(ServiceNames(*loaded), "");
	EXPECT_TRUE(Contains(captured.out, "NewsvaneSettings::CheckServices: script is not a file "
										   + app.ServiceFile("fine.pl") + "\n"));
}

TEST(NewsvaneSettingsServices, DirectoryProblems)
{
	// A plain file where the services directory belongs.
	AppDirectory app;
	WriteFile(app.ServicesPath(), "not a directory");
	Captured captured;
	std::unique_ptr<NewsvaneSettings> settings = FirstStart(app.Path(), &captured);
	// An unusable services directory does not make the record unusable. The constructor reports it
	// and leaves isInit true with the other settings in place.
	EXPECT_TRUE(settings->isInit);
	EXPECT_EQ(captured.err, "NewsvaneSettings::ReadServices: could not create service dir\n"
							"NewsvaneSettings::NewsvaneSettings: unable to read services\n");

	// Here the check returns false because it cannot reach the directory at all, in contrast to a
	// check that runs and removes services.
	captured = CaptureOutput([&] { EXPECT_FALSE(settings->CheckServices()); });
	EXPECT_EQ(captured.err, "NewsvaneSettings::CheckServices: could not set service dir\n");

	// A record without an application directory cannot scan either.
	BMessage archive = MinimalSettingsArchive();
	// AppPath is empty in this record, so there is no place where a services directory could be
	// made.
	std::unique_ptr<NewsvaneSettings> loaded;
	captured = CaptureOutput([&] {
		loaded.reset(dynamic_cast<NewsvaneSettings*>(instantiate_object(&archive)));
		ASSERT_NE(loaded, nullptr);
		EXPECT_FALSE(loaded->ReadServices());
	});
	EXPECT_TRUE(
		Contains(captured.err, "NewsvaneSettings::ReadServices: could not create service dir\n"));

	// A services directory that exists and may be written but cannot be
	// listed (one that cannot be written is left for the user's own copy).
	if (geteuid() != 0) {
		// Root is not held back by permission bits and could list the directory anyway, so this
		// part runs for ordinary users only.
		AppDirectory locked;
		WriteFile(locked.ServiceFile("a.service"), "A\nhttp://a/\na.pl\n");
		// 0300 gives the owner write and search rights but no read right: files can be created and
		// opened by name, yet the entries cannot be listed.
		ASSERT_EQ(chmod(locked.ServicesPath().c_str(), 0300), 0);
		std::unique_ptr<NewsvaneSettings> denied = FirstStart(locked.Path(), &captured);
		// The rights are restored before the checks, since a directory that cannot be listed
		// cannot be emptied when the test cleans up.
		chmod(locked.ServicesPath().c_str(), 0755);
		EXPECT_EQ(captured.err, "NewsvaneSettings::ReadServices: could not open service dir\n"
								"NewsvaneSettings::NewsvaneSettings: unable to read services\n");
		EXPECT_EQ(denied->Services.CountItems(), 0);
	}
}

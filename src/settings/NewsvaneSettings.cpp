#include "settings/NewsvaneSettings.h"

// The settings record: its defaults, its archive and its lifetime. The scan of
// the services directory is in NewsvaneSettingsServices.cpp, the date filter
// in NewsvaneSettingsFilter.cpp.
//
// The settings archive holds, in this order: "class", "FileFormat" ("1.04"),
// the fields by their own names, "StartDate" (the day of the save) and the
// "Services" sub-message: "NumItems" and one "Item<i>" per service archive,
// numbered without gaps.

#include <algorithm>
#include <iostream>
#include <vector>

#include "Message.h"
#include "settings/NewsService.h"
#include "text/NString.h"

namespace {

const char* const kFileFormat = "1.04";

// The number of visible lines the Options window accepts. The ticker needs a
// few pixels per line: far more lines than that would crowd a window with
// headlines a pixel apart.
const int32 kFewestLines = 2;
const int32 kMostLines = 10;

// The font sizes the Options window accepts. Glyphs of a hundred times that
// size cost the ticker gigabytes of rendered glyphs.
const int32 kSmallestFont = 8;
const int32 kLargestFont = 30;

const bool sRegistered =
	register_instantiation_func("NewsvaneSettings", &NewsvaneSettings::Instantiate);

std::string StringOrEmpty(const char* text)
{
	return text != nullptr ? text : "";
}

// A file may hold any font size, though the Options window only ever stores
// 8 to 30; a size outside takes the nearest bound, as the Options window
// would have asked for, and so does an absent one (0).
int32 BoundedFontSize(const char* what, int32 size)
{
	int32 clamped = std::clamp(size, kSmallestFont, kLargestFont);
	if (clamped != size) {
		std::cerr << what << " " << size << " out of range " << kSmallestFont << ".."
				  << kLargestFont << ": setting to " << clamped << "\n";
	}
	return clamped;
}

}  // namespace

NewsvaneSettings::NewsvaneSettings(BPath appDir, std::string startDate)
{
	_InitFields();
	Setup();
	StartDate = startDate;

	std::cout << "isInit " << isInit << "\n";
	std::cout << "trying to read services\n";
	AppPath = StringOrEmpty(appDir.Path());
	if (!ReadServices())
		std::cerr << "NewsvaneSettings::NewsvaneSettings: unable to read services\n";
	std::cout << "isInit " << isInit << "\n";
}

NewsvaneSettings::NewsvaneSettings(BMessage* archive) : BArchivable(archive)
{
	(void)sRegistered;
	_InitFields();

	std::string format;
	if (archive == nullptr || archive->FindString("FileFormat", &format) != B_OK
		|| format != kFileFormat) {
		std::cerr << "NewsvaneSettings::NewsvaneSettings: wrong format\n";
		return;
	}

	_ReadFields(archive);
	_CheckVisibleLines();
	StdFontSize = BoundedFontSize("std font size", StdFontSize);
	BigFontSize = BoundedFontSize("big font size", BigFontSize);

	BMessage services;
	if (archive->FindMessage("Services", &services) != B_OK) {
		std::cerr << "NewsvaneSettings::NewsvaneSettings: could not find service message\n";
		return;
	}
	_ReadServiceList(&services);

	std::cerr << "NewsvaneSettings: proxy " << ProxyServer.String() << " port "
			  << ProxyPort.String() << "\n";
	isInit = true;
	_CreateSemaphore();
}

NewsvaneSettings::~NewsvaneSettings()
{
	if (headlineSem >= 0)
		delete_sem(headlineSem);
	// Every window that shows the services is gone by now.
	for (int32 i = Services.CountItems() - 1; i >= 0; i--)
		delete ServiceAt(i);
	Services.MakeEmpty();
}

BArchivable* NewsvaneSettings::Instantiate(BMessage* archive)
{
	if (archive == nullptr || !validate_instantiation(archive, "NewsvaneSettings"))
		return nullptr;
	return new NewsvaneSettings(archive);
}

status_t NewsvaneSettings::Archive(BMessage* into, bool deep)
{
	StartDate = Today();

	into->AddString("class", "NewsvaneSettings");
	into->AddString("FileFormat", kFileFormat);
	into->AddString("ProxyServer", ProxyServer.String());
	into->AddString("ProxyPort", ProxyPort.String());
	into->AddString("AppPath", AppPath);
	into->AddInt32("PollInterval", PollInterval);
	into->AddBool("PollOnce", PollOnce);
	into->AddBool("UseProxy", UseProxy);
	into->AddRect("WindowRect", WindowRect);
	into->AddInt32("StdFontSize", StdFontSize);
	into->AddInt32("BigFontSize", BigFontSize);
	into->AddInt32("NumItems", NumItems);
	into->AddBool("OnAllWS", OnAllWS);
	into->AddBool("FilterPast", FilterPast);
	into->AddInt32("PastDays", PastDays);
	into->AddBool("OnlyNew", OnlyNew);
	into->AddString("StartDate", StartDate);

	std::cout << "trying to archive services\n";

	// A service that cannot archive itself is left out, and the entries
	// behind it move up: the reader stops at the first missing "Item<i>", so
	// a gap would lose every later service.
	std::vector<BMessage> archives;
	for (int32 i = 0; i < Services.CountItems(); i++) {
		NewsService* service = ServiceAt(i);
		BMessage serviceArchive;
		if (service == nullptr || service->Archive(&serviceArchive, deep) != B_OK) {
			std::cerr << "NewsvaneSettings::Archive: could not archive item\n";
			continue;
		}
		archives.push_back(serviceArchive);
	}

	BMessage services;
	services.AddInt32("NumItems", static_cast<int32>(archives.size()));
	for (size_t i = 0; i < archives.size(); i++) {
		NString name("Item");
		name += static_cast<int>(i);
		services.AddMessage(name.c_str(), &archives[i]);
	}
	into->AddMessage("Services", &services);
	return B_OK;
}

void NewsvaneSettings::Setup()
{
	StartDate = Today();
	ProxyServer = "";
	ProxyPort = "";
	PollInterval = 0;
	PollOnce = true;
	updating = false;
	WindowRect.Set(10, 10, 400, 160);
	OnAllWS = false;
	isInit = true;
	FilterPast = false;
	OnlyNew = false;
	NumItems = 4;
	StdFontSize = 19;
	BigFontSize = 23;
	PastDays = 7;
	lastStartDate = StartDate;
	_CreateSemaphore();
}

NewsService* NewsvaneSettings::ServiceAt(int32 index) const
{
	return static_cast<NewsService*>(Services.ItemAt(index));
}

void NewsvaneSettings::_InitFields()
{
	ProxyServer = "";
	ProxyPort = "";
	AppPath.clear();
	UseProxy = false;
	PollInterval = 0;
	PollOnce = false;
	OnAllWS = false;
	WindowRect = BRect();
	Services.MakeEmpty();
	isInit = false;
	updating = false;
	NumItems = 0;
	StdFontSize = 0;
	BigFontSize = 0;
	headlineSem = -1;
	updateService = "";
	StartDate.clear();
	lastStartDate.clear();
	PastDays = 0;
	FilterPast = false;
	OnlyNew = false;
}

void NewsvaneSettings::_CreateSemaphore()
{
	// Setup may run on a record that has one already; keep a single lock.
	if (headlineSem >= 0)
		delete_sem(headlineSem);
	headlineSem = create_sem(1, "HeadlineLock");
}

void NewsvaneSettings::_ReadFields(BMessage* archive)
{
	ProxyServer = StringOrEmpty(archive->FindString("ProxyServer"));
	ProxyPort = StringOrEmpty(archive->FindString("ProxyPort"));
	AppPath = StringOrEmpty(archive->FindString("AppPath"));
	PollInterval = archive->FindInt32("PollInterval");
	PollOnce = archive->FindBool("PollOnce");
	UseProxy = archive->FindBool("UseProxy");
	std::cerr << "NewsvaneSettings. using proxy ? " << UseProxy.load() << "\n";
	WindowRect = archive->FindRect("WindowRect");
	StdFontSize = archive->FindInt32("StdFontSize");
	BigFontSize = archive->FindInt32("BigFontSize");
	FilterPast = archive->FindBool("FilterPast");
	OnlyNew = archive->FindBool("OnlyNew");
	PastDays = archive->FindInt32("PastDays");
	StartDate = StringOrEmpty(archive->FindString("StartDate"));
	lastStartDate = StartDate;
	NumItems = archive->FindInt32("NumItems");
	OnAllWS = archive->FindBool("OnAllWS");
}

// A file may hold any number of lines, though the Options window only ever
// stores 2 to 10; a value outside takes the nearest bound, as the Options
// window would have asked for. An absent or zero value is the default.
void NewsvaneSettings::_CheckVisibleLines()
{
	int32 lines = NumItems;
	if (lines == 0) {
		std::cerr << "# vis item == 0: setting to 4\n";
		NumItems = 4;
		return;
	}
	int32 clamped = std::clamp(lines, kFewestLines, kMostLines);
	if (clamped != lines) {
		std::cerr << "# vis items " << lines << " out of range " << kFewestLines << ".."
				  << kMostLines << ": setting to " << clamped << "\n";
		NumItems = clamped;
	}
}

void NewsvaneSettings::_ReadServiceList(BMessage* services)
{
	if (!Services.SetTo(services))
		std::cerr << "NewsvaneSettings::NewsvaneSettings(Message): could not read service list\n";

	// The list is read by class name, so a damaged or foreign file could put
	// any archivable object here; everyone else treats the items as services.
	for (int32 i = 0; i < Services.CountItems();) {
		BArchivable* item = static_cast<BArchivable*>(Services.ItemAt(i));
		if (dynamic_cast<NewsService*>(item) != nullptr) {
			i++;
			continue;
		}
		std::cerr << "NewsvaneSettings::NewsvaneSettings(Message): item #" << i
				  << " is not a news service\n";
		Services.RemoveItem(i);
		delete item;
	}
}

#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Archivable.h"
#include "settings/NList.h"
#include "settings/NLockedString.h"
#include "OS.h"
#include "Path.h"
#include "Rect.h"

class BDirectory;
class BMessage;
class NewsService;

// The program's whole persistent state and the blackboard its threads share.
// The application owns the one record of a run; every other part keeps a plain
// pointer to it and reads or writes the fields directly, without a lock. So
// every field that one thread writes while another reads it is safe to touch
// from any thread: the flags and numbers are atomics, the strings that the
// fetcher or the Options window replace are NLockedStrings (read them by
// copying: std::string name = settings->updateService;). AppPath, StartDate,
// lastStartDate, WindowRect and Services belong to the application thread
// (the Options window reads the service list while the application waits).
//
// The record owns its service list, the NewsService items in it, and the
// semaphore "HeadlineLock" that guards the headline file (not the record).
class NewsvaneSettings : public BArchivable {
public:
	// First start: the defaults, AppPath = appDir, then a scan of the services
	// directory. startDate is today as "%Y-%m-%d".
	NewsvaneSettings(BPath appDir, std::string startDate);
	// Rebuilds the record from a settings archive; isInit tells whether it
	// can be used.
	explicit NewsvaneSettings(BMessage* archive);
	~NewsvaneSettings() override;

	NewsvaneSettings(const NewsvaneSettings&) = delete;
	NewsvaneSettings& operator=(const NewsvaneSettings&) = delete;

	// The platform's const archive stays visible beside this class's own.
	using BArchivable::Archive;

	static BArchivable* Instantiate(BMessage* archive);

	// Writes the settings archive; sets StartDate to today first. Always B_OK.
	virtual status_t Archive(BMessage* into, bool deep = true);

	// Puts the first-start defaults into the fields and creates the semaphore.
	void Setup();

	// The date headlines are filtered against ("%04d-%02d-%02d"): the date of
	// the previous save when only new headlines are wanted, otherwise
	// StartDate minus PastDays days. Sets PastDays to 1 when the previous save
	// was today.
	std::string GetFilterDate();

	// Brings Services in step with the services directory (made when missing,
	// and given the shipped files when it is the user's own copy): leaves out
	// the restored services whose info files are in another directory (another
	// copy of the program's), adds every new parsable service, up to
	// kMaxServices in the list, then runs CheckServices. False when the
	// directory cannot be created or opened.
	bool ReadServices();
	// Drops every service whose info file no longer parses, whose name
	// RefusedServiceName refuses, or whose converter script is not a plain
	// file name of that directory (no "/", none of the program's own working
	// files) naming a file that is there. False when the directory cannot be
	// opened.
	bool CheckServices();
	bool HasService(std::string name);

	// The service at index, or nullptr; the list holds only NewsService items.
	NewsService* ServiceAt(int32 index) const;
	// The services directory: AppPath joined with "Services", or the user's
	// own copy of it when the user cannot write there (ServicesLocation.h);
	// empty when AppPath is no usable path. Decided once per AppPath; any
	// thread.
	std::string ServicesDirectory() const;

	NLockedString ProxyServer;
	NLockedString ProxyPort;
	std::string AppPath;
	std::atomic<bool> UseProxy;
	std::atomic<int32> PollInterval;
	std::atomic<bool> PollOnce;
	std::atomic<bool> OnAllWS;
	BRect WindowRect;
	NList Services;
	// What the last ReadServices left out because the list was full
	// (kMaxServices): the info files it did not read and the restored
	// services past the limit.
	int32 leftOutServices = 0;
	bool isInit;
	// A fetch cycle is under way; set by the fetcher, read by the ticker.
	std::atomic<bool> updating;
	std::atomic<int32> NumItems;
	std::atomic<int32> StdFontSize;
	std::atomic<int32> BigFontSize;
	// "HeadlineLock", count 1; valid exactly when isInit is true.
	sem_id headlineSem;
	// Name of the service being fetched; written by the fetcher, drawn by the
	// ticker.
	NLockedString updateService;
	std::string StartDate;
	std::string lastStartDate;
	std::atomic<int32> PastDays;
	std::atomic<bool> FilterPast;
	std::atomic<bool> OnlyNew;

private:
	void _InitFields();
	void _CreateSemaphore();
	void _ReadFields(BMessage* archive);
	void _CheckVisibleLines();
	void _ReadServiceList(BMessage* services);
	// Drops, with a message, each service whose info file is not in
	// directoryPath, the services directory of this copy of the program.
	void _LeaveOutForeignServices(const std::string& directoryPath);
	// Adds the service of an info file unless names (those in the list)
	// holds its name already.
	void _AddScannedService(const char* path, std::unordered_set<std::string>& names);
	// What a converter's name names in the services directory.
	enum ScriptState { kScriptFile, kScriptMissing, kScriptNoFile };
	// Whether a parsed service may stay: a safe name and a converter that is
	// a plain file of the services directory; says why not. scripts keeps
	// what each converter name looked at so far names.
	bool _IsUsable(NewsService* service, const std::string& directoryPath, BDirectory& directory,
		std::unordered_map<std::string, ScriptState>& scripts);

	// What ServicesDirectory decided, and for which AppPath.
	mutable std::mutex fServicesLock;
	mutable bool fServicesResolved = false;
	mutable std::string fServicesAppPath;
	mutable std::string fServicesDirectory;
};

// The most services one services directory holds: the scan reads no more
// info files and an OPML import adds no more, so a planted or runaway list
// cannot make start-up, quitting or the fetch cycle take minutes.
const int32 kMaxServices = 10000;

// Why the scan, "--add" and the import refuse name for a service (it would
// reach outside the services directory, or it holds a control character, C1
// controls among them, or a bidirectional control that makes it read as
// another name), as the start of a message that the name follows ("service
// name contains \"/\": "); nullptr when the name may be a service's.
const char* RefusedServiceName(const std::string& name);

// Days of the month (1-12) for the date filter; February always has 28, any
// other value gives 30.
int GetDaysOfMonth(int month);

// Today's local date as "%Y-%m-%d", the form every date of the program has.
std::string Today();

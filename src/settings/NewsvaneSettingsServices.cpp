#include "settings/NewsvaneSettings.h"

// The scan of the services directory: services are installed by dropping an
// info file (any entry whose file name ends in ".service") and its converter
// script into the services directory (AppPath/Services, or the user's own copy
// of it when that cannot be written: ServicesLocation.h). The list keeps the
// services restored from the settings file first, then the new ones in the
// directory's own order, at most kMaxServices of them.
//
// The settings file is one per user, but each copy of the program (a build
// tree, an install) has services directories of its own: a restored service
// whose info file is in another copy's is left out, and this copy's own info
// files are scanned in its place. Fetched here, it would run this copy's
// converter over a download the other copy's files describe, and no command
// of this copy could remove it.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "Directory.h"
#include "Entry.h"
#include "UTF8.h"

#include "settings/NewsService.h"
#include "settings/ServicesLocation.h"
#include "text/TerminalText.h"

namespace {

const char kInfoSuffix[] = ".service";

bool IsControl(char c)
{
	unsigned char byte = (unsigned char)c;
	return byte < 0x20 || byte == 0x7f;
}

bool HasControl(const std::string& text)
{
	return std::any_of(text.begin(), text.end(), IsControl);
}

// Only the file's own name counts: a services directory below a folder
// named "x.service" holds the headline file and the downloads too.
bool IsInfoFileName(const char* name)
{
	size_t length = strlen(name);
	size_t suffix = sizeof(kInfoSuffix) - 1;
	return length >= suffix && strcmp(name + length - suffix, kInfoSuffix) == 0;
}

// The converter must be a file of its own in the services directory: a plain
// name, none of the files the program writes there (naming one as a script
// would run what a server sent).
bool IsPlainScriptName(const std::string& script)
{
	return !script.empty() && script != "." && script != ".." && !HasControl(script)
		   && script.find('/') == std::string::npos && !IsProgramFileName(script);
}

std::string PathText(const BPath& path)
{
	return Printable(path.Path() != nullptr ? path.Path() : "");
}

std::string RealPath(const std::string& path)
{
	char resolved[PATH_MAX];
	return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

}  // namespace

const char* RefusedServiceName(const std::string& name)
{
	// The name becomes a file name in the services directory (the download
	// file) and must not reach outside it, nor end early at a NUL byte,
	// which would make it name another file than it shows.
	if (name.find('/') != std::string::npos)
		return "service name contains \"/\": ";
	if (HasControl(name))
		return "service name contains a control character: ";
	// The name is shown in the ticker, the Options window and on terminals:
	// a C1 control acts on a terminal as an escape sequence does, and a
	// bidirectional control makes the name read as another one.
	for (size_t at = 0; at < name.size();) {
		uint32 code;
		int32 bytes;
		if (utf8_decode(name.data() + at, name.size() - at, &code, &bytes)) {
			if (IsC1Control(code))
				return "service name contains a control character: ";
			if (IsBidiControl(code))
				return "service name contains a bidirectional control character: ";
		}
		at += bytes;
	}
	return nullptr;
}

std::string NewsvaneSettings::ServicesDirectory() const
{
	// Decided once per application directory, so that the fetcher, the
	// headline loader and the scan agree for the whole run, whatever happens
	// to the directories' modes meanwhile.
	std::lock_guard<std::mutex> guard(fServicesLock);
	if (!fServicesResolved || fServicesAppPath != AppPath) {
		fServicesAppPath = AppPath;
		fServicesDirectory = ResolveServicesDirectory(AppPath);
		fServicesResolved = true;
	}
	return fServicesDirectory;
}

bool NewsvaneSettings::ReadServices()
{
	std::string directoryPath = ServicesDirectory();
	if (!PrepareServicesDirectory(directoryPath, AppPath)) {
		std::cerr << "NewsvaneSettings::ReadServices: could not create service dir\n";
		return false;
	}

	BDirectory directory(directoryPath.c_str());
	if (directory.InitCheck() != B_OK) {
		std::cerr << "NewsvaneSettings::ReadServices: could not open service dir\n";
		return false;
	}

	_LeaveOutForeignServices(directoryPath);
	// A settings file from a time without the limit may hold more.
	leftOutServices = 0;
	while (Services.CountItems() > kMaxServices) {
		delete static_cast<NewsService*>(Services.RemoveItem(Services.CountItems() - 1));
		leftOutServices++;
	}
	// The names known so far, so that each file costs one look-up whatever
	// the list holds.
	std::unordered_set<std::string> names;
	names.reserve(Services.CountItems());
	for (int32 i = 0; i < Services.CountItems(); i++)
		names.insert(ServiceAt(i)->ServiceName);

	// Once the list is full the rest is only counted, so that the message
	// can say how many; the files of the services in the list are no loss.
	std::unordered_set<std::string> listedFiles;
	BEntry entry;
	while (directory.GetNextEntry(&entry, false) == B_OK) {
		BPath path;
		if (entry.GetPath(&path) != B_OK || path.Path() == nullptr || !IsInfoFileName(path.Leaf()))
			continue;
		if (Services.CountItems() < kMaxServices) {
			_AddScannedService(path.Path(), names);
			continue;
		}
		if (listedFiles.empty()) {
			for (int32 i = 0; i < Services.CountItems(); i++) {
				if (ServiceAt(i)->InfoFile.Path() != nullptr)
					listedFiles.insert(ServiceAt(i)->InfoFile.Path());
			}
		}
		if (listedFiles.count(path.Path()) == 0)
			leftOutServices++;
	}
	if (leftOutServices > 0) {
		std::cerr << "NewsvaneSettings::ReadServices: more than " << kMaxServices << " services in "
				  << Printable(directoryPath) << ": " << leftOutServices << " left out\n";
	}

	CheckServices();
	return true;
}

bool NewsvaneSettings::CheckServices()
{
	std::string directoryPath = ServicesDirectory();
	BDirectory directory;
	if (directoryPath.empty() || directory.SetTo(directoryPath.c_str()) != B_OK) {
		std::cerr << "NewsvaneSettings::CheckServices: could not set service dir\n";
		return false;
	}

	// The list is rebuilt from what stays rather than shrunk one removal at a
	// time, which would move the whole tail of the list for each.
	int32 count = Services.CountItems();
	BList kept(std::max<int32>(count, 1));
	std::unordered_map<std::string, ScriptState> scripts;
	for (int32 i = 0; i < count; i++) {
		NewsService* service = ServiceAt(i);
		// A restored service whose info file no longer parses has no script
		// name; joined with the directory it would name the directory itself
		// and keep a service that can never be fetched.
		if (!service->isInit) {
			std::cout << "NewsvaneSettings::CheckServices: could not parse info file "
					  << PathText(service->InfoFile) << "\n";
			delete service;
			continue;
		}
		if (!_IsUsable(service, directoryPath, directory, scripts)) {
			delete service;
			continue;
		}
		kept.AddItem(service);
	}
	if (kept.CountItems() != count) {
		Services.MakeEmpty();
		Services.AddList(&kept);
	}
	return true;
}

bool NewsvaneSettings::HasService(std::string name)
{
	for (int32 i = 0; i < Services.CountItems(); i++) {
		NewsService* service = ServiceAt(i);
		if (service != nullptr && service->ServiceName == name)
			return true;
	}
	return false;
}

void NewsvaneSettings::_LeaveOutForeignServices(const std::string& directoryPath)
{
	// Most info files are named as the scan found them: the resolved path
	// is needed only for those that are not.
	std::string realDirectory;
	int32 count = Services.CountItems();
	BList kept(std::max<int32>(count, 1));
	for (int32 i = 0; i < count; i++) {
		NewsService* service = ServiceAt(i);
		BPath parent;
		std::string parentPath;
		if (service->InfoFile.GetParent(&parent) == B_OK && parent.Path() != nullptr)
			parentPath = parent.Path();
		if (!parentPath.empty() && parentPath != directoryPath && realDirectory.empty())
			realDirectory = RealPath(directoryPath);
		if (!parentPath.empty()
			&& (parentPath == directoryPath
				|| (!realDirectory.empty() && RealPath(parentPath) == realDirectory))) {
			kept.AddItem(service);
			continue;
		}
		std::cerr << "NewsvaneSettings::ReadServices: the info file " << PathText(service->InfoFile)
				  << " of " << Printable(service->ServiceName) << " is not in "
				  << Printable(directoryPath) << ": left out\n";
		delete service;
	}
	if (kept.CountItems() != count) {
		Services.MakeEmpty();
		Services.AddList(&kept);
	}
}

void NewsvaneSettings::_AddScannedService(const char* path, std::unordered_set<std::string>& names)
{
	std::cout << "reading " << Printable(path) << "\n";
	NewsService* service = new NewsService(BPath(path), true);
	if (!service->isInit) {
		std::cout << "unable to add service\n";
		delete service;
		return;
	}
	std::string shown = Printable(service->ServiceName);
	if (const char* refused = RefusedServiceName(service->ServiceName)) {
		std::cerr << "NewsvaneSettings::ReadServices: " << refused << shown << " in "
				  << Printable(path) << "\n";
		delete service;
		return;
	}
	std::cout << "Adding service " << shown << "\n";
	if (!names.insert(service->ServiceName).second) {
		std::cout << "NewsvaneSettings::ReadServices: already have Service " << shown << "\n";
		delete service;
		return;
	}
	Services.AddItem(service);
}

bool NewsvaneSettings::_IsUsable(NewsService* service, const std::string& directoryPath,
	BDirectory& directory, std::unordered_map<std::string, ScriptState>& scripts)
{
	if (const char* refused = RefusedServiceName(service->ServiceName)) {
		std::cerr << "NewsvaneSettings::CheckServices: " << refused
				  << Printable(service->ServiceName) << "\n";
		return false;
	}
	const std::string& script = service->ScriptFile;
	if (!IsPlainScriptName(script)) {
		std::cerr << "NewsvaneSettings::CheckServices: script is no plain file name in the "
					 "services directory: \""
				  << Printable(script) << "\" of " << Printable(service->ServiceName) << "\n";
		return false;
	}
	std::string scriptPath = directoryPath + "/" + script;
	// Most services share one converter: it is looked at once per check.
	auto known = scripts.find(script);
	if (known == scripts.end()) {
		BEntry entry;
		ScriptState state = kScriptFile;
		if (directory.FindEntry(scriptPath.c_str(), &entry, false) != B_OK)
			state = kScriptMissing;
		// Perl run on a directory (or a pipe, which would never end)
		// converts nothing; a link to a converter elsewhere is the user's
		// own choice.
		else if (!BEntry(scriptPath.c_str(), true).IsFile())
			state = kScriptNoFile;
		known = scripts.emplace(script, state).first;
	}
	if (known->second == kScriptMissing) {
		std::cout << "NewsvaneSettings::CheckServices: could not find script "
				  << Printable(scriptPath) << "\n";
		return false;
	}
	if (known->second == kScriptNoFile) {
		std::cout << "NewsvaneSettings::CheckServices: script is not a file "
				  << Printable(scriptPath) << "\n";
		return false;
	}
	return true;
}

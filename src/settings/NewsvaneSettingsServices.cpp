#include "NewsvaneSettings.h"

// The scan of the services directory: services are installed by dropping an
// info file (any entry whose path contains ".service") and its converter
// script into the services directory (AppPath/Services, or the user's own copy
// of it when that cannot be written: ServicesLocation.h). The list keeps the services restored from
// the settings file first, then the new ones in the directory's own order.

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "Directory.h"
#include "Entry.h"
#include "NewsService.h"
#include "ServicesLocation.h"

namespace {

const char* const kServiceMarker = ".service";

bool IsControl(char c)
{
	unsigned char byte = (unsigned char)c;
	return byte < 0x20 || byte == 0x7f;
}

bool HasControl(const std::string& text)
{
	return std::any_of(text.begin(), text.end(), IsControl);
}

// The text with its control characters (a NUL byte among them) written as
// \xNN, so that a message shows what the file holds.
std::string Printable(const std::string& text)
{
	std::string printable;
	for (char c : text) {
		if (!IsControl(c)) {
			printable += c;
			continue;
		}
		char escape[5];
		snprintf(escape, sizeof(escape), "\\x%02x", (unsigned char)c);
		printable += escape;
	}
	return printable;
}

// The converter must be a file of its own in the services directory: a plain
// name, none of the files the program writes there (naming one as a script
// would run what a server sent).
bool IsPlainScriptName(const std::string& script)
{
	return !script.empty() && script != "." && script != ".." && !HasControl(script)
		   && script.find('/') == std::string::npos && !IsProgramFileName(script);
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

	BEntry entry;
	while (directory.GetNextEntry(&entry, false) == B_OK) {
		BPath path;
		if (entry.GetPath(&path) != B_OK || path.Path() == nullptr)
			continue;
		if (std::string(path.Path()).find(kServiceMarker) == std::string::npos)
			continue;
		_AddScannedService(path.Path());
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

	// After a removal the next service has moved to position i: look again.
	for (int32 i = 0; i < Services.CountItems();) {
		NewsService* service = ServiceAt(i);
		// A restored service whose info file no longer parses has no script
		// name; joined with the directory it would name the directory itself
		// and keep a service that can never be fetched.
		if (!service->isInit) {
			std::cout << "NewsvaneSettings::CheckServices: could not parse info file "
					  << (service->InfoFile.Path() != nullptr ? service->InfoFile.Path() : "")
					  << "\n";
			_RemoveService(i);
			continue;
		}
		if (!_IsUsable(service, directoryPath, directory)) {
			_RemoveService(i);
			continue;
		}
		i++;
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

void NewsvaneSettings::_AddScannedService(const char* path)
{
	std::cout << "reading " << path << "\n";
	NewsService* service = new NewsService(BPath(path), true);
	if (!service->isInit) {
		std::cout << "unable to add service\n";
		delete service;
		return;
	}
	if (const char* refused = RefusedServiceName(service->ServiceName)) {
		std::cerr << "NewsvaneSettings::ReadServices: " << refused
				  << Printable(service->ServiceName) << " in " << path << "\n";
		delete service;
		return;
	}
	std::cout << "Adding service " << service->ServiceName << "\n";
	if (HasService(service->ServiceName)) {
		std::cout << "NewsvaneSettings::ReadServices: already have Service " << service->ServiceName
				  << "\n";
		delete service;
		return;
	}
	Services.AddItem(service);
}

bool NewsvaneSettings::_IsUsable(NewsService* service, const std::string& directoryPath,
	BDirectory& directory)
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
				  << Printable(script) << "\" of " << service->ServiceName << "\n";
		return false;
	}
	std::string scriptPath = directoryPath + "/" + script;
	BEntry entry;
	if (directory.FindEntry(scriptPath.c_str(), &entry, false) != B_OK) {
		std::cout << "NewsvaneSettings::CheckServices: could not find script " << scriptPath
				  << "\n";
		return false;
	}
	// Perl run on a directory (or a pipe, which would never end) converts
	// nothing; a link to a converter elsewhere is the user's own choice.
	if (!BEntry(scriptPath.c_str(), true).IsFile()) {
		std::cout << "NewsvaneSettings::CheckServices: script is not a file " << scriptPath << "\n";
		return false;
	}
	return true;
}

void NewsvaneSettings::_RemoveService(int32 index)
{
	delete static_cast<NewsService*>(Services.RemoveItem(index));
}

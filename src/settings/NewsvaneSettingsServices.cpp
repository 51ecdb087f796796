#include "NewsvaneSettings.h"

// The scan of the services directory: services are installed by dropping an
// info file (any entry whose path contains ".service") and its converter
// script into AppPath/Services. The list keeps the services restored from the
// settings file first, then the new ones in the directory's own order.

#include <iostream>

#include "Directory.h"
#include "Entry.h"
#include "NewsService.h"

namespace {

const char* const kServicesLeaf = "Services";
const char* const kServiceMarker = ".service";

// The name becomes a file name in the services directory (the download file)
// and must not reach outside it.
bool IsSafeServiceName(const std::string& name)
{
	return name.find('/') == std::string::npos;
}

}  // namespace

std::string NewsvaneSettings::ServicesDirectory() const
{
	BPath path(AppPath.c_str());
	if (path.InitCheck() != B_OK || path.Append(kServicesLeaf) != B_OK || path.Path() == nullptr)
		return "";
	return path.Path();
}

bool NewsvaneSettings::ReadServices()
{
	std::string directoryPath = ServicesDirectory();
	if (directoryPath.empty() || create_directory(directoryPath.c_str(), 0777) != B_OK) {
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
		if (!IsSafeServiceName(service->ServiceName)) {
			std::cerr << "NewsvaneSettings::CheckServices: service name contains \"/\": "
					  << service->ServiceName << "\n";
			_RemoveService(i);
			continue;
		}
		std::string scriptPath = directoryPath + "/" + service->ScriptFile;
		BEntry script;
		if (directory.FindEntry(scriptPath.c_str(), &script, false) != B_OK) {
			std::cout << "NewsvaneSettings::CheckServices: could not find script " << scriptPath
					  << "\n";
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
	if (!IsSafeServiceName(service->ServiceName)) {
		std::cerr << "NewsvaneSettings::ReadServices: service name contains \"/\": "
				  << service->ServiceName << " in " << path << "\n";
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

void NewsvaneSettings::_RemoveService(int32 index)
{
	delete static_cast<NewsService*>(Services.RemoveItem(index));
}

#include "settings/SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Archivable.h"
#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Message.h"
#include "Path.h"

#include "settings/NewsvaneSettings.h"

namespace {

// Makes the rename itself durable.
void SyncDirectory(const std::string& directory)
{
	int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return;
	fsync(fd);
	close(fd);
}

// A temporary file beside the settings file, removed again unless Keep is
// called once it has been renamed into place.
class TempFile {
public:
	explicit TempFile(const std::string& target) : fPath(target + ".XXXXXX")
	{
		fFd = mkstemp(fPath.data());
		if (fFd >= 0)
			fcntl(fFd, F_SETFD, FD_CLOEXEC);
	}
	~TempFile()
	{
		Close();
		if (!fKept)
			unlink(fPath.c_str());
	}

	int Fd() const { return fFd; }
	const std::string& Path() const { return fPath; }
	bool Close()
	{
		if (fFd < 0)
			return true;
		int result = close(fFd);
		fFd = -1;
		return result == 0;
	}
	void Keep() { fKept = true; }

private:
	std::string fPath;
	int fFd = -1;
	bool fKept = false;
};

}  // namespace

NewsvaneSettings* ReadSettingsFile(const BPath& file, const BPath& appDir,
	const std::string& startDate)
{
	const char* path = file.Path() != nullptr ? file.Path() : "";
	BFile settingsFile(path, B_READ_ONLY);
	if (settingsFile.InitCheck() != B_OK) {
		std::cerr << "NewsvaneApp::LoadSettings: could not open file " << path << "\n";
		return nullptr;
	}

	BMessage archive;
	if (archive.Unflatten(&settingsFile) != B_OK) {
		std::cerr << "NewsvaneApp::LoadSettings: could not unflatten message\n";
		return nullptr;
	}

	std::unique_ptr<BArchivable> object(instantiate_object(&archive));
	if (!object) {
		std::cerr << "NewsvaneApp::LoadSettings: unable to instantiate object\n";
		return nullptr;
	}

	NewsvaneSettings* settings = dynamic_cast<NewsvaneSettings*>(object.get());
	if (settings == nullptr) {
		std::cerr << "NewsvaneApp::LoadSettings: unable to cast object\n";
		return nullptr;
	}
	if (!settings->isInit)
		return nullptr;
	// From here on the caller owns it, through settings.
	static_cast<void>(object.release());

	settings->StartDate = startDate;
	settings->AppPath = appDir.Path() != nullptr ? appDir.Path() : "";
	if (!settings->ReadServices())
		std::cerr << "NewsvaneApp::LoadSettings: could not read services\n";
	return settings;
}

bool WriteSettingsFile(const BPath& file, NewsvaneSettings* settings)
{
	std::string link = file.Path() != nullptr ? file.Path() : "";
	BPath linkDirectory;
	if (file.GetParent(&linkDirectory) == B_OK)
		create_directory(linkDirectory.Path(), 0700);

	// The file is replaced where it really is: a link to it (a settings file
	// kept among the user's dotfiles) stays a link and its target gets the
	// new settings.
	std::string path = link;
	BPath directory = linkDirectory;
	if (!link.empty() && BEntry(link.c_str()).IsSymLink()) {
		BEntry target(link.c_str(), true);
		BPath targetPath;
		if (target.InitCheck() != B_OK || target.GetPath(&targetPath) != B_OK) {
			std::cerr << "NewsvaneApp::SaveSettings: could not follow the links of " << link
					  << "\n";
			return false;
		}
		path = targetPath.Path();
		// A link to a file not made yet is followed; one into a directory
		// that is gone is not replaced by a file of its own.
		if (targetPath.GetParent(&directory) != B_OK
			|| !BEntry(directory.Path(), true).IsDirectory()) {
			std::cerr << "NewsvaneApp::SaveSettings: " << link << " links to " << path
					  << ", whose directory does not exist\n";
			return false;
		}
	}

	TempFile temp(path);
	if (path.empty() || temp.Fd() < 0) {
		std::cerr << "NewsvaneApp::SaveSettings: could not open file " << path << "\n";
		return false;
	}
	// The new file gets the old one's permissions, not the temporary's.
	struct stat old;
	if (stat(path.c_str(), &old) == 0 && fchmod(temp.Fd(), old.st_mode & 07777) != 0) {
		std::cerr << "NewsvaneApp::SaveSettings: could not keep the permissions of " << path
				  << "\n";
	}

	BMessage archive;
	if (settings->Archive(&archive, true) != B_OK) {
		std::cerr << "NewsvaneApp::SaveSettings: could not archive app settings\n";
		return false;
	}

	ssize_t size = archive.FlattenedSize();
	std::vector<char> bytes(size > 0 ? (size_t)size : 0);
	if (size <= 0 || archive.Flatten(bytes.data(), size) != B_OK
		|| !write_fully(temp.Fd(), bytes.data(), bytes.size())) {
		std::cerr << "NewsvaneApp::SaveSettings: could not flatten message\n";
		return false;
	}

	if (fsync(temp.Fd()) != 0 || !temp.Close()) {
		std::cerr << "NewsvaneApp::SaveSettings: could not sync file " << temp.Path() << "\n";
		return false;
	}
	if (rename(temp.Path().c_str(), path.c_str()) != 0) {
		std::cerr << "NewsvaneApp::SaveSettings: could not replace file " << path << "\n";
		return false;
	}
	temp.Keep();
	if (directory.InitCheck() == B_OK)
		SyncDirectory(directory.Path());
	return true;
}

/*
 * Checks the name and address meant for a new service and writes its info file, three lines of
 * text in a file named after the service. The checks return an empty string for what can be used,
 * otherwise the reason to show. Write repeats neither check, so callers run both first. It fills a
 * temporary file and renames it into place, failing when it finds the final name taken since.
 */
#include "commands/ServiceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "File.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "text/TerminalText.h"

const char* const ServiceFile::kFeedConverter = "rss.pl";

namespace {

const char kInfoSuffix[] = ".service";

bool Exists(const std::string& path)
{
	// With lstat a symbolic link that leads nowhere still counts as taking the name.
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}

// Renames from to to unless to exists; where the file system cannot do that
// in one step, looks first.
bool RenameIfAbsent(const std::string& from, const std::string& to)
{
	if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
		return true;
	// These errors mean that the flag is not supported here; any other, such as EEXIST, is final
	// and stays in errno for Write's message.
	if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
		return false;
	if (Exists(to)) {
		errno = EEXIST;
		return false;
	}
	return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string ServiceFile::Unusable(NewsvaneSettings& settings, const std::string& directory,
	const std::string& name, bool* taken)
{
	if (taken != nullptr)
		*taken = false;
	if (name.empty())
		return "a service needs a name";
	if (const char* refused = RefusedServiceName(name))
		return std::string(refused) + Printable(name);
	if (name.size() > kMaxNameBytes)
		return "service name longer than " + std::to_string(kMaxNameBytes)
			   + " bytes: " + Printable(name);
	std::string path = directory + "/" + name + kInfoSuffix;
	bool known = settings.HasService(name);
	if (known || Exists(path)) {
		if (taken != nullptr)
			*taken = true;
		return known ? "there is a service named \"" + Printable(name) + "\" already"
					 : Printable(path) + " exists already";
	}
	return "";
}

std::string ServiceFile::UnusableAddress(const std::string& address)
{
	if (address.compare(0, 7, "http://") != 0 && address.compare(0, 8, "https://") != 0)
		return "not an http or https address: " + Printable(address);
	for (char c : address) {
		// Where char is signed, the UTF-8 byte 0xC3 is -61 and without the cast would count as
		// below 0x20. A newline must be refused because the address becomes one line of the info
		// file.
		if ((unsigned char)c < 0x20 || c == 0x7f)
			return "the address holds a control character";
	}
	return "";
}

const char* ServiceFile::NameOfAddress(const NewsvaneSettings& settings, const std::string& address)
{
	for (int32 i = 0; i < settings.Services.CountItems(); i++) {
		NewsService* service = settings.ServiceAt(i);
		// Addresses match byte for byte, so one with an added trailing slash is another address.
		// The pointer returned belongs to the service in settings and lasts no longer than it.
		if (service != nullptr && service->HttpAddress == address)
			return service->ServiceName.c_str();
	}
	return nullptr;
}

bool ServiceFile::Write(const std::string& directory, const std::string& name,
	const std::string& address, std::string* path, std::string* error)
{
	*path = directory + "/" + name + kInfoSuffix;
	// The temporary's name holds no ".service": a scan meanwhile passes it
	// over.
	std::string temporary = directory + "/.newsvane-new-XXXXXX";
	int fd = mkstemp(temporary.data());
	if (fd < 0) {
		*error = "cannot write in " + directory + ": " + strerror(errno);
		return false;
	}
	std::string text = name + "\n" + address + "\n" + kFeedConverter + "\n";
	// mkstemp creates the file with mode 0600, hence the fchmod. The fsync precedes the rename so
	// that the final name does not reach the disk ahead of its contents.
	bool written =
		fchmod(fd, 0644) == 0 && write_fully(fd, text.data(), text.size()) && fsync(fd) == 0;
	if (close(fd) != 0)
		written = false;
	if (!written || !RenameIfAbsent(temporary, *path)) {
		*error = std::string("cannot write ") + *path + ": " + strerror(errno);
		// Comes after the message is built, since unlink may change errno.
		unlink(temporary.c_str());
		return false;
	}
	return true;
}

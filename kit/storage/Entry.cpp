/*
 * Keeps the names of file system entries as absolute, folded text. An entry_ref owns a plain C
 * copy of such a path, while a BEntry pairs the path with a status. The BEntry::SetTo overloads
 * for a directory or a reference check their arguments and hand on to the one that takes a path,
 * which resolves and stores it. Later calls test the status before they touch the disk, so nothing
 * is examined or changed after a failed SetTo. No descriptor is kept open, so each answer holds
 * only for the moment of the call.
 */
#include "Entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Directory.h"
#include "Path.h"
#include "StoragePrivate.h"

namespace {

// The result is never nullptr: a null text becomes an empty string, and running out of memory ends
// the program. It comes from strdup, so it must be released with free.
char* CopyText(const char* text)
{
	char* copy = strdup(text != nullptr ? text : "");
	if (copy == nullptr)
		abort();
	return copy;
}

// The file type bits of the entry itself, a link being a link; 0 when it
// cannot be examined.
mode_t TypeOf(const std::string& path)
{
	struct stat status;
	return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

}  // namespace

// #pragma mark - entry_ref

entry_ref::entry_ref() : path(CopyText("")) {}

// A null or empty path gives the empty reference, as does a relative one when the current
// directory cannot be read.
entry_ref::entry_ref(const char* path) : path(CopyText(BPrivate::AbsolutePath(path).c_str())) {}

entry_ref::entry_ref(const entry_ref& other) : path(CopyText(other.path)) {}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		char* copy = CopyText(other.path);
		free(path);
		path = copy;
	}
	return *this;
}

entry_ref::~entry_ref()
{
	free(path);
}

bool entry_ref::operator==(const entry_ref& other) const
{
	return strcmp(path, other.path) == 0;
}

const char* entry_ref::name() const
{
	if (path == nullptr || path[0] == '\0')
		return nullptr;
	// The result points into path, so it lasts only as long as that text. For "/" it is the empty
	// string behind the slash.
	const char* slash = strrchr(path, '/');
	return slash != nullptr ? slash + 1 : path;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == nullptr || path[0] == '\0' || ref == nullptr)
		return B_BAD_VALUE;
	std::string absolute = BPrivate::AbsolutePath(path);
	// This happens when a relative path meets an unreadable current directory. Whether the entry
	// exists is not checked.
	if (absolute.empty())
		return B_ENTRY_NOT_FOUND;
	*ref = entry_ref(absolute.c_str());
	return B_OK;
}

// #pragma mark - BEntry

BEntry::BEntry() : fStatus(B_NO_INIT) {}

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) : fStatus(B_NO_INIT)
{
	SetTo(dir, path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const BEntry& other) = default;

BEntry::~BEntry() = default;

BEntry& BEntry::operator=(const BEntry& other) = default;

status_t BEntry::InitCheck() const
{
	return fStatus;
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	std::string absolute;
	status_t status = B_OK;
	// Each step runs only if those before it succeeded. Folding comes before links are followed,
	// so "link/../x" means the x beside the link, not one beside its target.
	if (path == nullptr || path[0] == '\0')
		status = B_BAD_VALUE;
	else if ((absolute = BPrivate::AbsolutePath(path)).empty())
		status = B_ENTRY_NOT_FOUND;
	else if (traverse)
		status = BPrivate::TraverseLinks(absolute);
	// The limit includes the terminating zero: 4095 characters pass, 4096 do not.
	if (status == B_OK && absolute.size() >= B_PATH_NAME_LENGTH)
		status = B_NAME_TOO_LONG;

	fPath = status == B_OK ? absolute : std::string();
	fStatus = status;
	return fStatus;
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr) {
		Unset();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	// An absolute path overrides the directory, and an empty one names the directory itself.
	std::string joined = BPrivate::AbsolutePath(dir->PathName(), path);
	return SetTo(joined.c_str(), traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	if (ref == nullptr || ref->path == nullptr) {
		Unset();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	return SetTo(ref->path, traverse);
}

void BEntry::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

// The entry itself is examined, never a link's target: a link that was not
// traversed is a link, not a file.
bool BEntry::Exists() const
{
	struct stat status;
	return fStatus == B_OK && lstat(fPath.c_str(), &status) == 0;
}

bool BEntry::IsFile() const
{
	return fStatus == B_OK && S_ISREG(TypeOf(fPath));
}

bool BEntry::IsDirectory() const
{
	return fStatus == B_OK && S_ISDIR(TypeOf(fPath));
}

bool BEntry::IsSymLink() const
{
	return fStatus == B_OK && S_ISLNK(TypeOf(fPath));
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	return path->SetTo(fPath.c_str());
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	*ref = entry_ref(fPath.c_str());
	return B_OK;
}

status_t BEntry::GetParent(BEntry* entry) const
{
	return BPrivate::SetToParent(entry, fStatus, fPath);
}

status_t BEntry::GetParent(BDirectory* dir) const
{
	return BPrivate::SetToParent(dir, fStatus, fPath);
}

status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string leaf = BPrivate::LeafOf(fPath);
	// The caller's buffer must hold B_FILE_NAME_LENGTH bytes: a leaf of 255 characters is copied
	// with its zero as 256.
	if (leaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	memcpy(buffer, leaf.c_str(), leaf.size() + 1);
	return B_OK;
}

status_t BEntry::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	struct stat status;
	if (lstat(fPath.c_str(), &status) != 0)
		return status_for_errno(errno);
	*size = status.st_size;
	return B_OK;
}

// A relative target is taken relative to the entry's own directory. Without
// clobber an existing target is refused atomically where the file system
// allows it.
status_t BEntry::Rename(const char* path, bool clobber)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// For the entry /a/b the target "c" becomes /a/c and "../c" becomes /c. The root has no
	// parent, so a relative target gives an empty string there and is refused.
	std::string target = BPrivate::AbsolutePath(BPrivate::ParentOf(fPath), path);
	if (target.empty())
		return B_BAD_VALUE;
	if (target == fPath)
		return B_OK;
	int result;
	if (clobber) {
		result = rename(fPath.c_str(), target.c_str());
	} else {
		result = renameat2(AT_FDCWD, fPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
		// These errors can mean that the file system or the kernel does not know RENAME_NOREPLACE.
		// The fallback looks for the target first and then renames in a second step.
		if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
			struct stat status;
			if (lstat(target.c_str(), &status) == 0)
				return B_FILE_EXISTS;
			result = rename(fPath.c_str(), target.c_str());
		}
	}
	if (result != 0)
		return status_for_errno(errno);
	// The object follows the entry to its new name; after a failure it still holds the old one.
	fPath = target;
	return B_OK;
}

status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	struct stat status;
	if (lstat(fPath.c_str(), &status) != 0)
		return status_for_errno(errno);
	// The type comes from lstat, so a link to a directory is unlinked and its target stays. rmdir
	// refuses a directory that is not empty.
	int result = S_ISDIR(status.st_mode) ? rmdir(fPath.c_str()) : unlink(fPath.c_str());
	return result == 0 ? B_OK : status_for_errno(errno);
}

bool BEntry::operator==(const BEntry& other) const
{
	// Two entries without a valid path are equal whatever their status codes; a valid one never
	// equals an invalid one.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

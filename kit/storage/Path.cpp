/*
 * Holds an absolute path as text together with a status, without asking whether anything exists
 * there. Paths, entries and references all pass through the SetTo for text, which leaves the
 * folding to BPrivate::AbsolutePath. A failed SetTo clears the path, while a failed Append keeps
 * it.
 */
#include "Path.h"

#include <cstring>

#include "Entry.h"
#include "StoragePrivate.h"

BPath::BPath() : fStatus(B_NO_INIT) {}

BPath::BPath(const char* path, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
	SetTo(path, leaf, normalize);
}

BPath::BPath(const BEntry* entry) : fStatus(B_NO_INIT)
{
	SetTo(entry);
}

BPath::BPath(const entry_ref* ref) : fStatus(B_NO_INIT)
{
	SetTo(ref);
}

BPath::BPath(const BPath& other) = default;

BPath::~BPath() = default;

status_t BPath::InitCheck() const
{
	return fStatus;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool)
{
	// Computed before anything changes: path may point into fPath itself.
	status_t status = B_OK;
	std::string absolute;
	// The leaf must be relative but may climb: "/a/b" with "../c" gives /a/c.
	if (path == nullptr || path[0] == '\0' || (leaf != nullptr && leaf[0] == '/'))
		status = B_BAD_VALUE;
	else if ((absolute = BPrivate::AbsolutePath(path)).empty())
		status = B_ENTRY_NOT_FOUND;
	else if (leaf != nullptr)
		absolute = BPrivate::AbsolutePath(absolute, leaf);
	if (status == B_OK && absolute.size() >= B_PATH_NAME_LENGTH)
		status = B_NAME_TOO_LONG;

	fPath = status == B_OK ? absolute : std::string();
	fStatus = status;
	return fStatus;
}

status_t BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr) {
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	// GetPath calls back into this object, through SetTo with the entry's text or through Unset,
	// so fPath is already settled when the status is stored.
	fStatus = entry->GetPath(this);
	return fStatus;
}

status_t BPath::SetTo(const entry_ref* ref)
{
	if (ref == nullptr || ref->path == nullptr || ref->path[0] == '\0') {
		Unset();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	return SetTo(ref->path);
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || path[0] == '\0')
		return B_OK;
	if (path[0] == '/')
		return B_BAD_VALUE;
	std::string joined = BPrivate::AbsolutePath(fPath, path);
	// Checked on the joined copy, so a path that would grow too long stays as it was and remains
	// valid.
	if (joined.size() >= B_PATH_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	fPath = joined;
	return B_OK;
}

const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	// A valid path starts with a slash, so rfind finds one. For "/" the leaf is the empty string.
	size_t slash = fPath.rfind('/');
	return fPath.c_str() + slash + 1;
}

status_t BPath::GetParent(BPath* path) const
{
	return BPrivate::SetToParent(path, fStatus, fPath);
}

BPath& BPath::operator=(const BPath& other) = default;

BPath& BPath::operator=(const char* path)
{
	if (path == nullptr)
		Unset();
	else
		SetTo(path);
	return *this;
}

bool BPath::operator==(const BPath& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
	// A null pointer equals a path that is not valid. Other text is compared as it stands, without
	// folding: "/a/" does not equal a BPath holding "/a".
	if (fStatus != B_OK || path == nullptr)
		return fStatus != B_OK && path == nullptr;
	return fPath == path;
}

#pragma once

#include <string>

#include "StorageDefs.h"

class BEntry;

// An absolute path. Relative paths given to SetTo are made absolute against the
// current directory; "." and ".." components, doubled slashes and a trailing
// slash are always folded, by text alone (links are not resolved), so the
// normalize flags change nothing.
class BPath {
public:
	BPath();
	BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
	BPath(const BEntry* entry);
	BPath(const entry_ref* ref);
	BPath(const BPath& other);
	~BPath();

	status_t InitCheck() const;
	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	void Unset();

	// Appends a relative path component; fails on an uninitialised path or an
	// absolute component.
	status_t Append(const char* path, bool normalize = false);

	// nullptr when uninitialised.
	const char* Path() const;
	const char* Leaf() const;
	status_t GetParent(BPath* path) const;

	BPath& operator=(const BPath& other);
	BPath& operator=(const char* path);
	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }

private:
	std::string fPath;
	status_t fStatus;
};

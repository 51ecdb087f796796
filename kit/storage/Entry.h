#pragma once

#include <string>

#include "StorageDefs.h"

class BDirectory;
class BPath;

// A named place in the file system that may or may not exist. With traverse
// true a symbolic link is followed to its target.
class BEntry {
public:
	BEntry();
	BEntry(const char* path, bool traverse = false);
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const BEntry& other);
	virtual ~BEntry();

	// B_OK when the path could be resolved (the entry itself need not exist).
	status_t InitCheck() const;
	status_t SetTo(const char* path, bool traverse = false);
	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	void Unset();

	bool Exists() const;
	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetPath(BPath* path) const;
	status_t GetRef(entry_ref* ref) const;
	status_t GetParent(BEntry* entry) const;
	status_t GetParent(BDirectory* dir) const;
	status_t GetName(char* buffer) const;
	status_t GetSize(off_t* size) const;

	status_t Rename(const char* path, bool clobber = false);
	status_t Remove();

	BEntry& operator=(const BEntry& other);
	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
	std::string fPath;
	status_t fStatus;
};

status_t get_ref_for_path(const char* path, entry_ref* ref);

#pragma once

#include <string>

#include "StorageDefs.h"

class BEntry;

// A directory whose entries can be listed one by one, in the order the file
// system gives them, without "." and "..".
class BDirectory {
public:
	BDirectory();
	BDirectory(const char* path);
	~BDirectory();

	BDirectory(const BDirectory&) = delete;
	BDirectory& operator=(const BDirectory&) = delete;

	status_t InitCheck() const;
	status_t SetTo(const char* path);
	void Unset();

	// B_ENTRY_NOT_FOUND after the last entry.
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t Rewind();
	int32 CountEntries();

	// path is relative to this directory, or absolute; B_ENTRY_NOT_FOUND when
	// no such entry exists.
	status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
	bool Contains(const char* path, int32 nodeFlags = 0) const;
	status_t GetEntry(BEntry* entry) const;

	// The directory's own path, for the kit's own use.
	const char* PathName() const;

private:
	std::string fPath;
	void* fDir;
	status_t fStatus;
};

// Creates the directory and every missing parent; B_OK when it exists already.
status_t create_directory(const char* path, mode_t mode);

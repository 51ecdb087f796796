#pragma once

#include <string>
#include <sys/types.h>

// The fetch cycle writes into the services directory, where a link or a pipe
// may have been put under the name of one of its files. Every file it writes
// is therefore a new file of its own: whatever has the name is removed first,
// never followed, and an entry that appears in its place in between makes
// the create fail rather than be written through. A file that others read
// while it is written is made under a temporary name and renamed into place.

// Opens path for writing as a new, empty file; the descriptor (close-on-exec),
// or -1 with errno set.
int CreateFresh(const std::string& path, mode_t mode = 0644);

// Writes bytes into temporary, made fresh, syncs it and renames it over path.
// False, with why in error, when a step fails; the temporary is gone then and
// path is as it was.
bool ReplaceFile(const std::string& temporary, const std::string& path, const std::string& bytes,
	std::string* error);

// Reads path whole, when it is a regular file itself (not a link, not a pipe)
// of at most maxSize bytes; false, with errno set, otherwise.
bool ReadRegularFile(const std::string& path, size_t maxSize, std::string* bytes);

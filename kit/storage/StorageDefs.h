#pragma once

#include <fcntl.h>

#include "SupportDefs.h"

#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 4096
#define B_MIME_TYPE_LENGTH 256

// Open modes of BFile; combinable with |.
enum {
	B_READ_ONLY = O_RDONLY,
	B_WRITE_ONLY = O_WRONLY,
	B_READ_WRITE = O_RDWR,
	B_FAIL_IF_EXISTS = O_EXCL,
	B_CREATE_FILE = O_CREAT,
	B_ERASE_FILE = O_TRUNC,
	B_OPEN_AT_END = O_APPEND,
};

// Node kinds, for BDirectory::Contains; combinable with |.
enum node_flavor {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07,
};

// A reference to a directory entry. Ours holds the absolute path.
struct entry_ref {
	entry_ref();
	explicit entry_ref(const char* path);

	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }

	// The leaf name, or nullptr for an empty reference.
	const char* name() const;

	// Absolute, folded path (see BPath); "" when unset, never nullptr. Owned.
	char* path;

	entry_ref(const entry_ref& other);
	entry_ref& operator=(const entry_ref& other);
	~entry_ref();
};

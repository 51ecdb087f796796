#pragma once

#include "DataIO.h"
#include "StorageDefs.h"

class BEntry;
class BDirectory;

// Writes all size bytes to the descriptor, again after an interruption or a
// short write; false when the descriptor takes no more (errno tells why). For
// files written through a temporary descriptor and renamed into place.
bool write_fully(int fd, const void* data, size_t size);

// A regular file opened with the B_* open modes. New files get mode 0644 minus
// the umask.
class BFile : public BPositionIO {
public:
	BFile();
	BFile(const char* path, uint32 openMode);
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const BDirectory* dir, const char* path, uint32 openMode);
	~BFile() override;

	BFile(const BFile&) = delete;
	BFile& operator=(const BFile&) = delete;

	status_t InitCheck() const;
	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
	void Unset();

	bool IsReadable() const;
	bool IsWritable() const;

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	// Flushes the file's data to the disk.
	status_t Sync();

	// The descriptor, for the kit's own use; -1 when closed.
	int FileDescriptor() const;

private:
	int fFd;
	uint32 fMode;
	status_t fStatus;
};

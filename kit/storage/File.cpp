/*
 * Opens regular files and moves bytes through a descriptor that the BFile owns until Unset or the
 * destructor closes it. The constructors and the SetTo overloads end in the SetTo that takes a
 * path, which alone sets the descriptor, the mode and a status of B_OK together. Reading and
 * writing check that status and the access mode, then run through two shared loops that hide
 * interruptions and short transfers. Because those loops carry on by themselves, a caller need not
 * repeat a call merely because the system moved fewer bytes than asked.
 */
#include "File.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"
#include "Path.h"
#include "StoragePrivate.h"

namespace {

// The flags a caller may pass; SetTo refuses a mode with other bits, so they never reach open.
const uint32 kOpenFlags =
	O_ACCMODE | B_FAIL_IF_EXISTS | B_CREATE_FILE | B_ERASE_FILE | B_OPEN_AT_END;

// Repeats readSome (which reads the bytes from done on) until size bytes
// arrived or the file ends, so that a short count means the end of the file
// and nothing else.
template <typename ReadSome> ssize_t ReadFully(size_t size, ReadSome readSome)
{
	size_t done = 0;
	while (done < size) {
		ssize_t count = readSome(done);
		if (count < 0 && errno == EINTR)
			continue;
		// Bytes that already arrived are not lost to a later error: if 100 were read before the
		// failure, 100 is returned and the error is dropped. Only a failure with nothing read
		// gives a status code.
		if (count < 0)
			return done > 0 ? ssize_t(done) : status_for_errno(errno);
		if (count == 0)
			break;
		done += size_t(count);
	}
	return ssize_t(done);
}

// Repeats writeSome (which writes the bytes from done on) until size bytes are
// written; a device that takes nothing more counts as full.
template <typename WriteSome> ssize_t WriteFully(size_t size, WriteSome writeSome)
{
	size_t done = 0;
	while (done < size) {
		ssize_t count = writeSome(done);
		if (count < 0 && errno == EINTR)
			continue;
		// A count of 0 ends the loop too, since trying again might never finish. With nothing
		// written before, it is reported as ENOSPC because errno was not set by that call.
		if (count <= 0)
			return done > 0 ? ssize_t(done) : status_for_errno(count < 0 ? errno : ENOSPC);
		done += size_t(count);
	}
	return ssize_t(done);
}

}  // namespace

bool write_fully(int fd, const void* data, size_t size)
{
	const char* bytes = static_cast<const char*>(data);
	// WriteFully may return a partial count or a status code, and both differ from size, so one
	// comparison covers them.
	return WriteFully(size, [&](size_t done) { return write(fd, bytes + done, size - done); })
		   == ssize_t(size);
}

BFile::BFile() : fFd(-1), fMode(0), fStatus(B_NO_INIT) {}

BFile::BFile(const char* path, uint32 openMode) : BFile()
{
	SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode) : BFile()
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : BFile()
{
	SetTo(entry, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) : BFile()
{
	SetTo(dir, path, openMode);
}

BFile::~BFile()
{
	Unset();
}

status_t BFile::InitCheck() const
{
	return fStatus;
}

// Only regular files (or links to them) are opened: a directory or a device
// named by a setting must not be read as a file.
status_t BFile::SetTo(const char* path, uint32 openMode)
{
	// The old file is closed first, so even a refused argument leaves the object without a file.
	Unset();
	if (path == nullptr || path[0] == '\0' || (openMode & ~kOpenFlags) != 0) {
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	int fd;
	do {
		// O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a
		// terminal opened by mistake from becoming the controlling one.
		fd = open(path, int(openMode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
	} while (fd < 0 && errno == EINTR);
	if (fd < 0) {
		fStatus = status_for_errno(errno);
		return fStatus;
	}
	struct stat status;
	// The open descriptor is examined rather than the path, so the answer concerns the very object
	// that was opened, even if the name has since been given to another.
	bool known = fstat(fd, &status) == 0;
	if (!known || !S_ISREG(status.st_mode)) {
		bool directory = known && S_ISDIR(status.st_mode);
		close(fd);
		fStatus = directory ? B_IS_A_DIRECTORY : B_NOT_ALLOWED;
		return fStatus;
	}
	// O_NONBLOCK only kept a FIFO from blocking the open; regular files ignore
	// it, but clear it anyway.
	int flags = fcntl(fd, F_GETFL);
	if (flags >= 0)
		fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
	fFd = fd;
	fMode = openMode;
	fStatus = B_OK;
	return fStatus;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	if (ref == nullptr || ref->path == nullptr) {
		Unset();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	return SetTo(ref->path, openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	BPath path;
	// The entry's own status is not passed on: an entry that is unset or failed to resolve gives
	// B_BAD_VALUE here.
	if (entry == nullptr || entry->GetPath(&path) != B_OK) {
		Unset();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	return SetTo(path.Path(), openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
	// An empty path has to be refused here, because joining it would yield the directory itself.
	if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr || path[0] == '\0') {
		Unset();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	std::string joined = BPrivate::AbsolutePath(dir->PathName(), path);
	return SetTo(joined.c_str(), openMode);
}

void BFile::Unset()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fMode = 0;
	fStatus = B_NO_INIT;
}

bool BFile::IsReadable() const
{
	// O_RDONLY is 0 and cannot be tested as a bit, so the whole access field is compared. A closed
	// file also has mode 0, which is why the status counts as well.
	int access = int(fMode & O_ACCMODE);
	return fStatus == B_OK && (access == O_RDONLY || access == O_RDWR);
}

bool BFile::IsWritable() const
{
	int access = int(fMode & O_ACCMODE);
	return fStatus == B_OK && (access == O_WRONLY || access == O_RDWR);
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsReadable())
		return B_NOT_ALLOWED;
	char* bytes = static_cast<char*>(buffer);
	return ReadFully(size, [&](size_t done) { return read(fFd, bytes + done, size - done); });
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	const char* bytes = static_cast<const char*>(buffer);
	return WriteFully(size, [&](size_t done) { return write(fFd, bytes + done, size - done); });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsReadable())
		return B_NOT_ALLOWED;
	if (position < 0)
		return B_BAD_VALUE;
	char* bytes = static_cast<char*>(buffer);
	// Each round moves the offset along with the buffer: after 100 bytes from position 500 the
	// next read starts at 600. The file's own position is neither used nor moved.
	return ReadFully(size,
		[&](size_t done) { return pread(fFd, bytes + done, size - done, position + off_t(done)); });
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (position < 0)
		return B_BAD_VALUE;
	const char* bytes = static_cast<const char*>(buffer);
	return WriteFully(size, [&](size_t done) {
		return pwrite(fFd, bytes + done, size - done, position + off_t(done));
	});
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (fStatus != B_OK)
		return fStatus;
	if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
		return B_BAD_VALUE;
	off_t result = lseek(fFd, position, int(seekMode));
	return result < 0 ? off_t(status_for_errno(errno)) : result;
}

off_t BFile::Position() const
{
	if (fStatus != B_OK)
		return fStatus;
	// Seeking by 0 from the current position reports it without moving it.
	off_t result = lseek(fFd, 0, SEEK_CUR);
	return result < 0 ? off_t(status_for_errno(errno)) : result;
}

status_t BFile::SetSize(off_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (size < 0)
		return B_BAD_VALUE;
	int result;
	do {
		// Growing the file fills the new part with zeros. The current position stays where it was,
		// even beyond a new, shorter end.
		result = ftruncate(fFd, size);
	} while (result != 0 && errno == EINTR);
	return result == 0 ? B_OK : status_for_errno(errno);
}

status_t BFile::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	struct stat status;
	if (fstat(fFd, &status) != 0)
		return status_for_errno(errno);
	*size = status.st_size;
	return B_OK;
}

status_t BFile::Sync()
{
	if (fStatus != B_OK)
		return fStatus;
	return fsync(fFd) == 0 ? B_OK : status_for_errno(errno);
}

int BFile::FileDescriptor() const
{
	// The descriptor still belongs to this object; a caller that closed it would leave fFd naming
	// a closed or reused descriptor.
	return fFd;
}

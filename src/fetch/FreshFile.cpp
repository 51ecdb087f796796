/*
 * Creates, replaces and reads files under names that may already belong to a link or a pipe.
 * ReplaceFile fills a temporary from CreateFresh and renames it over the target, so readers find
 * the old content or the new. ReadRegularFile checks the opened descriptor, not the path, so the
 * file it checked is the one it reads.
 */
#include "fetch/FreshFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "File.h"

int CreateFresh(const std::string& path, mode_t mode)
{
	if (unlink(path.c_str()) != 0 && errno != ENOENT)
		return -1;
	return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
		mode);
}

bool ReplaceFile(const std::string& temporary, const std::string& path, const std::string& bytes,
	std::string* error)
{
	int fd = CreateFresh(temporary);
	if (fd < 0) {
		*error = "cannot create " + temporary + ": " + strerror(errno);
		return false;
	}
	// Synced before the rename, or a crash could leave path naming a file whose data never reached
	// the disk.
	bool written = write_fully(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
	int saved = errno;
	if (close(fd) != 0 && written) {
		written = false;
		saved = errno;
	}
	if (!written) {
		*error = "cannot write " + temporary + ": " + strerror(saved);
		unlink(temporary.c_str());
		return false;
	}
	if (rename(temporary.c_str(), path.c_str()) != 0) {
		*error = "cannot rename " + temporary + " to " + path + ": " + strerror(errno);
		unlink(temporary.c_str());
		return false;
	}
	return true;
}

bool ReadRegularFile(const std::string& path, size_t maxSize, std::string* bytes)
{
	// Without O_NONBLOCK, opening a pipe that has no writer would hang before fstat could turn it
	// away.
	int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return false;
	struct stat status;
	int refused = 0;
	if (fstat(fd, &status) != 0)
		refused = errno;
	else if (!S_ISREG(status.st_mode))
		refused = EINVAL;
	else if ((size_t)status.st_size > maxSize)
		refused = EFBIG;
	if (refused != 0) {
		close(fd);
		errno = refused;
		return false;
	}
	bytes->clear();
	char buffer[65536];
	bool ok = true;
	// The file may grow after fstat, so the size is watched here too; going past maxSize by up to
	// one buffer is what shows that it is too large.
	while (bytes->size() <= maxSize) {
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			ok = false;
		if (got <= 0)
			break;
		bytes->append(buffer, (size_t)got);
	}
	int saved = errno;
	close(fd);
	if (ok && bytes->size() > maxSize) {
		ok = false;
		saved = EFBIG;
	}
	errno = saved;
	return ok;
}

/*
 * Gives tests real files in a private directory and an environment that is put back afterwards. A
 * TempDir takes its path from mkdtemp and hands it to RemoveTree when it goes. RemoveTree walks
 * the tree twice: OpenUp first makes directories accessible, then RemoveOne deletes from the
 * leaves up. Trouble while making, writing or reading files aborts through Fail, while a failed
 * removal is at most printed.
 */
#include "TempDir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path)
{
	fprintf(stderr, "TempDir: %s %s: %s\n", what.c_str(), path.c_str(), strerror(errno));
	abort();
}

void MakeParents(const std::string& path)
{
	// The search starts at index 1 to skip the root slash, and the last component is left alone:
	// "/a/b/c.txt" makes "/a", then "/a/b".
	for (size_t slash = path.find('/', 1); slash != std::string::npos;
		 slash = path.find('/', slash + 1)) {
		std::string parent = path.substr(0, slash);
		if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
			Fail("cannot create", parent);
	}
}

// Gives the owner full access to every directory, so that a tree a test
// locked down can still be listed and emptied.
int OpenUp(const char* path, const struct stat* status, int type, struct FTW*)
{
	// Only the missing owner bits are added, so 0555 becomes 0755. nftw does not descend into a
	// directory it reports as FTW_DNR, so once that one is opened a nested walk covers what the
	// outer walk skipped.
	if ((type == FTW_D || type == FTW_DNR) && (status->st_mode & 0700) != 0700
		&& chmod(path, (status->st_mode & 07777) | 0700) == 0 && type == FTW_DNR) {
		nftw(path, OpenUp, 16, FTW_PHYS);
	}
	return 0;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
	if (remove(path) != 0 && errno != ENOENT)
		fprintf(stderr, "TempDir: cannot remove %s: %s\n", path, strerror(errno));
	// A non-zero result would end the walk and leave the remaining entries behind.
	return 0;
}

}  // namespace

TempDir::TempDir()
{
	const char* base = getenv("TMPDIR");
	if (base == nullptr || base[0] != '/')
		base = "/tmp";
	std::string pattern = std::string(base) + "/newsvane-test-XXXXXX";
	// mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	if (mkdtemp(buffer.data()) == nullptr)
		Fail("cannot create", pattern);
	fPath = buffer.data();
}

TempDir::~TempDir()
{
	RemoveTree(fPath);
}

std::string TempDir::File(const std::string& name) const
{
	if (name.empty())
		return fPath;
	return name[0] == '/' ? fPath + name : fPath + "/" + name;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
	MakeParents(path);
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		Fail("cannot write", path);
	size_t done = 0;
	// write may take only part of the data, so each round goes on from what is done.
	while (done < bytes.size()) {
		ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			Fail("cannot write", path);
		done += size_t(written);
	}
	if (close(fd) != 0)
		Fail("cannot close", path);
}

std::string ReadFile(const std::string& path)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		Fail("cannot read", path);
	std::string bytes;
	char buffer[8192];
	for (;;) {
		ssize_t count = read(fd, buffer, sizeof(buffer));
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0)
			Fail("cannot read", path);
		if (count == 0)
			break;
		bytes.append(buffer, size_t(count));
	}
	close(fd);
	return bytes;
}

bool FileExists(const std::string& path)
{
	struct stat status;
	return lstat(path.c_str(), &status) == 0;
}

void RemoveTree(const std::string& path)
{
	// Depth first, without following links, so that a link to the outside
	// never takes anything else with it.
	nftw(path.c_str(), OpenUp, 16, FTW_PHYS);
	// FTW_DEPTH reports a directory after its contents, when remove finds it empty.
	nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : fName(name)
{
	// The old value is copied before setenv can invalidate the pointer. An empty value counts as
	// present and is restored as empty.
	if (const char* previous = getenv(name))
		fPrevious = previous;
	if (value != nullptr)
		setenv(name, value, 1);
	else
		unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
	if (fPrevious)
		setenv(fName.c_str(), fPrevious->c_str(), 1);
	else
		unsetenv(fName.c_str());
}

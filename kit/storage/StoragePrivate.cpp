/*
 * Does the path arithmetic that BPath, BEntry and BFile share. The AbsolutePath functions join and
 * fold by text, with an empty string as their sign of failure. LeafOf and ParentOf expect such
 * folded paths, and TraverseLinks is the one function here that follows links on disk.
 */
#include "StoragePrivate.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace BPrivate {

namespace {

// The most links followed in one resolution, as the kernel's own limit.
const int kMaxLinks = 40;

// Splits at the slashes and keeps a stack of names: "/a/./b//../c/" pushes a and b, drops b at
// "..", pushes c and gives "/a/c". A ".." at the root is ignored.
std::string Fold(const std::string& absolute)
{
	std::vector<std::string> parts;
	size_t start = 0;
	while (start <= absolute.size()) {
		size_t end = absolute.find('/', start);
		if (end == std::string::npos)
			end = absolute.size();
		std::string part = absolute.substr(start, end - start);
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		start = end + 1;
	}
	std::string result;
	for (const std::string& part : parts)
		result += "/" + part;
	return result.empty() ? "/" : result;
}

}  // namespace

std::string AbsolutePath(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return std::string();
	if (path[0] == '/')
		return Fold(path);
	std::vector<char> buffer(PATH_MAX);
	if (getcwd(buffer.data(), buffer.size()) == nullptr)
		return std::string();
	return Fold(std::string(buffer.data()) + "/" + path);
}

// The base must already be absolute, because folding puts a slash in front of whatever it is
// given.
std::string AbsolutePath(const std::string& base, const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return base.empty() ? std::string() : Fold(base);
	if (path[0] == '/')
		return Fold(path);
	if (base.empty())
		return std::string();
	return Fold(base + "/" + path);
}

std::string LeafOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentOf(const std::string& path)
{
	if (path.empty() || path == "/")
		return std::string();
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return std::string();
	// "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
	return slash == 0 ? std::string("/") : path.substr(0, slash);
}

status_t TraverseLinks(std::string& path)
{
	// An existing target is best found by the kernel itself, which also
	// resolves links among the directories on the way.
	char resolved[PATH_MAX];
	if (realpath(path.c_str(), resolved) != nullptr) {
		path = resolved;
		return B_OK;
	}
	if (errno == ELOOP)
		return B_LINK_LIMIT;
	// realpath also fails when the last target is missing, so such links are followed by hand.
	// Forty links are accepted; a forty-first ends in B_LINK_LIMIT.
	for (int followed = 0; followed <= kMaxLinks; followed++) {
		struct stat status;
		if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
			return B_OK;
		std::vector<char> target(size_t(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
		ssize_t length = readlink(path.c_str(), target.data(), target.size());
		// The buffer has one byte more than the expected length. If readlink fills it completely,
		// the target may be cut off and there is no room for the zero.
		if (length < 0 || size_t(length) >= target.size())
			return B_ENTRY_NOT_FOUND;
		target[size_t(length)] = '\0';
		path = AbsolutePath(ParentOf(path), target.data());
		if (path.empty())
			return B_ENTRY_NOT_FOUND;
	}
	return B_LINK_LIMIT;
}

}  // namespace BPrivate

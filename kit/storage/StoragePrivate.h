#pragma once

// Path arithmetic shared by the storage classes; not part of the public kit.
// Every function works on text only and never touches the file system, except
// AbsolutePath, which reads the current directory for a relative path.

#include <string>

#include "SupportDefs.h"

namespace BPrivate {

// path made absolute against the current directory, with "." and ".."
// components, doubled slashes and a trailing slash folded. ".." above the root
// stays at the root. Empty on failure (an empty path, no current directory).
std::string AbsolutePath(const char* path);

// The same for a path relative to base (an absolute, folded path); an
// absolute path ignores base.
std::string AbsolutePath(const std::string& base, const char* path);

// The last component of a folded absolute path ("" for "/").
std::string LeafOf(const std::string& path);

// The folded absolute path of the parent; empty for "/".
std::string ParentOf(const std::string& path);

// Follows symbolic links from path until it names no link; an existing target
// becomes its real path. B_LINK_LIMIT after too many links, B_ENTRY_NOT_FOUND
// when a link cannot be read. A dangling link resolves to the path it points
// to, which does not exist.
status_t TraverseLinks(std::string& path);

// GetParent of the storage classes: sets target (anything with SetTo(const
// char*)) to the parent of path, the folded absolute path of an object whose
// state is status.
template <typename Target>
status_t SetToParent(Target* target, status_t status, const std::string& path)
{
	if (target == nullptr)
		return B_BAD_VALUE;
	if (status != B_OK)
		return status;
	std::string parent = ParentOf(path);
	if (parent.empty())
		return B_ENTRY_NOT_FOUND;
	return target->SetTo(parent.c_str());
}

}  // namespace BPrivate

#pragma once

#include <string>

// reference resolved against the URL base, as a browser would: absolute URLs
// as they are, "//host/path", "/path", "?query" and relative paths (with "."
// and ".." segments) against base.
std::string ResolveUrl(const std::string& base, const std::string& reference);

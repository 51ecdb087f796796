#pragma once

#include <string>

// reference resolved against the URL base, as a browser would (by GLib's
// GUri): absolute URLs as they are, "//host/path", "/path", "?query" and
// relative paths (with "." and ".." segments) against base. White space at
// either end of reference is left out; in a relative one, tabs and line
// breaks too, and spaces, a "%" that begins no escape and the other
// characters a URL cannot hold are written as escapes. A reference that is
// only a fragment ("#top") or nothing names base without its fragment;
// against a base that is no URL with a host, reference is what comes back.
std::string ResolveUrl(const std::string& base, const std::string& reference);

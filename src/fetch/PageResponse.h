#pragma once

#include <string>

// Reading a raw HTTP response as the page download stores it (status line,
// header lines and body together), and resolving the link a redirect names.

// Where the status line begins ("HTTP/1.1" or "HTTP/1.0"), or npos.
size_t FindStatusLine(const std::string& page);

// The status code: the second field of the (at most) 20 characters of the
// status line, fields cut at spaces, tabs and line ends. False when there is
// none.
bool StatusCode(const std::string& page, std::string* code);

// The target a redirect names: its "Location" header line when it has one,
// otherwise the double-quoted link after "moved <A HREF=" in the body.
bool RedirectTarget(const std::string& page, std::string* target);

// reference resolved against the URL base, as a browser would: absolute URLs
// as they are, "//host/path", "/path", "?query" and relative paths (with "."
// and ".." segments) against base.
std::string ResolveUrl(const std::string& base, const std::string& reference);

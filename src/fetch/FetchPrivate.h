#pragma once

// What the fetcher's source files share.

#include <string>

// Whether anything, a link too, has that name.
bool FetchPathExists(const std::string& path);

// One word for the shell whatever the text holds: single quotes, and each
// single quote inside closed, escaped and reopened.
std::string ShellQuoted(const std::string& text);

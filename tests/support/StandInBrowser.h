#pragma once

// A stand-in web browser for a temporary home: a shell script, "browser.sh" in
// the home, that writes its arguments, NUL-terminated, into "args" beside it,
// and optionally its registration through the XDG directories the home's
// children are given (XDG_DATA_HOME = home/data, XDG_CONFIG_HOME =
// home/config).
//
//     InstallStandInBrowser(home, kBrowserForTextHtml);
//     ... the code under test opens a link ...
//     std::optional<std::vector<std::string>> args = StandInBrowserArguments(home, timeout);

#include <optional>
#include <string>
#include <vector>

#include "OS.h"
#include "TempDir.h"

enum BrowserRegistration {
	// The script only: no desktop knows of it.
	kBrowserUnregistered,
	// The preferred application for "text/html" (and a handler of http/https).
	kBrowserForTextHtml,
	// Only the handler of the http and https schemes.
	kBrowserForSchemesOnly,
};

void InstallStandInBrowser(const TempDir& home, BrowserRegistration registration);

// Each run also adds a line to "runs": its arguments joined by spaces.

// The arguments of the browser's run, once it has run within timeout; nothing
// when it has not.
std::optional<std::vector<std::string>> StandInBrowserArguments(const TempDir& home,
	bigtime_t timeout);

// Every run so far, in order, as a line of its arguments joined by spaces.
std::vector<std::string> StandInBrowserRuns(const TempDir& home);

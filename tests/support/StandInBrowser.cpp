/*
 * Installs a shell script that records how it was called, and reads those records back. The script
 * and its records sit in the same temporary home: "args" holds the latest run, "runs" one line for
 * each. The desktop entry and the defaults list are written only when a registration is asked for,
 * and both name the same desktop file, which starts the script. The waiting reader polls for
 * "args", so a record left by an earlier run satisfies it at once.
 */
#include "StandInBrowser.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

void InstallStandInBrowser(const TempDir& home, BrowserRegistration registration)
{
	std::string script = home.File("browser.sh");
	// Written to a side file and moved, so that a reader never sees half.
	WriteFile(script, "#!/bin/sh\n"
					  "out=\"$(dirname \"$0\")/args\"\n"
					  ": > \"$out.tmp\"\n"
					  "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.tmp\"; done\n"
					  "mv \"$out.tmp\" \"$out\"\n"
					  "echo \"$*\" >> \"$(dirname \"$0\")/runs\"\n");
	if (chmod(script.c_str(), 0755) != 0) {
		perror(script.c_str());
		abort();
	}
	if (registration == kBrowserUnregistered)
		return;
	const char* types = registration == kBrowserForTextHtml
							? "text/html;x-scheme-handler/http;x-scheme-handler/https;"
							: "x-scheme-handler/http;x-scheme-handler/https;";
	WriteFile(home.File("data/applications/standin-browser.desktop"),
		"[Desktop Entry]\nType=Application\nName=Stand-in Browser\nExec=" + script
			+ " %u\nMimeType=" + types + "\n");
	std::string defaults = registration == kBrowserForTextHtml
							   ? "text/html=standin-browser.desktop\n"
							   : "x-scheme-handler/http=standin-browser.desktop\n"
								 "x-scheme-handler/https=standin-browser.desktop\n";
	WriteFile(home.File("config/mimeapps.list"), "[Default Applications]\n" + defaults);
}

std::optional<std::vector<std::string>> StandInBrowserArguments(const TempDir& home,
	bigtime_t timeout)
{
	std::string path = home.File("args");
	bigtime_t deadline = system_time() + timeout;
	while (!FileExists(path) && system_time() < deadline)
		snooze(50000);
	if (!FileExists(path))
		return std::nullopt;
	std::string bytes = ReadFile(path);
	std::vector<std::string> arguments;
	size_t start = 0;
	// Splits after each NUL: "a\0\0b\0" gives "a", "" and "b". An empty argument is kept, and
	// bytes after the last NUL would be dropped.
	for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
		arguments.push_back(bytes.substr(start, end - start));
	return arguments;
}

std::vector<std::string> StandInBrowserRuns(const TempDir& home)
{
	std::string path = home.File("runs");
	// No file means no run yet, and gives an empty list.
	std::string text = FileExists(path) ? ReadFile(path) : "";
	std::vector<std::string> runs;
	size_t start = 0;
	for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
		runs.push_back(text.substr(start, end - start));
	return runs;
}

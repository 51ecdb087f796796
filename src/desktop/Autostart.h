#pragma once

#include <string>

// `newsvane --autostart on|off`: a ticker is usually started at login, which
// the desktop does for each entry in $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart). "on" writes "newsvane.desktop" there, starting the
// program file that runs now; "off" removes it. Says what it did on standard
// output and returns the exit status: 0 when done, 1 when the entry could not
// be written or removed, 2 for an argument that is neither (each with one
// line on standard error).
int RunAutostart(const char* argument);

// The autostart entry's path; empty when the user has no settings directory.
std::string AutostartEntryPath();

// The program path as a desktop entry's Exec value: as it is when it holds
// only plain characters, else quoted with ", `, $ and \ escaped, then every
// backslash escaped again as the entry's strings require, and % written %%.
// Empty for a path with a line end, which an entry cannot hold.
std::string DesktopExecValue(const std::string& program);

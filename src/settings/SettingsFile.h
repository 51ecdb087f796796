#pragma once

#include <string>

class BPath;
class NewsvaneSettings;

// The settings file "Newsvane.settings": one flattened settings archive at its
// start. These do the application's LoadSettings and SaveSettings, whose names
// their messages carry.

// The record of the file, with StartDate = startDate, AppPath = appDir and the
// services directory read; nullptr when the file gives no usable record (missing,
// unreadable, not an archive, another class or format), which the caller takes
// as a first start.
NewsvaneSettings* ReadSettingsFile(const BPath& file, const BPath& appDir,
	const std::string& startDate);

// Writes the record's archive to a new file in the same directory, flushes it
// to the disk and renames it over the old one, so that a crash while saving
// leaves the previous settings in place; the new file keeps the old one's
// permissions. Creates the directory when missing. When the file is a
// symbolic link (or a chain of them), its target is written that way, in the
// target's directory, and the link stays; false when that directory does not
// exist or the links cannot be followed.
bool WriteSettingsFile(const BPath& file, NewsvaneSettings* settings);

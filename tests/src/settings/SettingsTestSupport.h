#pragma once

// Helpers shared by the settings tests: service info files in a temporary
// application directory, captured output and records built from archives.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Message.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "TempDir.h"

// Everything a call wrote to standard output and standard error.
struct Captured {
	std::string out;
	std::string err;
};

// The streams can be captured once at a time: a call nested in another one
// runs the action and leaves the output to the outer capture.
inline Captured CaptureOutput(const std::function<void()>& action)
{
	static int sDepth = 0;
	Captured captured;
	if (sDepth > 0) {
		action();
		return captured;
	}
	sDepth++;
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	action();
	captured.out = testing::internal::GetCapturedStdout();
	captured.err = testing::internal::GetCapturedStderr();
	sDepth--;
	return captured;
}

inline bool Contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

// An application directory with its "Services" directory.
class AppDirectory {
public:
	std::string Path() const { return fDir.Path(); }
	std::string ServicesPath() const { return fDir.File("Services"); }
	std::string ServiceFile(const std::string& name) const { return fDir.File("Services/" + name); }

	// An info file and, unless script is empty, its converter script.
	std::string AddService(const std::string& file, const std::string& name,
		const std::string& script)
	{
		std::string path = ServiceFile(file);
		WriteFile(path, name + "\nhttp://example.org/" + name + "\n" + script + "\n");
		if (!script.empty())
			WriteFile(ServiceFile(script), "print \"x\";\n");
		return path;
	}

private:
	TempDir fDir;
};

// The smallest archive the archive constructor accepts without a word about
// its values.
inline BMessage MinimalSettingsArchive()
{
	BMessage archive;
	archive.AddString("class", "NewsvaneSettings");
	archive.AddString("FileFormat", "1.04");
	archive.AddInt32("NumItems", 4);
	archive.AddInt32("StdFontSize", 19);
	archive.AddInt32("BigFontSize", 23);
	BMessage services;
	services.AddInt32("NumItems", 0);
	archive.AddMessage("Services", &services);
	return archive;
}

// The names of a record's services in list order, joined by commas.
inline std::string ServiceNames(NewsvaneSettings& settings)
{
	std::string names;
	for (int32 i = 0; i < settings.Services.CountItems(); i++) {
		if (i > 0)
			names += ",";
		names += settings.ServiceAt(i)->ServiceName;
	}
	return names;
}

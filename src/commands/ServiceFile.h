#pragma once

#include <string>

class NewsvaneSettings;

// The service info files that the command line writes and removes in the
// services directory: "<name>.service" with three lines, the name, the
// address and the converter.
class ServiceFile {
public:
	// The converter every feed added from the command line is read with.
	static const char* const kFeedConverter;
	// Longer names would make file names the file system refuses (the
	// download is "<name>-down.html.new" while it is written).
	static const size_t kMaxNameBytes = 200;

	// Why name cannot be a new service in the list of settings: the scan
	// would refuse it, it is empty or too long, or (taken set true) a service
	// of that name is there already or its info file name is in use. ""
	// when it can be. The reasons here and below show what they quote as
	// Printable does.
	static std::string Unusable(NewsvaneSettings& settings, const std::string& directory,
		const std::string& name, bool* taken = nullptr);
	// Why address cannot be fetched: it is no http or https URL, or it holds
	// a control character (a line break would end the info file's line).
	// "" when it can.
	static std::string UnusableAddress(const std::string& address);
	// The service of settings that fetches address, or nullptr.
	static const char* NameOfAddress(const NewsvaneSettings& settings, const std::string& address);

	// Writes the info file of a new service through a temporary file that is
	// renamed into place only when no file of that name is there, so that a
	// ticker that starts meanwhile never reads half of it. The path written
	// into path; false, with why in error, when any step fails.
	static bool Write(const std::string& directory, const std::string& name,
		const std::string& address, std::string* path, std::string* error);
};

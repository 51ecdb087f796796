#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <unordered_map>

// What the last fetch cycles found for each service, kept in the services
// directory as "fetch-status.txt" so that "newsvane --status" can show why a
// feed shows nothing without reading the program's standard error. The fetch
// cycle writes it at its end, through a temporary file renamed over it, so a
// reader never sees half of it.
//
// The file is text: a first line naming the format, then one line per
// service and one for the last converter run, fields separated by tabs.
// Backslashes and control characters inside a field are written as "\\" and
// "\xNN", so that any name, address or message reads back as it was.
//
//     newsvane fetch status 1
//     service	<name>	<address>	<time>	<http status>	<bytes>	<headlines>	<error>
//     converters	<time>	<error>

// One service's last download and conversion.
struct ServiceFetchStatus {
	std::string name;
	std::string address;
	// When its last download began (seconds since the epoch); 0: never.
	time_t fetched = 0;
	// The status of the final answer (304 for a page not modified); 0 when
	// no answer came.
	int httpStatus = 0;
	// What the server sent, as it came over the wire.
	uint64_t bytes = 0;
	// The headline lines its converter gave in the last run; -1 when it did
	// not run or the run did not end.
	int headlines = -1;
	// Why the last download failed, or why its converter did; "" when
	// neither did.
	std::string error;
};

class FetchStatus {
public:
	// The file's name in the services directory, and the temporary it is
	// written to first. Neither can be taken for a service or a converter.
	static const char* const kFileName;
	static const char* const kTemporaryName;

	// The record for name, or nullptr. Found through an index: a record
	// appended to services directly is found too, but one renamed after it
	// was looked up keeps the name it had.
	ServiceFetchStatus* Find(const std::string& name);
	const ServiceFetchStatus* Find(const std::string& name) const;
	// The record for name, added at the end when there was none. Records
	// stay where they are while others are added.
	ServiceFetchStatus* Add(const std::string& name);

	std::string Format() const;
	// False, with why in error, for text of another format; lines it does
	// not know are passed over.
	bool Parse(const std::string& text, std::string* error);

	// Reads directory/kFileName; false, with why, when it is missing or
	// unreadable.
	bool Read(const std::string& directory, std::string* error);
	// Writes it whole to the temporary file, made new (never written
	// through a link that has its name), syncs it and renames it into place;
	// false, with why, when any step fails.
	bool Write(const std::string& directory, std::string* error) const;

	std::deque<ServiceFetchStatus> services;
	// When the converters last ran and why that run failed ("" when it did
	// not).
	time_t converted = 0;
	std::string converterError;

private:
	// Each name's first record, for the first fIndexed records: a directory
	// of thousands of services is looked up once per service per cycle.
	mutable std::unordered_map<std::string, size_t> fIndex;
	mutable size_t fIndexed = 0;
};

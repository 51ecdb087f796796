#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// What the converter script writes to its standard error, which the fetcher
// reads through a pipe while the converters run. The converters' own
// messages (a converter's warnings, perl's "Out of memory!") are passed on
// to the program's standard error as they come; the marks that the script
// writes before each converter (its place in the script) and after it (its
// exit status) are taken out. The marks carry a token made up for each run,
// so that no converter can forge one, whatever a feed makes it print.
class ConverterOutput {
public:
	// What one converter gave: its exit status (-1 when none came), the
	// last line it wrote to its standard error and how long it ran, as far
	// as the marks show (from the one before it to the one after it).
	struct Result {
		int status = -1;
		std::string lastLine;
		std::chrono::steady_clock::duration elapsed{};
	};

	ConverterOutput();

	// The shell commands that write the marks around converter index.
	std::string BeginCommand(size_t index) const;
	std::string EndCommand(size_t index) const;

	// Takes the bytes as they came; returns what is to be passed on.
	std::string Add(const char* bytes, size_t length);
	// The end of the stream; returns what is left to pass on.
	std::string Finish();

	// The result of converter index (a default one when no mark named it).
	Result At(size_t index) const;
	// How many converters were stopped at the end of their share: they
	// ended with stoppedStatus, or were killed (status 137) when they did
	// not end after it.
	int CountStopped(int stoppedStatus, std::chrono::steady_clock::duration share) const;
	static bool WasStopped(const Result& result, int stoppedStatus,
		std::chrono::steady_clock::duration share);

private:
	void _Text(const std::string& text, std::string* passOn);
	void _Mark(const std::string& mark);
	void _EndLine();
	// How much of the end of fPending may be the start of a mark.
	size_t _PartialMark() const;

	std::string fPrefix;
	std::string fPending;
	std::vector<Result> fResults;
	// The converter whose messages come now; fResults.size() (or more)
	// outside any.
	size_t fCurrent;
	std::chrono::steady_clock::time_point fBegun;
	std::string fLine;
};

/*
 * Splits a shell's error stream into the converters' own text and the marks printed around each
 * converter. Add collects bytes in fPending and cuts them at fPrefix: text goes through _Text to
 * the caller and into fLine, marks go to _Mark, which opens and closes the entry of fResults that
 * fCurrent names. Finish must come last, since Add may still hold bytes back.
 */
#include "fetch/ConverterOutput.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// A line of a converter's is kept this long at the most: it goes into the
// status file, which keeps no more of an error.
const size_t kMaxLine = 500;
// No services directory holds more services than this; a mark naming a
// later one is no mark of the script's.
const size_t kMaxConverters = 100000;

std::string MadeUpToken()
{
	std::random_device random;
	char token[17];
	snprintf(token, sizeof(token), "%08x%08x", (unsigned)random(), (unsigned)random());
	return token;
}

std::string Trimmed(const std::string& text)
{
	size_t start = text.find_first_not_of(" \t\r");
	if (start == std::string::npos)
		return "";
	return text.substr(start, text.find_last_not_of(" \t\r") + 1 - start);
}

}  // namespace

// fResults never grows past kMaxConverters entries, so this value of fCurrent means "outside any
// converter".
ConverterOutput::ConverterOutput()
	: fPrefix("newsvane-" + MadeUpToken() + " "), fCurrent(kMaxConverters)
{
}

std::string ConverterOutput::BeginCommand(size_t index) const
{
	return "printf '" + fPrefix + "begin " + std::to_string(index) + "\\n' >&2\n";
}

// Must directly follow the converter's command, as $? is the status of whatever ran last.
std::string ConverterOutput::EndCommand(size_t index) const
{
	return "printf '" + fPrefix + "end " + std::to_string(index) + " %d\\n' $? >&2\n";
}

std::string ConverterOutput::Add(const char* bytes, size_t length)
{
	fPending.append(bytes, length);
	std::string passOn;
	while (true) {
		size_t mark = fPending.find(fPrefix);
		if (mark == std::string::npos) {
			// A mark may be split between two reads, so an ending that could begin one waits for
			// the next call.
			size_t text = fPending.size() - _PartialMark();
			_Text(fPending.substr(0, text), &passOn);
			fPending.erase(0, text);
			return passOn;
		}
		_Text(fPending.substr(0, mark), &passOn);
		size_t end = fPending.find('\n', mark);
		if (end == std::string::npos) {
			fPending.erase(0, mark);
			return passOn;
		}
		size_t start = mark + fPrefix.size();
		_Mark(fPending.substr(start, end - start));
		fPending.erase(0, end + 1);
	}
}

std::string ConverterOutput::Finish()
{
	std::string passOn;
	_Text(fPending, &passOn);
	fPending.clear();
	_EndLine();
	return passOn;
}

ConverterOutput::Result ConverterOutput::At(size_t index) const
{
	return index < fResults.size() ? fResults[index] : Result();
}

int ConverterOutput::CountStopped(int stoppedStatus,
	std::chrono::steady_clock::duration share) const
{
	int count = 0;
	for (const Result& result : fResults)
		count += WasStopped(result, stoppedStatus, share);
	return count;
}

bool ConverterOutput::WasStopped(const Result& result, int stoppedStatus,
	std::chrono::steady_clock::duration share)
{
	// 128 + 9 is how a shell reports SIGKILL; the elapsed time tells a kill after the share from
	// an earlier one.
	return result.status == stoppedStatus || (result.status == 128 + 9 && result.elapsed >= share);
}

void ConverterOutput::_Text(const std::string& text, std::string* passOn)
{
	*passOn += text;
	if (fCurrent >= fResults.size())
		return;
	for (char c : text) {
		if (c == '\n')
			_EndLine();
		else if (fLine.size() < kMaxLine)
			fLine += c;
	}
}

void ConverterOutput::_Mark(const std::string& mark)
{
	unsigned long index = 0;
	int status = 0;
	char end = 0;
	// The %c catches trailing characters: "begin 3" converts one item, "begin 3x" two, and is
	// refused.
	if (sscanf(mark.c_str(), "begin %lu%c", &index, &end) == 1 && index < kMaxConverters) {
		if (index >= fResults.size())
			fResults.resize(index + 1);
		fCurrent = index;
		fBegun = std::chrono::steady_clock::now();
		fLine.clear();
	} else if (sscanf(mark.c_str(), "end %lu %d%c", &index, &status, &end) == 2
			   && index == fCurrent) {
		// Before fCurrent changes, so that a last message without a line break still counts for
		// this converter.
		_EndLine();
		fResults[index].status = status;
		fResults[index].elapsed = std::chrono::steady_clock::now() - fBegun;
		fCurrent = kMaxConverters;
	}
}

void ConverterOutput::_EndLine()
{
	std::string line = Trimmed(fLine);
	fLine.clear();
	// A blank line leaves the previous message standing.
	if (!line.empty() && fCurrent < fResults.size())
		fResults[fCurrent].lastLine = line;
}

size_t ConverterOutput::_PartialMark() const
{
	// A whole prefix would have been found by Add, so at most its length less one can match.
	size_t longest = std::min(fPending.size(), fPrefix.size() - 1);
	for (size_t length = longest; length > 0; length--) {
		if (fPending.compare(fPending.size() - length, length, fPrefix, 0, length) == 0)
			return length;
	}
	return 0;
}

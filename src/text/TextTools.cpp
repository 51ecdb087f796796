/*
 * Cuts, trims and tests text by byte position. GetLine steps over one separator at a time and so
 * keeps empty pieces, while GetParam skips whole runs of separator bytes. Both write out only when
 * they return true.
 */
#include "text/TextTools.h"

#include <cctype>

bool GetLine(std::string text, int n, std::string& out, std::string separator)
{
	if (n < 0) {
		out.clear();
		return true;
	}
	// An empty separator occurs at every position, so every piece is empty;
	// answer at once instead of stepping n times on the spot.
	if (separator.empty()) {
		out.clear();
		return true;
	}

	std::string::size_type position = 0;
	for (int k = 0; k < n; k++) {
		std::string::size_type found = text.find(separator, position);
		if (found == std::string::npos)
			return false;
		// With "a||b", separator "|" and n = 1, position becomes 2, where the next separator
		// starts, so the piece is empty.
		position = found + separator.size();
	}

	std::string::size_type end = text.find(separator, position);
	if (end == std::string::npos)
		end = text.size();
	out = text.substr(position, end - position);
	return true;
}

bool GetParam(std::string text, int n, std::string& out, std::string separators)
{
	if (n < 0)
		return false;

	std::string::size_type start = 0;
	std::string::size_type end = 0;
	for (int k = 0; k <= n; k++) {
		// With "  a b", a space as separator and n = 1, the passes find start 2, end 3 and then
		// start 4, end 5.
		start = text.find_first_not_of(separators, end);
		if (start == std::string::npos)
			return false;
		end = text.find_first_of(separators, start);
		if (end == std::string::npos)
			end = text.size();
	}
	out = text.substr(start, end - start);
	return true;
}

bool IsNumber(std::string s)
{
	if (s.empty())
		return false;
	for (char c : s) {
		// Spaces alone pass, while a sign or a decimal point fails.
		if ((c < '0' || c > '9') && c != ' ')
			return false;
	}
	return true;
}

std::string Trimmed(const std::string& text, const char* blanks)
{
	size_t start = text.find_first_not_of(blanks);
	if (start == std::string::npos)
		return "";
	size_t end = text.find_last_not_of(blanks);
	return text.substr(start, end - start + 1);
}

std::string Lowered(const std::string& text)
{
	std::string lowered = text;
	// tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
	for (char& c : lowered)
		c = (char)tolower((unsigned char)c);
	return lowered;
}

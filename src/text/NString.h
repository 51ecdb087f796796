#pragma once

#include <string>

// A byte string that can have integers appended in decimal, used to build
// numbered archive names ("Item" + 3) and trace lines. It adds no fields, so an
// NString goes wherever a std::string is expected.
class NString : public std::string {
public:
	NString();
	NString(std::string s);
	NString(std::string* s);

	NString& operator=(std::string s);
	// Appends n formatted with "%d".
	NString& operator+=(const int& n);
	NString& operator+=(const std::string& s);
	// A copy of this string with n appended; this one is unchanged.
	NString operator+(const int& n) const;
};

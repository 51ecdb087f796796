/*
 * Adds decimal numbers to a byte string; operator+ works on a copy and goes through operator+=, so
 * both format alike.
 */
#include "text/NString.h"

#include <cstdio>

NString::NString() {}

NString::NString(std::string s) : std::string(std::move(s)) {}

// Copies the pointed-to string, so s must not be null.
NString::NString(std::string* s) : std::string(*s) {}

NString& NString::operator=(std::string s)
{
	std::string::operator=(std::move(s));
	return *this;
}

NString& NString::operator+=(const int& n)
{
	char buffer[100];
	snprintf(buffer, sizeof(buffer), "%d", n);
	append(buffer);
	return *this;
}

NString& NString::operator+=(const std::string& s)
{
	append(s);
	return *this;
}

NString NString::operator+(const int& n) const
{
	NString result(*this);
	result += n;
	return result;
}

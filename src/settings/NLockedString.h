#pragma once

#include <mutex>
#include <string>

// A string field that one thread replaces while others read it, as the fetcher
// does with the name of the service it is fetching while the animation thread
// draws it. Reads hand out a copy made under the lock, so a reader never sees a
// half-written value. It reads and assigns like a std::string.
class NLockedString {
public:
	NLockedString() = default;
	NLockedString(const std::string& value) : fValue(value) {}
	NLockedString(const char* value) : fValue(value) {}
	NLockedString(const NLockedString& other) : fValue(other.String()) {}

	NLockedString& operator=(const std::string& value)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fValue = value;
		return *this;
	}
	NLockedString& operator=(const char* value) { return *this = std::string(value); }
	NLockedString& operator=(const NLockedString& other)
	{
		if (this != &other)
			*this = other.String();
		return *this;
	}

	std::string String() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fValue;
	}
	operator std::string() const { return String(); }

	bool empty() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fValue.empty();
	}
	bool operator==(const std::string& other) const { return String() == other; }
	bool operator!=(const std::string& other) const { return String() != other; }

private:
	mutable std::mutex fLock;
	std::string fValue;
};

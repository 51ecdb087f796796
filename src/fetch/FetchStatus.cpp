/*
 * Keeps a record per service, finds records by name, and turns them into tab-separated text and
 * back. Write hands the text from Format to ReplaceFile; Read loads the file and gives it to
 * Parse, which empties the object before it fills it again through Add. Find and Add share a name
 * index that trails the services list and catches up at the next lookup.
 */
#include "fetch/FetchStatus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fetch/FreshFile.h"

const char* const FetchStatus::kFileName = "fetch-status.txt";
const char* const FetchStatus::kTemporaryName = "fetch-status.txt.new";

namespace {

const char kFormatLine[] = "newsvane fetch status 1";
// A status file is a few lines per service; anything far larger is not one.
const off_t kMaxFileSize = 16 * 1024 * 1024;

// Tab and newline become \x09 and \x0a, so an escaped field can't split a line or a record. Bytes
// from 0x80 up pass unchanged, which keeps UTF-8 text as it is.
std::string Escaped(const std::string& text)
{
	std::string escaped;
	for (char c : text) {
		// Where char is signed, 0xc3 would compare as negative and be escaped like a control
		// character.
		unsigned char byte = (unsigned char)c;
		if (c == '\\')
			escaped += "\\\\";
		else if (byte < 0x20 || byte == 0x7f) {
			char code[5];
			snprintf(code, sizeof(code), "\\x%02x", byte);
			escaped += code;
		} else
			escaped += c;
	}
	return escaped;
}

int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// Undoes Escaped: \x09 gives 0 * 16 + 9, a tab. A backslash that begins neither form, or whose
// code is cut short, stays as it stands.
std::string Unescaped(const std::string& text)
{
	std::string plain;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
			plain += '\\';
			i++;
		} else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x'
				   && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
			plain += (char)(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
			i += 3;
		} else
			plain += text[i];
	}
	return plain;
}

// Splits before it unescapes, so a restored tab stays inside its field. Even an empty line gives
// one field, so Parse can look at fields[0] unchecked.
std::vector<std::string> Fields(const std::string& line)
{
	std::vector<std::string> fields;
	size_t start = 0;
	while (true) {
		size_t tab = line.find('\t', start);
		fields.push_back(Unescaped(line.substr(start, tab - start)));
		if (tab == std::string::npos)
			return fields;
		start = tab + 1;
	}
}

long long Number(const std::string& text)
{
	return strtoll(text.c_str(), nullptr, 10);
}

std::string Reason(const std::string& what, const std::string& path)
{
	return what + " " + path + ": " + strerror(errno);
}

}  // namespace

ServiceFetchStatus* FetchStatus::Find(const std::string& name)
{
	// The index follows services lazily, since callers append to it and
	// replace it directly; an entry that no longer names its record (the
	// list was replaced or renamed in place) has the index made again.
	for (int attempt = 0; attempt < 2; attempt++) {
		if (fIndexed > services.size() || attempt == 1) {
			fIndex.clear();
			fIndexed = 0;
		}
		// emplace leaves an existing key alone, so of two records with one name the first is
		// found.
		for (; fIndexed < services.size(); fIndexed++)
			fIndex.emplace(services[fIndexed].name, fIndexed);
		auto found = fIndex.find(name);
		// A miss ends the search without a rebuild: a record indexed as "a" and then renamed "b"
		// is not found as "b" until a stale entry or a shortened list has the index made again.
		if (found == fIndex.end())
			return nullptr;
		if (found->second < services.size() && services[found->second].name == name)
			return &services[found->second];
	}
	return nullptr;
}

const ServiceFetchStatus* FetchStatus::Find(const std::string& name) const
{
	// Even the const lookup may update the index, so threads that share an object need a lock
	// around it.
	return const_cast<FetchStatus*>(this)->Find(name);
}

ServiceFetchStatus* FetchStatus::Add(const std::string& name)
{
	if (ServiceFetchStatus* known = Find(name))
		return known;
	services.push_back(ServiceFetchStatus());
	services.back().name = name;
	return &services.back();
}

std::string FetchStatus::Format() const
{
	std::string text = std::string(kFormatLine) + "\n";
	for (const ServiceFetchStatus& service : services) {
		text += "service\t" + Escaped(service.name) + "\t" + Escaped(service.address) + "\t"
				+ std::to_string((long long)service.fetched) + "\t"
				+ std::to_string(service.httpStatus) + "\t" + std::to_string(service.bytes) + "\t"
				+ std::to_string(service.headlines) + "\t" + Escaped(service.error) + "\n";
	}
	text += "converters\t" + std::to_string((long long)converted) + "\t" + Escaped(converterError)
			+ "\n";
	return text;
}

bool FetchStatus::Parse(const std::string& text, std::string* error)
{
	services.clear();
	fIndex.clear();
	fIndexed = 0;
	converted = 0;
	converterError.clear();
	size_t lineEnd = text.find('\n');
	if (text.substr(0, lineEnd) != kFormatLine) {
		*error = "not a fetch status file";
		return false;
	}
	while (lineEnd != std::string::npos && lineEnd + 1 < text.size()) {
		size_t start = lineEnd + 1;
		lineEnd = text.find('\n', start);
		std::vector<std::string> fields = Fields(text.substr(start, lineEnd - start));
		if (fields[0] == "service" && fields.size() >= 8) {
			// Add returns the existing record for a repeated name, so the last line for that name
			// wins.
			ServiceFetchStatus* service = Add(fields[1]);
			service->address = fields[2];
			service->fetched = (time_t)Number(fields[3]);
			service->httpStatus = (int)Number(fields[4]);
			service->bytes = (uint64_t)strtoull(fields[5].c_str(), nullptr, 10);
			service->headlines = (int)Number(fields[6]);
			service->error = fields[7];
		} else if (fields[0] == "converters" && fields.size() >= 3) {
			converted = (time_t)Number(fields[1]);
			converterError = fields[2];
		}
	}
	return true;
}

bool FetchStatus::Read(const std::string& directory, std::string* error)
{
	std::string path = directory + "/" + kFileName;
	FILE* file = fopen(path.c_str(), "rb");
	if (file == nullptr) {
		*error = Reason("cannot read", path);
		return false;
	}
	std::string text;
	char buffer[8192];
	size_t count;
	// The block that reaches the limit is still appended, so the size check below can see it: a
	// file of exactly 16777216 bytes is refused.
	while (
		(count = fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() < (size_t)kMaxFileSize)
		text.append(buffer, count);
	bool failed = ferror(file) != 0;
	fclose(file);
	if (failed) {
		*error = Reason("cannot read", path);
		return false;
	}
	if (text.size() >= (size_t)kMaxFileSize) {
		*error = path + " is too large for a fetch status file";
		return false;
	}
	if (!Parse(text, error)) {
		*error = path + ": " + *error;
		return false;
	}
	return true;
}

bool FetchStatus::Write(const std::string& directory, std::string* error) const
{
	// Both names are in one directory because rename can't move a file between file systems.
	return ReplaceFile(directory + "/" + kTemporaryName, directory + "/" + kFileName, Format(),
		error);
}

#include "net/Url.h"
#include "text/TextTools.h"

#include <cctype>
#include <vector>

namespace {

bool HasScheme(const std::string& reference)
{
	size_t colon = reference.find(':');
	if (colon == std::string::npos || colon == 0 || !isalpha((unsigned char)reference[0]))
		return false;
	for (size_t i = 0; i < colon; i++) {
		char c = reference[i];
		if (!isalnum((unsigned char)c) && c != '+' && c != '-' && c != '.')
			return false;
	}
	return true;
}

// "." and ".." segments folded out of an absolute path.
std::string WithoutDotSegments(const std::string& path)
{
	std::vector<std::string> segments;
	bool trailingSlash = false;
	size_t start = 1;
	while (true) {
		size_t slash = path.find('/', start);
		bool last = slash == std::string::npos;
		std::string segment = path.substr(start, last ? std::string::npos : slash - start);
		if (segment == "..") {
			if (!segments.empty())
				segments.pop_back();
			trailingSlash = last;
		} else if (segment == ".")
			trailingSlash = last;
		else {
			segments.push_back(segment);
			trailingSlash = false;
		}
		if (last)
			break;
		start = slash + 1;
	}
	std::string result;
	for (const std::string& segment : segments)
		result += "/" + segment;
	if (trailingSlash || result.empty())
		result += "/";
	return result;
}

}  // namespace

std::string ResolveUrl(const std::string& base, const std::string& reference)
{
	std::string link = Trimmed(reference);
	if (HasScheme(link))
		return link;
	size_t schemeEnd = base.find("://");
	if (schemeEnd == std::string::npos)
		return link;
	if (link.compare(0, 2, "//") == 0)
		return base.substr(0, schemeEnd + 1) + link;

	size_t pathStart = base.find_first_of("/?#", schemeEnd + 3);
	std::string origin = base.substr(0, pathStart);
	std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
	path = path.substr(0, path.find('#'));
	std::string query;
	size_t question = path.find('?');
	if (question != std::string::npos) {
		query = path.substr(question);
		path = path.substr(0, question);
	}
	if (path.empty())
		path = "/";

	if (link.empty())
		return origin + path + query;
	if (link[0] == '#')
		return origin + path + query;
	if (link[0] == '?')
		return origin + path + link;

	std::string rest;
	size_t restAt = link.find_first_of("?#");
	if (restAt != std::string::npos) {
		rest = link.substr(restAt);
		link = link.substr(0, restAt);
	}
	if (link.empty())
		return origin + path + rest;
	std::string merged = link[0] == '/' ? link : path.substr(0, path.rfind('/') + 1) + link;
	return origin + WithoutDotSegments(merged) + rest;
}

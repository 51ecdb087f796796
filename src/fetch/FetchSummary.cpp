#include "fetch/FetchSummary.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "fetch/FetchStatus.h"

namespace {

// Longer than this, a reason left in its own words is cut: it has to fit a
// line of the ticker.
const size_t kMaxReasonLength = 60;

struct KnownFailure {
	// Any of these, in any case, in the error text.
	std::vector<const char*> marks;
	const char* reason;
};

// In order: the first row with a mark in the text gives the reason. A
// refused connection is the proxy's when the text or the settings name one
// (handled before this table).
const KnownFailure kKnownFailures[] = {
	{{"host not found", "server was not found", "name or service not known",
		 "temporary failure in name resolution", "no address associated"},
		"host not found"},
	{{"connection refused", "was refused by the server"}, "connection refused"},
	{{"timed out", "time-out"}, "connection timed out"},
	{{"network is unreachable"}, "network unreachable"},
	{{"no route to host"}, "no route to host"},
	{{"secure connection"}, "secure connection failed"},
	{{"incomplete response", "closed the connection"}, "incomplete answer"},
	{{"converters did not end", "converter"}, "converter failed"},
};

std::string Lower(std::string text)
{
	std::transform(text.begin(), text.end(), text.begin(),
		[](unsigned char c) { return (char)std::tolower(c); });
	return text;
}

// The client's own words when the error text names the proxy ("proxy
// 127.0.0.1:3128 refused the connection", "proxy host cache not found"): from
// "proxy " to the end of that phrase. "" when it names none.
std::string ProxyPhrase(const std::string& error)
{
	std::string lower = Lower(error);
	size_t at = lower.find("proxy ");
	while (at != std::string::npos && at > 0 && std::isalpha((unsigned char)lower[at - 1]))
		at = lower.find("proxy ", at + 1);
	if (at == std::string::npos)
		return "";
	std::string phrase = error.substr(at);
	for (const char* end : {": ", " (", "\n"}) {
		size_t cut = phrase.find(end);
		if (cut != std::string::npos)
			phrase = phrase.substr(0, cut);
	}
	phrase.erase(std::remove(phrase.begin(), phrase.end(), '\''), phrase.end());
	return Lower(phrase.substr(0, 6)) + phrase.substr(6);
}

std::string ProxyHost(const std::string& proxy)
{
	size_t colon = proxy.rfind(':');
	return colon == std::string::npos ? proxy : proxy.substr(0, colon);
}

std::string HttpStatus(const std::string& lower)
{
	size_t at = lower.find("http status ");
	if (at == std::string::npos)
		return "";
	size_t start = at + 12, end = start;
	while (end < lower.size() && std::isdigit((unsigned char)lower[end]))
		end++;
	return end > start ? "server answered " + lower.substr(start, end - start) : "";
}

// The text without the "Class::Function: " that starts the program's error
// lines, cut to a line's length.
std::string OwnWords(const std::string& error)
{
	std::string text = error;
	size_t colons = text.find("::");
	size_t colon = colons == std::string::npos ? std::string::npos : text.find(": ", colons);
	if (colon != std::string::npos && text.find(' ') > colons)
		text = text.substr(colon + 2);
	if (text.size() > kMaxReasonLength)
		text = text.substr(0, kMaxReasonLength - 3) + "...";
	return text;
}

}  // namespace

std::string ShortFailureReason(const std::string& error, const std::string& proxy)
{
	std::string named = ProxyPhrase(error);
	if (!named.empty())
		return named.size() > kMaxReasonLength ? OwnWords(named) : named;
	std::string lower = Lower(error);
	std::string status = HttpStatus(lower);
	if (!status.empty())
		return status;
	for (const KnownFailure& known : kKnownFailures) {
		for (const char* mark : known.marks) {
			if (lower.find(mark) == std::string::npos)
				continue;
			std::string reason = known.reason;
			// Through a proxy the connection, and the name looked up, are
			// the proxy's.
			if (!proxy.empty() && reason == "connection refused")
				return "proxy " + proxy + " refused the connection";
			if (!proxy.empty() && reason == "host not found")
				return "proxy host " + ProxyHost(proxy) + " not found";
			return reason;
		}
	}
	return OwnWords(error);
}

FetchSummary SummarizeFetch(const FetchStatus& status, const std::string& proxy)
{
	FetchSummary summary;
	summary.services = (int)status.services.size();
	// The reasons in the order they first come, so that a tie goes to the
	// first service's.
	std::vector<std::string> order;
	std::map<std::string, int> counts;
	for (const ServiceFetchStatus& service : status.services) {
		if (service.error.empty())
			continue;
		summary.failed++;
		std::string reason = ShortFailureReason(service.error, proxy);
		if (counts[reason]++ == 0)
			order.push_back(reason);
	}
	int most = 0;
	for (const std::string& reason : order) {
		if (counts[reason] > most) {
			most = counts[reason];
			summary.reason = reason;
		}
	}
	return summary;
}

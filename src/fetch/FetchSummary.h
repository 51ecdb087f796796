#pragma once

#include <string>

class FetchStatus;

// What the last fetch cycle's status comes to for the ticker: how many of the
// services it fetched failed, and the reason most of them failed for, in a
// few words a reader of the ticker understands ("host not found").
struct FetchSummary {
	int services = 0;
	int failed = 0;
	std::string reason;
};

// proxy is "host:port" when the downloads went through a proxy, else "":
// a refused connection then is the proxy's, whether or not the error text
// says so.
FetchSummary SummarizeFetch(const FetchStatus& status, const std::string& proxy);

// The few words for one error text of the status file: the socket client's
// and the HTTP client's common failures by a table, anything else as the
// text says it, without the name of the function that said it.
std::string ShortFailureReason(const std::string& error, const std::string& proxy);

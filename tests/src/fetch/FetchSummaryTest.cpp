/*
 * Checks how the long error texts of a fetch are boiled down for a reader. ShortFailureReason
 * turns one text, together with the proxy in use, into a few words. SummarizeFetch goes over a
 * whole FetchStatus, counts the services that have an error and picks one reason to show for them.
 * Everything is built in memory, without files or network.
 */
#include "fetch/FetchSummary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fetch/FetchStatus.h"

TEST(FetchSummary, ErrorTextsBecomeShortReasons)
{
	const std::string url = "HtmlFetcher::GetHTML: no connection for http://news.example/feed: ";
	struct {
		std::string error;
		std::string proxy;
		std::string reason;
	} cases[] = {
		{url + "Host not found (The server was not found)", "", "host not found"},
		{url + "Connection refused (The connection was refused by the server)", "",
			"connection refused"},
		{url + "Connection timed out (The connection attempt to the server timed out)", "",
			"connection timed out"},
		{url + "Network is unreachable (The network is unreachable)", "", "network unreachable"},
		// Through a proxy the refused connection is the proxy's, in the
		// older texts that do not say so and in those that do.
		{url + "Connection refused (The connection was refused by the server)", "127.0.0.1:3128",
			"proxy 127.0.0.1:3128 refused the connection"},
		{url + "proxy 127.0.0.1:3128 refused the connection", "127.0.0.1:3128",
			"proxy 127.0.0.1:3128 refused the connection"},
		{url + "proxy 127.0.0.1:3128 refused the connection", "",
			"proxy 127.0.0.1:3128 refused the connection"},
		{url + "proxy host cache.lan not found", "cache.lan:3128",
			"proxy host cache.lan not found"},
		{url + "Host not found (The server was not found)", "cache.lan:3128",
			"proxy host cache.lan not found"},
		{"HtmlFetcher::SaveURL: http status 404 from http://news.example/feed", "",
			"server answered 404"},
		{"HtmlFetcher::GetHTML: incomplete response from http://news.example/ (body)", "",
			"incomplete answer"},
		// Anything else in its own words, without who said it.
		{"HtmlFetcher::SaveURL: could not open outfile /x/y-down.html", "",
			"could not open outfile /x/y-down.html"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.error);
		EXPECT_EQ(ShortFailureReason(c.error, c.proxy), c.reason);
	}
}

TEST(FetchSummary, CountsTheFailedAndNamesTheCommonestReason)
{
	FetchStatus status;
	auto add = [&](const std::string& name, const std::string& error) {
		status.Add(name)->error = error;
	};
	add("A", "HtmlFetcher::GetHTML: no connection for http://a/: Connection refused");
	// An empty error means success: B counts among the services but not among the failed.
	add("B", "");
	add("C", "HtmlFetcher::GetHTML: no connection for http://c/: Host not found");
	add("D", "HtmlFetcher::GetHTML: no connection for http://d/: Host not found");
	FetchSummary summary = SummarizeFetch(status, "");
	EXPECT_EQ(summary.services, 4);
	EXPECT_EQ(summary.failed, 3);
	// C and D shorten to the same reason although their addresses differ, which makes two against
	// the one refused connection of A.
	EXPECT_EQ(summary.reason, "host not found");

	// A tie goes to the reason of the first failed service.
	status.Find("B")->error =
		"HtmlFetcher::GetHTML: no connection for http://b/: Connection refused";
	status.Find("D")->error = "";
	EXPECT_EQ(SummarizeFetch(status, "").reason, "connection refused");

	// An empty list is summed up as well, with no failures.
	EXPECT_EQ(SummarizeFetch(FetchStatus(), "").failed, 0);
}

// Feeds arbitrary bytes to feed discovery, as "--add" examines a download:
// the first line is the answer's Content-Type, the rest its body. Whatever
// comes, the text is UTF-8, a title is a name (valid UTF-8, no longer than
// the longest name, no white space at either end), and only a document
// that is no feed names feeds. A warning of GLib's, which resolves the links,
// is a fault too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <glib.h>
#include <string>

#include "UTF8.h"

#include "feeds/DocumentText.h"
#include "feeds/FeedDiscovery.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string input((const char*)data, size);
	size_t newline = input.find('\n');
	std::string contentType = newline == std::string::npos ? "" : input.substr(0, newline);
	std::string body = newline == std::string::npos ? input : input.substr(newline + 1);

	std::string text = DocumentText(body, contentType);
	if (!utf8_is_valid(text.data(), text.size()))
		abort();
	FeedDocument document = ExamineDocument(body, "https://news.example/blog/", contentType);
	const std::string& title = document.title;
	if (!utf8_is_valid(title.data(), title.size()) || title.size() > 4096
		|| (!title.empty() && (title.front() == ' ' || title.back() == ' ')))
		abort();
	if (document.kind != FeedDocument::kNoFeed && !document.alternates.empty())
		abort();
	if (document.kind == FeedDocument::kNoFeed && !title.empty())
		abort();
	return 0;
}

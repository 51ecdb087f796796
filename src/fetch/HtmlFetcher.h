#pragma once

#include <atomic>
#include <string>

#include "Looper.h"
#include "Path.h"

class BMessage;
class NewsvaneSettings;

// The fetcher: a looper of its own that runs one fetch cycle for every 'HFfp'
// it receives. A cycle downloads the page of every service into the service's
// download file, writes "Convert.sh" (one converter line per service), runs it
// with "/bin/sh" while holding "HeadlineLock", waits for "foo.out" and then
// posts 'NVch' to its target.
//
// Everything below runs on the fetcher's own thread, except that mustQuit may
// be set from any thread to end a cycle early.
class HtmlFetcher : public BLooper {
public:
	// settings is not owned and outlives the fetcher. target receives 'NVch';
	// NULL means the application object.
	HtmlFetcher(NewsvaneSettings* settings, BLooper* target = NULL);
	~HtmlFetcher() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	bool FetchPages();
	bool ExecScripts();

	std::string GetHtmlPage(std::string url);
	bool SaveURL(std::string url, BPath file);

	// Bounds that the fetch cycle waits at most; the defaults are the
	// program's, tests shorten them.
	void SetReceiveTimeout(int seconds);
	void SetConverterTimeout(bigtime_t microseconds);

	NewsvaneSettings* settings;
	std::atomic<bool> mustQuit;

private:
	BLooper* fTarget;
	std::atomic<int> fReceiveTimeout;
	std::atomic<bigtime_t> fConverterTimeout;
};

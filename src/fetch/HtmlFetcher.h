#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Looper.h"
#include "OS.h"
#include "Path.h"

#include "fetch/ConverterOutput.h"
#include "fetch/FetchStatus.h"

class BMessage;
class HttpClient;
class NewsService;
class NewsvaneSettings;
class ResponseFraming;

// The fetcher: a looper of its own that runs a fetch cycle for 'HFfp'; the
// requests that arrive while a cycle runs or waits to run are merged into it.
// A cycle downloads the page of every service into the service's download
// file (GetHtmlPage, SaveURL), writes "Convert.sh" with one converter line per
// service that has a page, runs it with "/bin/sh" while holding
// "HeadlineLock", waits for the script's last line to create "foo.out" and
// then posts 'NVch' to its target, which reloads "headlines.txt". At the end
// of every cycle it writes what each service's download and converter gave
// into "fetch-status.txt" (FetchStatus).
//
// Each converter writes a file of its service's own, which takes the place of
// the service's last output only when the converter ended well; the headline
// file is then put together from those, in the order of the list, and
// renamed into place. So a converter that fails, or is killed, costs its
// service nothing but the new headlines, and a run in which every converter
// failed leaves "headlines.txt" as it was. Each converter runs under a share
// of time and a memory limit of its own, so that one hostile feed cannot take
// the turn of the others; what a converter writes to its standard error goes
// to the program's, and its last line to the status file when it fails.
//
// Every file the cycle writes into the services directory is made new
// (FreshFile.h), never written through what has its name, and the cycle
// works only in a directory nobody else may write in
// (IsSafeServicesDirectory).
//
// Downloads are polite: a service whose last download named an ETag or a
// Last-Modified date is asked only for a page changed since ("If-None-Match",
// "If-Modified-Since"), and a 304 answer keeps the last download, headlines
// and all. A service read by the shipped feed converter, which unpacks
// compressed bodies, is asked for gzip.
//
// Everything runs on the fetcher's own thread; only mustQuit is set from
// others, to end a cycle early.
class HtmlFetcher : public BLooper {
public:
	// What a download may deliver before it is given up.
	static const size_t kMaxPageSize = 16 * 1024 * 1024;

	// settings is not owned and outlives the fetcher. target receives 'NVch';
	// nullptr means the application object.
	HtmlFetcher(NewsvaneSettings* settings, BLooper* target = nullptr);
	~HtmlFetcher() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	// Downloads every page and writes the converter script; true when the
	// script is complete and ready to run. A page that cannot be saved does
	// not end the cycle: only mustQuit does (and a script that cannot be
	// written).
	bool FetchPages();
	// Runs the converter script and waits for it; true when 'NVch' was posted.
	bool ExecScripts();

	// The whole response (from its status line on; bytes that are no HTTP
	// as they came), or "" when it could not be had whole: a server that
	// closed early, went silent, outlasted the deadline or sent too much.
	std::string GetHtmlPage(std::string url);
	// True when a good (2xx) page was written completely to file, or when
	// the server said the page file holds has not changed (304). On any
	// failure the file keeps what it held before.
	bool SaveURL(std::string url, BPath file);
	// The whole of a good (2xx) response for url, asked for with gzip and
	// following one redirect, into page; the URL it finally came from into
	// finalUrl. False, with the first reason given in error, otherwise.
	bool GetPage(std::string url, std::string* page, std::string* finalUrl, std::string* error);

	// Bounds of the waits in a cycle: the wait for data on a connection
	// (20 seconds), for a connection to be set up (15 seconds), for the
	// whole of one download (120 seconds) and for the converters (120
	// seconds, not counting the shares of converters stopped at theirs).
	void SetReceiveTimeout(int seconds);
	void SetConnectTimeout(bigtime_t microseconds);
	void SetDownloadDeadline(bigtime_t microseconds);
	void SetConverterTimeout(bigtime_t microseconds);
	// The time one converter may run before it is stopped (30 seconds, some
	// ten times what a feed of the largest size a download may have takes).
	void SetConverterShare(bigtime_t microseconds);

	// The address space one converter may take: about three times what the
	// shipped converter needs for the largest download.
	static const size_t kConverterMemory = 1024 * 1024 * 1024;
	// The exit status of a converter stopped at the end of its share.
	static const int kStoppedStatus = 124;

	NewsvaneSettings* settings;
	std::atomic<bool> mustQuit;

private:
	typedef std::vector<std::pair<std::string, std::string>> HeaderList;

	// Progress to standard output, failures to standard error, each flushed
	// at once. The first failure of a download or a converter run is also
	// kept for the status file.
	static void _Trace(const std::string& text);
	void _Error(const std::string& text);

	// Where the requests that a cycle has served end in the queue.
	enum { kMsgMergeEnd = 'HFme' };

	// A fetch request: a cycle, unless one has just served it.
	void _FetchRequested();
	void _FetchCycle();
	// Downloads one service's page; true when the script is to convert it:
	// its new page, or the one an earlier cycle left.
	bool _FetchService(const std::string& directory, const NewsService* service);
	// The fetch status of the previous cycles, for the services of the list.
	void _StartStatus();
	void _WriteStatus();
	// The lines of the script before the converters', and those of the
	// service's converter, the script's index-th.
	std::string _ScriptStart() const;
	std::string _ConverterLine(const std::string& directory, const NewsService* service,
		size_t index) const;
	// Starts "/bin/sh" on the script in a process group of its own, its
	// standard error into fErrorPipe.
	bool _LaunchShell(const std::string& scriptPath, pid_t* shell);
	// Waits for the shell to create "foo.out", stops whatever is left of
	// the run (all of it when the shell ends without it, takes too long or
	// is told to quit) and reaps the shell. False when the run did not end
	// well.
	bool _RunConverters(pid_t shell, const std::string& directory);
	// Waits for "foo.out" while the shell runs, then for the shell to end;
	// false when the end marker did not come.
	bool _WaitForConverters(pid_t shell, const std::string& endMarker, bool* exited);
	// Passes on what the converters wrote to their standard error, waiting
	// up to wait for it to come.
	void _ReadConverterErrors(bigtime_t wait);
	// After a run that ended well: keeps the output of each converter that
	// ended well, puts the headline file together and notes in the status
	// what each service has.
	void _InstallHeadlines(const std::string& directory);
	std::string _ConverterFailure(const ConverterOutput::Result& result) const;
	std::chrono::steady_clock::duration _Share() const;
	// Removes the converters' unfinished outputs.
	void _RemoveConverterOutputs(const std::string& directory) const;
	std::string _GetPage(const std::string& url, const HeaderList& headers);
	// SaveURL for one service; gzip asked for only when its converter
	// unpacks it.
	bool _SaveURL(const std::string& url, const BPath& file, bool acceptGzip);
	// Downloads url (and one redirect) with the headers; true for a 2xx
	// answer, and for a 304 when notModifiedIsGood. The status code into
	// code, the URL the page came from into finalUrl.
	bool _Download(std::string url, const HeaderList& headers, bool notModifiedIsGood,
		std::string* page, std::string* code, std::string* finalUrl);
	// The conditions for a request that replaces file: its ETag and
	// Last-Modified; false when it gives neither.
	static bool _Conditions(const BPath& file, HeaderList* headers);
	// Reads on until page holds the whole response (or bytes that are no
	// HTTP, for SaveURL to refuse); false, with the reason written, when the
	// response cannot be had whole.
	bool _ReadResponse(HttpClient& client, const std::string& url,
		std::chrono::steady_clock::time_point deadline, std::string* page);
	// Why no more data will come ("" while it may).
	std::string _WhyNoMore(const HttpClient& client,
		std::chrono::steady_clock::time_point deadline) const;
	bool _Incomplete(const std::string& url, const std::string& page,
		const ResponseFraming& framing, const std::string& reason);
	bool _WritePage(const std::string& page, const BPath& file);

	BLooper* fTarget;
	std::atomic<int> fReceiveTimeout;
	std::atomic<bigtime_t> fConnectTimeout;
	std::atomic<bigtime_t> fDownloadDeadline;
	std::atomic<bigtime_t> fConverterTimeout;
	std::atomic<bigtime_t> fConverterShare;
	// Touched by the fetcher's thread only: set when a cycle ends, cleared
	// when its end marker comes out of the queue.
	bool fMerging;
	bool fMarkerPosted;
	// The fetcher thread's own: the cycle's status, the record of the
	// service being downloaded and where a failure's text is kept (nullptr
	// outside a download or a converter run).
	FetchStatus fStatus;
	ServiceFetchStatus* fRecord;
	std::string* fFirstError;
	// The services whose converter lines the script holds, in its order.
	std::vector<std::string> fConverted;
	// The marks of this cycle's script, and what its converters said; the
	// read end of the pipe to the shell's standard error while it runs
	// (else -1).
	std::unique_ptr<ConverterOutput> fOutput;
	int fErrorPipe;
};

#include "fetch/HtmlFetcher.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AppMessages.h"
#include "File.h"
#include "Message.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "settings/ServicesLocation.h"

#include "fetch/FetchPrivate.h"
#include "fetch/FreshFile.h"

namespace {

const bigtime_t kDefaultConverterTimeout = 120000000;
const bigtime_t kDefaultConverterShare = 30000000;
const bigtime_t kDefaultConnectTimeout = 15000000;
const bigtime_t kDefaultDownloadDeadline = 120000000;
const int kDefaultReceiveTimeout = 20;

// The converter that unpacks compressed bodies itself.
const char kFeedConverter[] = "rss.pl";
// Of an error text, what the status file keeps: its first line, this long.
const size_t kMaxErrorText = 500;

// A download file that holds a page from an earlier cycle.
bool HoldsPage(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

void Write(int fd, const std::string& text)
{
	write_fully(fd, text.data(), text.size());
}

}  // namespace

bool FetchPathExists(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}

std::string ShellQuoted(const std::string& text)
{
	std::string quoted = "'";
	for (char c : text) {
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	return quoted + "'";
}

HtmlFetcher::HtmlFetcher(NewsvaneSettings* settings, BLooper* target)
	: BLooper("HtmlFetcher", B_NORMAL_PRIORITY, 100), settings(settings), mustQuit(false),
	  fTarget(target), fReceiveTimeout(kDefaultReceiveTimeout),
	  fConnectTimeout(kDefaultConnectTimeout), fDownloadDeadline(kDefaultDownloadDeadline),
	  fConverterTimeout(kDefaultConverterTimeout), fConverterShare(kDefaultConverterShare),
	  fMerging(false), fMarkerPosted(false), fRecord(nullptr), fFirstError(nullptr),
	  fOutput(std::make_unique<ConverterOutput>()), fErrorPipe(-1)
{
}

HtmlFetcher::~HtmlFetcher() {}

void HtmlFetcher::_Trace(const std::string& text)
{
	std::cout << text << std::flush;
}

void HtmlFetcher::_Error(const std::string& text)
{
	std::cerr << text << std::flush;
	if (fFirstError == nullptr || !fFirstError->empty())
		return;
	std::string line = text.substr(0, text.find('\n'));
	size_t end = line.find_last_not_of(" \r");
	*fFirstError = line.substr(0, end == std::string::npos ? 0 : end + 1).substr(0, kMaxErrorText);
}

void HtmlFetcher::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgFetchPages:
			_FetchRequested();
			break;
		case kMsgMergeEnd:
			fMerging = false;
			break;
		default:
			BLooper::MessageReceived(message);
			break;
	}
}

bool HtmlFetcher::QuitRequested()
{
	mustQuit = true;
	_Trace("HtmlFetcher::QuitRequested\n");
	return BLooper::QuitRequested();
}

void HtmlFetcher::SetReceiveTimeout(int seconds)
{
	fReceiveTimeout = seconds;
}

void HtmlFetcher::SetConnectTimeout(bigtime_t microseconds)
{
	fConnectTimeout = microseconds;
}

void HtmlFetcher::SetDownloadDeadline(bigtime_t microseconds)
{
	fDownloadDeadline = microseconds;
}

void HtmlFetcher::SetConverterTimeout(bigtime_t microseconds)
{
	fConverterTimeout = microseconds;
}

void HtmlFetcher::SetConverterShare(bigtime_t microseconds)
{
	fConverterShare = microseconds;
}

void HtmlFetcher::_FetchRequested()
{
	// Every request queued before the end of a cycle came while it ran or
	// waited to run: it is merged into that cycle. The marker posted at the
	// cycle's end shows where those requests end in the queue.
	if (fMerging) {
		_Trace("HtmlFetcher: fetch request merged into the last cycle\n");
		if (!fMarkerPosted)
			fMarkerPosted = PostMessage(kMsgMergeEnd) == B_OK;
		return;
	}
	_FetchCycle();
	fMerging = true;
	// A full queue has room again once the next request is taken from it.
	fMarkerPosted = PostMessage(kMsgMergeEnd) == B_OK;
}

void HtmlFetcher::_FetchCycle()
{
	// Whoever else may write in the directory could have the cycle run a
	// converter of theirs, or write through a link of theirs: nothing is
	// fetched, converted or written there, the status file included.
	std::string directory = settings->ServicesDirectory();
	std::string why;
	if (!directory.empty() && !IsSafeServicesDirectory(directory, &why)) {
		_Error("HtmlFetcher::FetchPages: will not fetch into the services directory " + directory
			   + ": " + why + "\n");
		_Trace("Fetchpages end\n");
		return;
	}
	_StartStatus();
	if (FetchPages()) {
		fStatus.converted = time(nullptr);
		fStatus.converterError.clear();
		fFirstError = &fStatus.converterError;
		ExecScripts();
		fFirstError = nullptr;
	}
	_WriteStatus();
	_Trace("Fetchpages end\n");
}

void HtmlFetcher::_StartStatus()
{
	// Services that left the list leave the file; those this cycle does not
	// reach (a quit) keep what the last one found.
	FetchStatus previous;
	std::string ignored;
	previous.Read(settings->ServicesDirectory(), &ignored);
	fStatus = FetchStatus();
	fStatus.converted = previous.converted;
	fStatus.converterError = previous.converterError;
	for (int32 i = 0; i < settings->Services.CountItems(); i++) {
		NewsService* service = settings->ServiceAt(i);
		if (service == nullptr || fStatus.Find(service->ServiceName) != nullptr)
			continue;
		const ServiceFetchStatus* known = previous.Find(service->ServiceName);
		fStatus.services.push_back(known != nullptr ? *known : ServiceFetchStatus());
		fStatus.services.back().name = service->ServiceName;
		fStatus.services.back().address = service->HttpAddress;
	}
}

void HtmlFetcher::_WriteStatus()
{
	std::string directory = settings->ServicesDirectory();
	std::string error;
	if (!directory.empty() && !fStatus.Write(directory, &error))
		_Error("HtmlFetcher::FetchPages: could not write the fetch status: " + error + "\n");
}

bool HtmlFetcher::FetchPages()
{
	std::string directory = settings->ServicesDirectory();
	std::string endMarker = directory + "/foo.out";
	if (FetchPathExists(endMarker)) {
		if (unlink(endMarker.c_str()) != 0) {
			_Error("HtmlFetcher::FetchPages: could not remove foo.out file\n");
			return false;
		}
		_Trace("deleted foo.out\n");
	}

	int script = directory.empty() ? -1 : CreateFresh(directory + "/Convert.sh");
	if (script < 0) {
		std::cerr << "HtmlFetcher::FetchPages: unable to open script\n";
		return false;
	}
	fOutput = std::make_unique<ConverterOutput>();
	Write(script, "#!/bin/sh\n" + _ScriptStart());
	_Trace("HtmlFetcher::FetchPages\n");
	fConverted.clear();

	settings->updating = true;
	for (int32 i = 0; i < settings->Services.CountItems() && !mustQuit; i++) {
		NewsService* service = settings->ServiceAt(i);
		if (service != nullptr && _FetchService(directory, service)) {
			Write(script, _ConverterLine(directory, service, fConverted.size()));
			fConverted.push_back(service->ServiceName);
		}
	}
	// A conversion started now would be stopped at once.
	if (mustQuit) {
		close(script);
		settings->updating = false;
		return false;
	}
	Write(script, "echo end >" + ShellQuoted(endMarker) + "\n");
	close(script);
	settings->updating = false;
	return true;
}

bool HtmlFetcher::_FetchService(const std::string& directory, const NewsService* service)
{
	std::string download = directory + "/" + service->ServiceName + "-down.html";
	settings->updateService = service->ServiceName;
	ServiceFetchStatus* record = fStatus.Add(service->ServiceName);
	*record = ServiceFetchStatus();
	record->name = service->ServiceName;
	record->address = service->HttpAddress;
	record->fetched = time(nullptr);
	fRecord = record;
	fFirstError = &record->error;
	bool saved = _SaveURL(service->HttpAddress, BPath(download.c_str()),
		service->ScriptFile == kFeedConverter);
	fRecord = nullptr;
	fFirstError = nullptr;
	if (saved) {
		_Trace("Fetch pages success\n");
		return true;
	}
	_Error("HtmlFetcher::FetchPages: could not save url\n");
	// The page of an earlier cycle keeps the service's headlines until the
	// server answers again.
	return !mustQuit && HoldsPage(download);
}

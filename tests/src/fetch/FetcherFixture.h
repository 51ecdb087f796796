#pragma once

// What the fetcher tests share: a services directory in a temporary
// application directory (with a space in its name, as real ones may have), a
// settings record with services added in a known order, small perl
// converters, and loopers that stand in for the application.

#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "common/AppMessages.h"
#include "fetch/HtmlFetcher.h"
#include "Message.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "TempDir.h"

// Prints one headline line for every <title>...</title> of the page.
const char kTitleConverter[] = "binmode STDIN;\n"
							   "while (my $line = <STDIN>) {\n"
							   "\twhile ($line =~ /<title>(.*?)<\\/title>/g) {\n"
							   "\t\tprint \"Feed~2026-12-20~$1~http://example.invalid/$1\\r\\n\";\n"
							   "\t}\n"
							   "}\n";

const char kFailingConverter[] = "print \"half a line\"; exit 3;\n";

const char kSleepingConverter[] = "sleep 60;\n";

// Ends the shell that runs the converters, as a crash or a kill would: it
// leads the process group of the run.
const char kShellKiller[] = "kill 'KILL', getpgrp(); sleep 60;\n";

// Stands in for the application: counts 'NVch'.
class HeadlineRecorder : public BLooper {
public:
	enum { kMsgSentinel = 'Tsnt' };

	HeadlineRecorder() : BLooper("HeadlineRecorder") {}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (message->what == kMsgHeadlinesChanged)
			fChanges++;
		else if (message->what == kMsgSentinel)
			fSentinels++;
		else
			return BLooper::MessageReceived(message);
		fChanged.notify_all();
	}

	// 'NVch' received once everything posted before now has been handled.
	int Changes()
	{
		int sentinels;
		{
			std::lock_guard<std::mutex> lock(fLock);
			sentinels = fSentinels;
		}
		PostMessage(kMsgSentinel);
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait_for(lock, std::chrono::seconds(30), [&] { return fSentinels > sentinels; });
		return fChanges;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	int fChanges = 0;
	int fSentinels = 0;
};

// The fetcher, counting the fetch requests it has dealt with (by a cycle of
// their own or merged into another).
class CycleFetcher : public HtmlFetcher {
public:
	CycleFetcher(NewsvaneSettings* settings, BLooper* target) : HtmlFetcher(settings, target) {}

	void MessageReceived(BMessage* message) override
	{
		HtmlFetcher::MessageReceived(message);
		if (message->what == kMsgFetchPages) {
			std::lock_guard<std::mutex> lock(fLock);
			fRequests++;
			fChanged.notify_all();
		}
	}

	bool WaitForRequests(int count, int timeoutMs = 60000)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
			[&] { return fRequests >= count; });
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	int fRequests = 0;
};

class FetcherFixture : public testing::Test {
protected:
	void SetUp() override
	{
		fAppPath = fRoot.File("app dir");
		fServices = fAppPath + "/Services";
		mkdir(fAppPath.c_str(), 0755);
		mkdir(fServices.c_str(), 0755);
		testing::internal::CaptureStdout();
		fSettings = new NewsvaneSettings(BPath(fAppPath.c_str()), "2026-12-22");
		testing::internal::GetCapturedStdout();
		ASSERT_TRUE(fSettings->isInit);
	}

	void TearDown() override { delete fSettings; }

	// Adds a service to the end of the list; its info file lives outside the
	// services directory, which the fetcher never scans.
	NewsService* AddService(const std::string& name, const std::string& url,
		const std::string& script = "titles.pl")
	{
		std::string info = fRoot.File("info/" + std::to_string(fInfoFiles++) + ".info");
		WriteFile(info, name + "\n" + url + "\n" + script + "\n");
		testing::internal::CaptureStdout();
		NewsService* service = new NewsService(BPath(info.c_str()), true);
		testing::internal::GetCapturedStdout();
		EXPECT_TRUE(service->isInit);
		fSettings->Services.AddItem(service);
		return service;
	}

	void WriteConverter(const std::string& name, const std::string& source)
	{
		WriteFile(fServices + "/" + name, source);
	}

	std::string Download(const std::string& name) const
	{
		return fServices + "/" + name + "-down.html";
	}

	// The script's first lines: outputs made with O_EXCL, the converters'
	// memory limit.
	static std::string ScriptStart() { return "#!/bin/sh\nset -C\nulimit -v 1048576\n"; }

	// The lines the script holds for the index-th converter: its marks
	// around it (their token as Script() shows it), its share of time, its
	// output written beside the service's last.
	std::string Line(const std::string& name, size_t index,
		const std::string& script = "titles.pl") const
	{
		std::string number = std::to_string(index);
		return "printf 'newsvane-TOKEN begin " + number + "\\n' >&2\n"
			   + "timeout --foreground -k 2 30 perl '" + fServices + "/" + script + "' < '"
			   + fServices + "/" + name + "-down.html' > '" + fServices + "/" + name
			   + "-headlines.txt.new'\n" + "printf 'newsvane-TOKEN end " + number
			   + " %d\\n' $? >&2\n";
	}

	// "Convert.sh" with the token of its marks, made up for each cycle, as
	// TOKEN.
	std::string Script() const
	{
		std::string script = ReadFile(fServices + "/Convert.sh");
		const std::string mark = "newsvane-";
		for (size_t at = script.find(mark); at != std::string::npos;
			 at = script.find(mark, at + mark.size())) {
			size_t end = script.find(' ', at);
			if (end != std::string::npos && end - at == mark.size() + 16)
				script.replace(at + mark.size(), 16, "TOKEN");
		}
		return script;
	}

	std::string EndLine() const { return "echo end >'" + fServices + "/foo.out'\n"; }

	static std::string Headline(const std::string& title)
	{
		return "Feed~2026-12-20~" + title + "~http://example.invalid/" + title + "\r\n";
	}

	TempDir fRoot;
	std::string fAppPath;
	std::string fServices;
	NewsvaneSettings* fSettings = nullptr;
	int fInfoFiles = 0;
};

// Children of this process that have ended but were never waited for.
inline int ZombieChildren()
{
	int zombies = 0;
	DIR* processes = opendir("/proc");
	if (processes == nullptr)
		return 0;
	while (struct dirent* entry = readdir(processes)) {
		if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
			continue;
		// A process may end while it is looked at: its file then fails to
		// read, which a file stream would throw for.
		FILE* stat = fopen((std::string("/proc/") + entry->d_name + "/stat").c_str(), "r");
		if (stat == nullptr)
			continue;
		char buffer[1024];
		size_t count = fread(buffer, 1, sizeof(buffer) - 1, stat);
		fclose(stat);
		std::string text(buffer, count);
		size_t paren = text.rfind(')');
		if (paren == std::string::npos)
			continue;
		char state = 0;
		int parent = 0;
		if (sscanf(text.c_str() + paren + 1, " %c %d", &state, &parent) == 2 && parent == getpid()
			&& state == 'Z')
			zombies++;
	}
	closedir(processes);
	return zombies;
}

// The gaps between the frames the ticker shows while a fetch cycle runs: the
// animation thread must never wait for the downloads, the converters or the
// reload that follows. A real fetcher downloads three pages from a local HTTP
// server and runs a real perl converter over each; the reload is the
// application's own. Reports the largest gap (max_gap_ms) and the cycle's
// length; the ticker runs on the headless display.
//
//     build/bench/FrameGapBench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "HeadlessDisplay.h"
#include "Looper.h"
#include "Message.h"
#include "OS.h"
#include "Path.h"

#include "common/AppMessages.h"
#include "fetch/HtmlFetcher.h"
#include "headlines/HeadlineFile.h"
#include "settings/NewsvaneSettings.h"
#include "ticker/NWindow.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "headlines/TickerItem.h"
#include "headlines/TickerShare.h"

namespace {

// Does what the application does on 'NVch' and tells the benchmark.
class Reloader : public BLooper {
public:
	Reloader(NewsvaneSettings* settings, std::shared_ptr<TickerShare> share)
		: BLooper("reloader"), fSettings(settings), fShare(std::move(share))
	{
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kMsgHeadlinesChanged)
			return BLooper::MessageReceived(message);
		HeadlineList headlines;
		if (ReadHeadlineFile(fSettings, &headlines))
			fShare->SetHeadlines(std::move(headlines));
		std::lock_guard<std::mutex> lock(fLock);
		fReloads++;
		fChanged.notify_all();
	}

	void WaitForReload(int count)
	{
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait(lock, [&] { return fReloads >= count; });
	}

private:
	NewsvaneSettings* fSettings;
	std::shared_ptr<TickerShare> fShare;
	std::mutex fLock;
	std::condition_variable fChanged;
	int fReloads = 0;
};

std::string Page(int service)
{
	std::string page = "<html><body>\n";
	for (int i = 0; i < 2000; i++) {
		page += "<a href=\"https://news.example/" + std::to_string(service) + "/"
				+ std::to_string(i) + "\">Headline " + std::to_string(i)
				+ " of the day with some words</a>\n";
	}
	return page + "</body></html>\n";
}

// The longest time without a new frame while the fetcher runs cycle number
// cycle and the reloader takes in its headlines.
bigtime_t LargestGapDuringACycle(NWindow* window, HtmlFetcher* fetcher, Reloader* reloader,
	int cycle)
{
	std::atomic<bool> watching(true);
	bigtime_t maxGap = 0;
	std::thread watcher([&] {
		int64 count = BHeadlessDisplay::PresentCount(window);
		bigtime_t last = system_time();
		while (watching) {
			snooze(1000);
			int64 now = BHeadlessDisplay::PresentCount(window);
			bigtime_t time = system_time();
			if (now != count) {
				maxGap = std::max(maxGap, time - last);
				count = now;
				last = time;
			}
		}
		maxGap = std::max(maxGap, system_time() - last);
	});
	// Let the watcher see a first frame, then run one cycle and its reload.
	snooze(200000);
	fetcher->PostMessage(kMsgFetchPages);
	reloader->WaitForReload(cycle);
	snooze(200000);
	watching = false;
	watcher.join();
	return maxGap;
}

void FetchCycleFrameGaps(benchmark::State& state)
{
	BHeadlessDisplay::Select();
	TestHttpServer server;
	TempDir appDir;
	for (int i = 0; i < 3; i++) {
		std::string path = "/page" + std::to_string(i);
		server.Serve(path, TestReply::Page(Page(i)));
		WriteFile(appDir.File("Services/Local" + std::to_string(i) + ".service"),
			"Local" + std::to_string(i) + "\n" + server.Url(path) + "\nlinks.pl\n");
	}
	WriteFile(appDir.File("Services/links.pl"),
		"while (<STDIN>) {\n"
		"  while (/<a href=\"([^\"]+)\">([^<]+)<\\/a>/g) {\n"
		"    print \"Local~2001-03-11~$2~$1\\r\\n\";\n"
		"  }\n"
		"}\n");

	std::streambuf* out = std::cout.rdbuf(nullptr);
	NewsvaneSettings settings(BPath(appDir.Path().c_str()), "2001-03-10");
	NWindow* window = new NWindow(BRect(10, 10, 399, 159), "Newsvane", &settings, 0);
	window->Show();
	auto reloader = new Reloader(&settings, window->Share());
	reloader->Run();
	auto fetcher = new HtmlFetcher(&settings, reloader);
	fetcher->Run();

	HeadlineList headlines;
	for (int i = 0; i < 100; i++) {
		headlines.emplace_back(new TickerItem("Waiting headline " + std::to_string(i), "2001-03-11",
			"http://x/", "S", false, ""));
	}
	window->Share()->SetHeadlines(std::move(headlines));
	window->PostMessage(kMsgStartAnimation);

	int cycles = 0;
	double worstGap = 0;
	for (auto _ : state) {
		bigtime_t gap = LargestGapDuringACycle(window, fetcher, reloader, ++cycles);
		worstGap = std::max(worstGap, gap / 1000.0);
	}
	state.counters["max_gap_ms"] = worstGap;
	state.counters["headlines"] = window->Share()->CountHeadlines();

	if (fetcher->Lock())
		fetcher->Quit();
	BHeadlessDisplay::CloseRequest(window);
	snooze(500000);
	if (reloader->Lock())
		reloader->Quit();
	std::cout.rdbuf(out);
}

}  // namespace

BENCHMARK(FetchCycleFrameGaps)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

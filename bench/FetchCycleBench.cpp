// A fetch cycle of ten services with 200 KB pages from a local server, against
// curl fetching the same ten URLs one after the other, in one run, over http
// and over https (a test authority made for the run, which both trust). The
// figures that matter are the ratios printed at the end: the fetcher's
// downloads should take about the network time, as curl's do. Then one such
// page sent in 1,448-byte pieces 1 ms apart, as a busy server sends it: the
// fetcher should store it whole in about the time the server takes, as curl
// does.
//
// Run: build-dir/bench/FetchCycleBench

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <iostream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fetch/HtmlFetcher.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TestHttpServer.h"
#include "Silence.h"

// Times direct calls to HtmlFetcher and spawned curl processes on the same local URLs, then
// compares the two. Authority() comes first, since the https server, curl and the fetcher all
// depend on its certificate file. The servers and fetchers live in function statics built on first
// use, outside the timed loops, and are kept when the library calls a benchmark function again.
// RatioReporter collects the time per iteration of each run under its name and argument, and main
// divides pairs of them once all runs are over.
extern char** environ;

namespace {

const int kServices = 10;
const size_t kPageSize = 200 * 1024;

std::string FeedPage(int service)
{
	std::string page = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Feed "
					   + std::to_string(service) + "</title>\n";
	// Stops within one item of 204,600 bytes. An item takes a little over 200 bytes, so with the
	// closing tags the page ends close to kPageSize, which the throughput figures use as its
	// length.
	for (int item = 0; page.size() < kPageSize - 200; item++) {
		page += "<item><title>Headline " + std::to_string(item)
				+ " of a busy day</title>"
				  "<link>http://news.example/"
				+ std::to_string(service) + "/" + std::to_string(item)
				+ "</link><description>Some words about what happened, long enough to look like a"
				  " real description of a real story.</description></item>\n";
	}
	return page + "</channel></rss>\n";
}

// Made first, so that its file can be trusted before any client starts.
TempDir& TrustDirectory()
{
	static TempDir directory;
	return directory;
}

TestCertificateAuthority& Authority()
{
	// The argument builds the directory before the authority is complete, so at exit the authority
	// is destroyed first and its directory after it.
	static TestCertificateAuthority authority(TrustDirectory().Path());
	return authority;
}

struct Setup {
	explicit Setup(bool secure)
		: server(secure ? Authority().ServerContext({"127.0.0.1", "localhost"}) : nullptr)
	{
		for (int i = 0; i < kServices; i++)
			server.Serve("/feed" + std::to_string(i) + ".xml", TestReply::Page(FeedPage(i)));
		appPath = root.File("app");
		mkdir(appPath.c_str(), 0755);
		mkdir((appPath + "/Services").c_str(), 0755);
		// The script reads its input to the end and prints nothing, so the whole-cycle benchmark
		// carries no parsing cost.
		WriteFile(appPath + "/Services/skip.pl", "while (<STDIN>) {}\n");
		Silence quiet;
		settings = new NewsvaneSettings(BPath(appPath.c_str()), "2026-12-22");
		for (int i = 0; i < kServices; i++) {
			std::string info = root.File("info" + std::to_string(i));
			std::string url = server.Url("/feed" + std::to_string(i) + ".xml");
			urls.push_back(url);
			// Three lines: the service's name, its URL and its converter script.
			WriteFile(info, "Service " + std::to_string(i) + "\n" + url + "\nskip.pl\n");
			settings->Services.AddItem(new NewsService(BPath(info.c_str()), true));
		}
		fetcher = new HtmlFetcher(settings);
	}
	~Setup()
	{
		// Quit() needs the looper locked and frees it, hence no delete. The settings go last
		// because the fetcher was given a pointer to them.
		fetcher->Lock();
		fetcher->Quit();
		delete settings;
	}

	TempDir root;
	TestHttpServer server;
	std::string appPath;
	NewsvaneSettings* settings;
	HtmlFetcher* fetcher;
	std::vector<std::string> urls;
};

Setup& Shared(bool secure)
{
	// The first call builds both setups, whichever one is asked for.
	static Setup plain(false);
	static Setup encrypted(true);
	return secure ? encrypted : plain;
}

bool RunCurl(const std::vector<std::string>& urls)
{
	// curl honours -q only as the first argument; it keeps a user's curlrc out of the run.
	// --noproxy with * does the same for proxies set in the environment.
	std::vector<std::string> words = {"curl", "-q", "-s", "--noproxy", "*", "--cacert",
		Authority().CertificateFile()};
	// Each URL needs its own -o, as curl applies one to a single URL.
	for (const std::string& url : urls) {
		words.push_back("-o");
		words.push_back("/dev/null");
		words.push_back(url);
	}
	// These pointers lead into the strings of words, so words must not change from here until the
	// spawn. The array has to end with a null pointer.
	std::vector<char*> arguments;
	for (std::string& word : words)
		arguments.push_back(word.data());
	arguments.push_back(nullptr);
	pid_t child;
	if (posix_spawnp(&child, "curl", nullptr, nullptr, arguments.data(), environ) != 0)
		return false;
	int status;
	waitpid(child, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_FetcherDownloads(benchmark::State& state)
{
	Setup& setup = Shared(state.range(0) != 0);
	Silence quiet;
	for (auto _ : state) {
		if (!setup.fetcher->FetchPages())
			state.SkipWithError("fetch cycle failed");
	}
	state.SetBytesProcessed(state.iterations() * kServices * kPageSize);
}

void BM_FetcherWholeCycle(benchmark::State& state)
{
	Setup& setup = Shared(state.range(0) != 0);
	Silence quiet;
	for (auto _ : state) {
		if (!setup.fetcher->FetchPages() || !setup.fetcher->ExecScripts())
			state.SkipWithError("fetch cycle failed");
	}
}

// Pays for ten process starts per iteration and, over https, ten handshakes. BM_CurlOneProcess
// starts curl once, which lets it reuse a connection if the server keeps it open.
void BM_CurlOneProcessPerUrl(benchmark::State& state)
{
	Setup& setup = Shared(state.range(0) != 0);
	for (auto _ : state) {
		for (const std::string& url : setup.urls) {
			if (!RunCurl({url}))
				state.SkipWithError("curl failed");
		}
	}
	state.SetBytesProcessed(state.iterations() * kServices * kPageSize);
}

void BM_CurlOneProcess(benchmark::State& state)
{
	Setup& setup = Shared(state.range(0) != 0);
	for (auto _ : state) {
		if (!RunCurl(setup.urls))
			state.SkipWithError("curl failed");
	}
	state.SetBytesProcessed(state.iterations() * kServices * kPageSize);
}

// One page that arrives in many small pieces.
struct Trickle {
	Trickle() : page(TestReply::Page(FeedPage(0)).bytes)
	{
		// About 204,800 bytes in pieces of 1,448 make 142 pieces, so the pauses alone put a floor
		// of roughly 0.14 s under each download.
		server.Serve("/feed.xml", TestReply::Pieces(page, 1448, 1));
		url = server.Url("/feed.xml");
		appPath = root.File("app");
		mkdir(appPath.c_str(), 0755);
		Silence quiet;
		settings = new NewsvaneSettings(BPath(appPath.c_str()), "2026-12-22");
		fetcher = new HtmlFetcher(settings);
	}
	~Trickle()
	{
		fetcher->Lock();
		fetcher->Quit();
		delete settings;
	}

	TempDir root;
	TestHttpServer server;
	std::string page;
	std::string url;
	std::string appPath;
	NewsvaneSettings* settings;
	HtmlFetcher* fetcher;
};

void BM_FetcherSmallPieces(benchmark::State& state)
{
	static Trickle trickle;
	std::string file = trickle.root.File("feed-down.html");
	Silence quiet;
	// Reading the file back and comparing it are part of the timed iteration.
	for (auto _ : state) {
		if (!trickle.fetcher->SaveURL(trickle.url, BPath(file.c_str()))
			|| ReadFile(file) != trickle.page)
			state.SkipWithError("page not stored whole");
	}
	state.SetBytesProcessed(state.iterations() * trickle.page.size());
}

void BM_CurlSmallPieces(benchmark::State& state)
{
	static Trickle trickle;
	for (auto _ : state) {
		if (!RunCurl({trickle.url}))
			state.SkipWithError("curl failed");
	}
	state.SetBytesProcessed(state.iterations() * trickle.page.size());
}

// The argument: 0 plain http, 1 https.
BENCHMARK(BM_FetcherDownloads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time, because curl works in another process and much of the rest is waiting, neither of
// which this thread's CPU time would show.
BENCHMARK(BM_CurlOneProcessPerUrl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlOneProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetcherWholeCycle)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetcherSmallPieces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlSmallPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		for (const Run& run : runs) {
			// Aggregates and failed runs are left out; a repeated run overwrites the earlier one.
			// The key is the name, a slash and the arguments, as in "BM_CurlOneProcess/1".
			if (run.run_type == Run::RT_Iteration && !run.error_occurred)
				fSeconds[run.run_name.function_name + "/" + run.run_name.args] =
					run.GetAdjustedRealTime();
		}
		ConsoleReporter::ReportRuns(runs);
	}

	// Prints nothing if either benchmark was filtered out or failed. The times are in each run's
	// own unit, so both must be registered with the same one: 150 ms against 100 ms prints 1.50.
	void PrintRatio(const char* what, const std::string& mine, const std::string& theirs)
	{
		if (fSeconds.count(mine) && fSeconds.count(theirs) && fSeconds[theirs] > 0) {
			printf("%s: %.2f\n", what, fSeconds[mine] / fSeconds[theirs]);
		}
	}

private:
	std::map<std::string, double> fSeconds;
};

}  // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	// The fetcher trusts what OpenSSL's default paths name.
	setenv("SSL_CERT_FILE", Authority().CertificateFile().c_str(), 1);
	// Both variables must be set before the benchmarks build the first fetcher.
	setenv("SSL_CERT_DIR", TrustDirectory().Path().c_str(), 1);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// The digit is the benchmark's argument and completes the key.
	for (const char* scheme : {"0", "1"}) {
		std::string name = scheme[0] == '0' ? "http" : "https";
		reporter.PrintRatio(("fetcher / curl over " + name + ", one process per URL").c_str(),
			(std::string("BM_FetcherDownloads/") + scheme).c_str(),
			(std::string("BM_CurlOneProcessPerUrl/") + scheme).c_str());
		reporter.PrintRatio(("fetcher / curl over " + name + ", all URLs in one process").c_str(),
			(std::string("BM_FetcherDownloads/") + scheme).c_str(),
			(std::string("BM_CurlOneProcess/") + scheme).c_str());
	}
	// These two take no argument, so their keys end in the bare slash.
	reporter.PrintRatio("fetcher / curl, one page in 1448-byte pieces", "BM_FetcherSmallPieces/",
		"BM_CurlSmallPieces/");
	benchmark::Shutdown();
	return 0;
}

#include "fetch/HtmlFetcher.h"

#include <chrono>
#include <ctime>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fetch/FetchStatus.h"
#include "FetcherFixture.h"
#include "TestCertificates.h"
#include "TestHttpServer.h"

using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Keeps the title on one line because kTitleConverter matches line by line. Page("A1") thus
// becomes exactly Headline("A1") after conversion.
std::string Page(const std::string& title)
{
	return "<rss><channel><item><title>" + title + "</title></item></channel></rss>\n";
}

// 2,000 headlines, whatever its page, as a large feed gives.
const char kManyConverter[] =
	"print \"Many~2026-12-20~M$_~http://example.invalid/m$_\\r\\n\" for 1 .. 2000;\n";

std::string ManyHeadlines()
{
	std::string lines;
	for (int i = 1; i <= 2000; i++) {
		std::string n = std::to_string(i);
		lines += "Many~2026-12-20~M" + n + "~http://example.invalid/m" + n + "\r\n";
	}
	return lines;
}

std::string UserName(uid_t uid)
{
	struct passwd* entry = getpwuid(uid);
	return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

}  // namespace

class HtmlFetcherCycle : public FetcherFixture {
protected:
	// The recorder runs before the fetcher gets it as its target. The receive time-out is set
	// before Run(), so the first download already uses it.
	void SetUp() override
	{
		FetcherFixture::SetUp();
		WriteConverter("titles.pl", kTitleConverter);
		fRecorder = new HeadlineRecorder;
		fRecorder->Run();
		fFetcher = new CycleFetcher(fSettings, fRecorder);
		fFetcher->SetReceiveTimeout(2);
		fFetcher->Run();
	}

	void TearDown() override
	{
		// The pointer is null when a test has already ended the fetcher itself. Quit() needs the
		// looper locked. The fetcher goes first because it still posts to the recorder, and the
		// base class deletes the settings only once nobody uses them.
		if (fFetcher != nullptr && fFetcher->Lock())
			fFetcher->Quit();
		fRecorder->Lock();
		fRecorder->Quit();
		FetcherFixture::TearDown();
		// Checked last, when the fetcher's thread is done: a shell it started but never waited for
		// would still be listed as a zombie.
		EXPECT_EQ(ZombieChildren(), 0);
	}

	// Posts count fetch requests and waits until the fetcher has dealt with
	// them, output captured.
	void RunCycles(int count = 1)
	{
		// Capturing starts before the first post, since the fetcher's thread may print at once.
		CaptureStdout();
		CaptureStderr();
		for (int i = 0; i < count; i++)
			fFetcher->PostMessage(kMsgFetchPages);
		fRequests += count;
		// A request counts only after the fetcher's own handler has returned, so files are
		// complete and a notification is already posted when this wait ends.
		EXPECT_TRUE(fFetcher->WaitForRequests(fRequests));
		fOut = GetCapturedStdout();
		fErr = GetCapturedStderr();
	}

	std::string Headlines() { return ReadFile(fServices + "/headlines.txt"); }

	void ClearServices()
	{
		for (int32 i = 0; i < fSettings->Services.CountItems(); i++)
			delete fSettings->ServiceAt(i);
		fSettings->Services.MakeEmpty();
	}

	ServiceFetchStatus Status(const std::string& name)
	{
		FetchStatus status;
		std::string error;
		EXPECT_TRUE(status.Read(fServices, &error)) << error;
		const ServiceFetchStatus* found = status.Find(name);
		return found != nullptr ? *found : ServiceFetchStatus();
	}

	HeadlineRecorder* fRecorder = nullptr;
	CycleFetcher* fFetcher = nullptr;
	// Requests posted over the whole test, not per call, because the fetcher's count never goes
	// back: a second RunCycles() waits for 2. A test that posts by itself and calls RunCycles()
	// later has to add its posts here.
	int fRequests = 0;
	// Replaced by each RunCycles(), so after two cycles only the second one's output is left.
	std::string fOut;
	std::string fErr;
};

TEST_F(HtmlFetcherCycle, EveryServiceIsConverted)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	server.Serve("/b", TestReply::Page(Page("B1")));
	AddService("A", server.Url("/a"));
	AddService("B", server.Url("/b"));
	// What an earlier, longer cycle left behind.
	WriteFile(fServices + "/Convert.sh", std::string(4000, '#'));
	RunCycles();
	EXPECT_EQ(Script(), ScriptStart() + Line("A", 0) + Line("B", 1) + EndLine());
	EXPECT_EQ(Headlines(), Headline("A1") + Headline("B1"));
	EXPECT_EQ(fRecorder->Changes(), 1);
	EXPECT_THAT(fOut, HasSubstr("HtmlFetcher::FetchPages\n"));
	EXPECT_THAT(fOut, HasSubstr("Fetch pages success\n"));
	EXPECT_THAT(fOut,
		HasSubstr("executing perl scripts ... launching ... fetch: trying to "
				  "acquire semaphore .. ok \nlaunching ... ok\nwaiting for perl to end ... ok\n"
				  "releasing sem ..  ok \nFetchpages end\n"));
	EXPECT_THAT(fErr, Not(HasSubstr("HtmlFetcher::")));
	EXPECT_FALSE(fSettings->updating);
	EXPECT_EQ(fSettings->updateService.String(), "B");
	EXPECT_TRUE(FileExists(fServices + "/foo.out"));
}

TEST_F(HtmlFetcherCycle, ServiceThatFailsDoesNotEndTheCycle)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	server.Serve("/b", TestReply::Page(Page("B-old")));
	server.Serve("/c", TestReply::Page(Page("C1")));
	AddService("A", server.Url("/a"));
	AddService("B", server.Url("/b"));
	AddService("C", server.Url("/c"));
	RunCycles();
	ASSERT_EQ(Headlines(), Headline("A1") + Headline("B-old") + Headline("C1"));

	// B is down now: its last page still gives its headlines.
	server.Serve("/b", TestReply::Page("<html>down</html>", 503));
	RunCycles();
	EXPECT_EQ(Script(), ScriptStart() + Line("A", 0) + Line("B", 1) + Line("C", 2) + EndLine());
	EXPECT_EQ(Headlines(), Headline("A1") + Headline("B-old") + Headline("C1"));
	EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::FetchPages: could not save url\n"));
	EXPECT_EQ(fRecorder->Changes(), 2);
}

TEST_F(HtmlFetcherCycle, ServiceWithoutAnyPageIsLeftOut)
{
	// The first service fails: the first line written still empties the
	// headline file.
	TestHttpServer server;
	server.Serve("/b", TestReply::Page(Page("B1")));
	server.Serve("/c", TestReply::Page(Page("C1")));
	AddService("A", "http://127.0.0.1:1/a");
	AddService("B", server.Url("/b"));
	AddService("C", server.Url("/c"));
	WriteFile(fServices + "/headlines.txt", Headline("stale"));
	RunCycles();
	EXPECT_EQ(Script(), ScriptStart() + Line("B", 0) + Line("C", 1) + EndLine());
	EXPECT_EQ(Headlines(), Headline("B1") + Headline("C1"));
	EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::SaveURL: could not read URL http://127.0.0.1:1/a\n"
								"HtmlFetcher::FetchPages: could not save url\n"));
	EXPECT_EQ(fRecorder->Changes(), 1);
	EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(HtmlFetcherCycle, FailingConverterDoesNotStopTheOthers)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	server.Serve("/b", TestReply::Page(Page("B1")));
	WriteConverter("fails.pl", kFailingConverter);
	AddService("Broken", server.Url("/a"), "fails.pl");
	AddService("Missing", server.Url("/a"), "absent.pl");
	AddService("B", server.Url("/b"));
	RunCycles();
	// What a failed converter wrote is not taken: "half a line" would have
	// run into the next service's first headline.
	EXPECT_EQ(Headlines(), Headline("B1"));
	EXPECT_EQ(fRecorder->Changes(), 1);
}

TEST_F(HtmlFetcherCycle, EmptyServiceList)
{
	WriteFile(fServices + "/headlines.txt", Headline("kept"));
	RunCycles();
	EXPECT_EQ(Script(), ScriptStart() + EndLine());
	EXPECT_EQ(Headlines(), Headline("kept"));
	EXPECT_TRUE(FileExists(fServices + "/foo.out"));
	EXPECT_EQ(fRecorder->Changes(), 1);
}

TEST_F(HtmlFetcherCycle, LeftoverEndMarkerIsRemoved)
{
	// A leftover marker must not end the wait before the converters ran.
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	AddService("A", server.Url("/a"));
	WriteFile(fServices + "/foo.out", "end\n");
	RunCycles();
	EXPECT_THAT(fOut, HasSubstr("deleted foo.out\n"));
	EXPECT_EQ(Headlines(), Headline("A1"));
	EXPECT_EQ(fRecorder->Changes(), 1);
}

TEST_F(HtmlFetcherCycle, RequestsDuringACycleAreMergedIntoIt)
{
	// The minute pulse goes on posting while a cycle stalls: what comes in
	// meanwhile must not run one cycle after the other once it ends.
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	std::string gate = fServices + "/gate";
	// The converter looks for the gate file every 10 ms before it reads its input, which lets the
	// test hold the cycle in its conversion for as long as it needs.
	WriteConverter("gated.pl",
		"select(undef, undef, undef, 0.01) until -e '" + gate + "';\n" + kTitleConverter);
	AddService("A", server.Url("/a"), "gated.pl");
	CaptureStdout();
	CaptureStderr();
	// Requests that wait in the queue behind the first ...
	ASSERT_TRUE(fFetcher->Lock());
	// The looper needs its lock to handle a message, so no cycle can start until all three
	// requests are in the queue.
	for (int i = 0; i < 3; i++)
		fFetcher->PostMessage(kMsgFetchPages);
	fFetcher->Unlock();
	// ... and requests that come while its converters run.
	while (acquire_sem_etc(fSettings->headlineSem, 1, B_RELATIVE_TIMEOUT, 0) == B_OK) {
		// Getting the semaphore means that no converters run yet. It is given back at once, as the
		// fetcher needs it to start them, and tried again after 10 ms.
		release_sem(fSettings->headlineSem);
		snooze(10000);
	}
	for (int i = 0; i < 2; i++)
		fFetcher->PostMessage(kMsgFetchPages);
	// The gate opens only after the last two posts, so they surely arrive during the cycle.
	WriteFile(gate, "");
	fRequests += 5;
	EXPECT_TRUE(fFetcher->WaitForRequests(fRequests));
	fOut = GetCapturedStdout();
	fErr = GetCapturedStderr();
	// Five requests, 3 queued and 2 late, led to a single download.
	EXPECT_EQ(server.RequestCount(), 1u);
	EXPECT_EQ(fRecorder->Changes(), 1);
	EXPECT_EQ(Headlines(), Headline("A1"));

	// A request after the cycle has ended runs a cycle of its own.
	RunCycles();
	EXPECT_EQ(server.RequestCount(), 2u);
	EXPECT_EQ(fRecorder->Changes(), 2);
}

TEST_F(HtmlFetcherCycle, ServiceNamesAndPathsAreNoShellSyntax)
{
	// The application directory already has a space in its name.
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	server.Serve("/b", TestReply::Page(Page("B1")));
	// Taken as shell syntax, the quote would end the word, the backquotes would run a command and
	// the last part would create a file x, which is looked for below.
	std::string name = "World's News; echo $HOME `id` > x";
	WriteConverter("it's.pl", kTitleConverter);
	AddService(name, server.Url("/a"), "it's.pl");
	// No info file line holds a line break, but a name may come from
	// elsewhere: it must stay one word of the script as well.
	// The shell runs in this process's directory.
	std::string marker = "injected-" + std::to_string(getpid());
	// Two ways to run a command, a line of its own and a substitution. Either would create the
	// marker file; its process id keeps parallel runs apart.
	std::string twoLines = "Two\ntouch " + marker + "\n$(touch " + marker + ")";
	// Set after loading, since the info file is split into lines and would cut this name at its
	// first break.
	AddService("placeholder", server.Url("/b"))->ServiceName = twoLines;
	RunCycles();
	// The quoting exists only in the script: the file on disk carries the name unchanged.
	EXPECT_TRUE(FileExists(Download(name)));
	EXPECT_TRUE(FileExists(Download(twoLines)));
	EXPECT_EQ(Headlines(), Headline("A1") + Headline("B1"));
	EXPECT_FALSE(FileExists(fServices + "/x"));
	EXPECT_FALSE(FileExists(fAppPath + "/x"));
	EXPECT_FALSE(FileExists(marker));
	// Removes the marker if the check above failed, so that a later run does not find it.
	unlink(marker.c_str());
	EXPECT_EQ(fRecorder->Changes(), 1);
}

TEST_F(HtmlFetcherCycle, QuitDuringADownload)
{
	TestHttpServer server;
	server.Serve("/silent", TestReply::Silent());
	server.Serve("/b", TestReply::Page(Page("B1")));
	AddService("Slow", server.Url("/silent"));
	AddService("B", server.Url("/b"));
	WriteFile(fServices + "/headlines.txt", Headline("kept"));
	// A time-out no test waits out: the quit has to end the wait itself.
	fFetcher->SetReceiveTimeout(30);
	// Taken now, because the fetcher object is gone once its thread has ended.
	thread_id thread = fFetcher->Thread();
	CaptureStdout();
	CaptureStderr();
	fFetcher->PostMessage(kMsgFetchPages);
	ASSERT_TRUE(server.WaitForRequests(1, 30000));
	// The download is under way and shown as such.
	EXPECT_TRUE(fSettings->updating);
	EXPECT_EQ(fSettings->updateService.String(), "Slow");
	// Downloads do not hold the headline lock.
	EXPECT_EQ(acquire_sem_etc(fSettings->headlineSem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
	release_sem(fSettings->headlineSem);
	// What the application does at quit.
	auto quit = std::chrono::steady_clock::now();
	// The quit message has to wait in the queue behind the running cycle, so only this flag can
	// reach the download. It is set first for that reason.
	fFetcher->mustQuit = true;
	fFetcher->PostMessage(B_QUIT_REQUESTED);
	status_t result;
	wait_for_thread(thread, &result);
	// Well below the time-out of 30 set above, so a fetcher that merely waited it out would fail
	// here.
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count(), 10.0);
	// Keeps TearDown() from touching the freed looper.
	fFetcher = nullptr;
	fOut = GetCapturedStdout();
	fErr = GetCapturedStderr();
	EXPECT_THAT(fOut, HasSubstr("Error: (MIME++) operation stopped\n"
								"HtmlFetcher::GetHTML: must quit\n"));
	EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::SaveURL: could not read URL " + server.Url("/silent")
								+ "\nHtmlFetcher::FetchPages: could not save url\n"));
	EXPECT_THAT(fOut, HasSubstr("Fetchpages end\nHtmlFetcher::QuitRequested\n"));
	EXPECT_THAT(fOut, Not(HasSubstr("executing perl scripts")));
	// B was never asked for: the flag ends the whole cycle, not just the current download.
	EXPECT_EQ(server.RequestCount(), 1u);
	EXPECT_EQ(Headlines(), Headline("kept"));
	EXPECT_FALSE(fSettings->updating);
	EXPECT_EQ(fRecorder->Changes(), 0);
}

TEST_F(HtmlFetcherCycle, NoConversionStartsOnceToldToQuit)
{
	WriteFile(fServices + "/headlines.txt", Headline("kept"));
	// The service list is empty, which normally still runs the script and sends one notification.
	// That neither happens here is the work of the flag alone. The request is still counted as
	// handled, so RunCycles() returns.
	fFetcher->mustQuit = true;
	RunCycles();
	EXPECT_THAT(fOut, Not(HasSubstr("executing perl scripts")));
	EXPECT_THAT(fOut, HasSubstr("Fetchpages end\n"));
	EXPECT_FALSE(fSettings->updating);
	EXPECT_EQ(Headlines(), Headline("kept"));
	EXPECT_EQ(fRecorder->Changes(), 0);
}

TEST_F(HtmlFetcherCycle, ConvertersThatNeverEndAreStopped)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	WriteConverter("sleeps.pl", kSleepingConverter);
	AddService("A", server.Url("/a"));
	AddService("Sleepy", server.Url("/a"), "sleeps.pl");
	AddService("C", server.Url("/a"));
	WriteFile(fServices + "/headlines.txt", Headline("kept"));
	// In microseconds: 1000000 is the 1 second of the message below. A can finish in that time,
	// Sleepy sleeps for 60 seconds and C does not get its turn.
	fFetcher->SetConverterTimeout(1000000);
	RunCycles();
	EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::ExecScripts: converters did not end within 1 "
								"seconds\n"));
	// The missing "ok" after the wait marks the failure, while the semaphore is released all the
	// same.
	EXPECT_THAT(fOut, HasSubstr("waiting for perl to end ...releasing sem ..  ok \n"));
	EXPECT_EQ(fRecorder->Changes(), 0);
	// The lock is free again and nothing writes the headline file any more.
	EXPECT_EQ(acquire_sem_etc(fSettings->headlineSem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
	release_sem(fSettings->headlineSem);
	// The headlines of the last good run are all still there.
	EXPECT_EQ(Headlines(), Headline("kept"));
	// What A had already given went into this file, not into headlines.txt. It is removed with the
	// stopped run, so half a set of headlines is never installed.
	EXPECT_FALSE(FileExists(fServices + "/headlines.txt.new"));
	EXPECT_FALSE(FileExists(fServices + "/foo.out"));
}

TEST_F(HtmlFetcherCycle, ConvertersWhoseShellDiesKeepTheHeadlines)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	WriteConverter("kills.pl", kShellKiller);
	AddService("A", server.Url("/a"));
	AddService("Killer", server.Url("/a"), "kills.pl");
	WriteFile(fServices + "/headlines.txt", Headline("kept"));
	RunCycles();
	// The converter kills its parent, the shell, so neither the install line nor the end marker is
	// reached. The fetcher has to notice that the shell is gone, for the marker it waits for will
	// not come.
	EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::ExecScripts: converter script ended without "
								"foo.out\n"));
	EXPECT_EQ(Headlines(), Headline("kept"));
	EXPECT_FALSE(FileExists(fServices + "/headlines.txt.new"));
	EXPECT_EQ(fRecorder->Changes(), 0);
}

TEST_F(HtmlFetcherCycle, QuitWhileTheConvertersRun)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	WriteConverter("sleeps.pl", kSleepingConverter);
	AddService("Sleepy", server.Url("/a"), "sleeps.pl");
	WriteFile(fServices + "/headlines.txt", Headline("kept"));
	CaptureStdout();
	CaptureStderr();
	fFetcher->PostMessage(kMsgFetchPages);
	// The converter runs once the headline lock is taken.
	while (acquire_sem_etc(fSettings->headlineSem, 1, B_RELATIVE_TIMEOUT, 0) == B_OK) {
		release_sem(fSettings->headlineSem);
		snooze(10000);
	}
	// Only the flag is set, without a quit message: the cycle has to break off its wait by itself,
	// and the looper lives on until TearDown() ends it.
	fFetcher->mustQuit = true;
	EXPECT_TRUE(fFetcher->WaitForRequests(1));
	fOut = GetCapturedStdout();
	fErr = GetCapturedStderr();
	EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::ExecScripts: must quit\n"));
	EXPECT_EQ(acquire_sem_etc(fSettings->headlineSem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
	release_sem(fSettings->headlineSem);
	EXPECT_EQ(Headlines(), Headline("kept"));
	EXPECT_EQ(fRecorder->Changes(), 0);
}

TEST_F(HtmlFetcherCycle, MixOfPlainAndSecureServices)
{
	TestCertificateAuthority authority(fRoot.Path());
	// OpenSSL takes its default trust from these two variables, so the fetcher accepts the test
	// authority while they are set. They have to outlive the cycle.
	ScopedEnv trustFile("SSL_CERT_FILE", authority.CertificateFile().c_str());
	ScopedEnv trustDirectory("SSL_CERT_DIR", fRoot.Path().c_str());
	TestHttpServer secure(authority.ServerContext({"localhost"}));
	TestHttpServer plain;
	// By name, not by number, because the certificate is issued for localhost.
	std::string secureBase = "https://localhost:" + std::to_string(secure.Port());
	secure.Serve("/s", TestReply::Page(Page("S1")));
	secure.Serve("/moved", TestReply::Page(Page("M1")));
	plain.Serve("/p", TestReply::Page(Page("P1")));
	plain.Serve("/old", TestReply::Redirect(secureBase + "/moved"));
	AddService("Secure", secureBase + "/s");
	AddService("Plain", plain.Url("/p"));
	AddService("Moved", plain.Url("/old"));
	RunCycles();
	EXPECT_EQ(Headlines(), Headline("S1") + Headline("P1") + Headline("M1"));
	EXPECT_EQ(fRecorder->Changes(), 1);
	// One request for /s and one for /moved, the latter reached by a redirect from the plain
	// server: a redirect may change from http to https.
	EXPECT_EQ(secure.RequestCount(), 2u);
}

TEST_F(HtmlFetcherCycle, NotModifiedKeepsTheDownloadAndItsHeadlines)
{
	TestHttpServer server;
	const std::string validators =
		"ETag: \"v1\"\r\nLast-Modified: Tue, 01 Oct 2024 10:00:00 GMT\r\n";
	server.Serve("/a", TestReply::Page(Page("A1"), 200, validators));
	AddService("A", server.Url("/a"));
	RunCycles();
	std::string download = ReadFile(Download("A"));
	ASSERT_EQ(Headlines(), Headline("A1"));

	// The server has nothing newer: it answers the conditional request with
	// 304 and no page.
	server.Serve("/a",
		TestReply::Raw("HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n"));
	RunCycles();
	EXPECT_EQ(ReadFile(Download("A")), download);
	EXPECT_EQ(Headlines(), Headline("A1"));
	EXPECT_EQ(fRecorder->Changes(), 2);
	EXPECT_THAT(fOut, HasSubstr("http response code 304\nnot modified since the last download\n"
								"Fetch pages success\n"));
	EXPECT_THAT(fErr, Not(HasSubstr("HtmlFetcher::")));
	// The server keeps the requests of both cycles in order: the first had no earlier download to
	// refer to, the second repeats both validators.
	std::vector<std::string> requests = server.Requests();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_THAT(requests[0], Not(HasSubstr("If-")));
	EXPECT_THAT(requests[1], HasSubstr("\r\nIf-None-Match: \"v1\"\r\n"));
	EXPECT_THAT(requests[1], HasSubstr("\r\nIf-Modified-Since: Tue, 01 Oct 2024 10:00:00 GMT\r\n"));
	// Its own converter knows nothing of compression: it is not asked for.
	EXPECT_THAT(requests[1], Not(HasSubstr("Accept-Encoding")));

	FetchStatus status;
	std::string error;
	ASSERT_TRUE(status.Read(fServices, &error)) << error;
	ASSERT_NE(status.Find("A"), nullptr);
	EXPECT_EQ(status.Find("A")->httpStatus, 304);
	EXPECT_EQ(status.Find("A")->error, "");
	// No page came this time; the count is 1 because the kept download was converted again.
	EXPECT_EQ(status.Find("A")->headlines, 1);
}

TEST_F(HtmlFetcherCycle, StatusFileTellsWhatEachServiceGave)
{
	TestHttpServer server;
	// Two pages in one body put two titles on two lines, hence the 2 headlines expected below.
	TestReply good = TestReply::Page(Page("A1") + Page("A2"));
	server.Serve("/a", good);
	server.Serve("/gone", TestReply::Page("<html>gone</html>", 404));
	WriteConverter("fails.pl", kFailingConverter);
	AddService("A", server.Url("/a"));
	AddService("Gone", server.Url("/gone"));
	AddService("Refused", "http://127.0.0.1:1/r");
	AddService("Broken", server.Url("/a"), "fails.pl");
	// A service that has left the list leaves the status too.
	FetchStatus old;
	old.Add("Removed")->error = "old";
	std::string error;
	ASSERT_TRUE(old.Write(fServices, &error));
	// Taken before the cycle starts, so neither time written by it can be smaller.
	time_t before = time(nullptr);
	RunCycles();

	FetchStatus status;
	ASSERT_TRUE(status.Read(fServices, &error)) << error;
	ASSERT_EQ(status.services.size(), 4u);
	EXPECT_EQ(status.Find("Removed"), nullptr);
	const ServiceFetchStatus* a = status.Find("A");
	EXPECT_EQ(a->address, server.Url("/a"));
	EXPECT_GE(a->fetched, before);
	EXPECT_EQ(a->httpStatus, 200);
	// Counts the whole response as it is stored, not just the page in it.
	EXPECT_EQ(a->bytes, good.bytes.size());
	EXPECT_EQ(a->headlines, 2);
	EXPECT_EQ(a->error, "");
	const ServiceFetchStatus* gone = status.Find("Gone");
	EXPECT_EQ(gone->httpStatus, 404);
	// -1 says that no converter ran for this service, as there was no download to convert; 0 would
	// mean one ran and gave nothing.
	EXPECT_EQ(gone->headlines, -1);
	EXPECT_EQ(gone->error, "HtmlFetcher::SaveURL: http status 404 from " + server.Url("/gone"));
	const ServiceFetchStatus* refused = status.Find("Refused");
	// No HTTP answer came at all, so there is no status to report.
	EXPECT_EQ(refused->httpStatus, 0);
	EXPECT_EQ(refused->bytes, 0u);
	EXPECT_THAT(refused->error,
		HasSubstr("HtmlFetcher::GetHTML: no connection for http://127.0.0.1:1/r: "));
	const ServiceFetchStatus* broken = status.Find("Broken");
	EXPECT_EQ(broken->httpStatus, 200);
	// The script notes the exit status and the lines so far: 0 and 2 after A, then 3 and still 2
	// after this one, as its output has no line break. The difference is 0.
	EXPECT_EQ(broken->headlines, 0);
	EXPECT_EQ(broken->error, "its converter ended with status 3");
	EXPECT_GE(status.converted, before);
	EXPECT_EQ(status.converterError, "");
	EXPECT_FALSE(FileExists(fServices + "/" + FetchStatus::kTemporaryName));
}

TEST_F(HtmlFetcherCycle, StatusOfAConverterRunThatFails)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	WriteConverter("sleeps.pl", kSleepingConverter);
	AddService("Sleepy", server.Url("/a"), "sleeps.pl");
	fFetcher->SetConverterTimeout(500000);
	RunCycles();
	FetchStatus status;
	std::string error;
	ASSERT_TRUE(status.Read(fServices, &error)) << error;
	// Half a second, 500000 microseconds, is shown in whole seconds and so reads 0.
	EXPECT_EQ(status.converterError,
		"HtmlFetcher::ExecScripts: converters did not end within 0 seconds");
	// The failure belongs to the run as a whole: the service gets no count, but no error of its
	// own either.
	EXPECT_EQ(status.Find("Sleepy")->headlines, -1);
	EXPECT_EQ(status.Find("Sleepy")->error, "");
}

TEST_F(HtmlFetcherCycle, CompressedFeedsReachTheFeedConverter)
{
	// The shipped converter unpacks the raw response as it is stored: gzip
	// inside chunks, headers and all.
	WriteConverter("rss.pl", ReadFile(std::string(NEWSVANE_BINARY_DIR) + "/Services/rss.pl"));
	const std::string feed = "<rss><channel><title>Packed</title><item><title>Small</title>"
							 "<link>https://z.example/1</link><pubDate>Fri, 01 Mar 2024 10:00:00 "
							 "GMT</pubDate></item></channel></rss>";
	TestReply reply = TestReply::Gzipped(feed, "ETag: \"z\"\r\n", 40);
	TestHttpServer server;
	server.Serve("/z", reply);
	AddService("Z", server.Url("/z"), "rss.pl");
	RunCycles();
	EXPECT_EQ(ReadFile(Download("Z")), reply.bytes);
	EXPECT_EQ(Headlines(), "Packed~2024-03-01~Small~https://z.example/1\r\n");
	ASSERT_EQ(server.RequestCount(), 1u);
	EXPECT_THAT(server.Requests()[0], HasSubstr("\r\nAccept-Encoding: gzip\r\n"));
}

// A converter that dies (killed from outside, or perl's "Out of memory!") or
// does not end: the script still renamed what it had written over the
// headline file, and its service's 2,000 headlines became none. Its service
// keeps the lines of its last good run while the other services' new lines
// come in, and a run in which every converter failed leaves the headline file
// as it was. Each converter has a memory limit and a share of time of its
// own, and the status file says why it failed.
TEST_F(HtmlFetcherCycle, AConverterThatFailsKeepsItsServicesHeadlines)
{
	const char* const kKilled = "print \"Many~2026-12-20~half~x\\r\\n\"; kill 'KILL', $$;\n";
	struct Case {
		const char* what;
		const char* converter;  // what the converter of Many does in the second cycle
		bool alone;
		std::string error;
	} cases[] = {
		{"killed, the only service", kKilled, true, "its converter ended with status 137: Killed"},
		{"killed, beside another", kKilled, false, "its converter ended with status 137: Killed"},
		{"asks for more memory than its limit",
			"my $n = 2 * 1024 ** 3; my $x = 'x' x $n; print length $x;\n", false,
			"its converter ended with status 1: Out of memory!"},
		{"never ends", "1 while 1;\n", false,
			"its converter was stopped after its share of 1 seconds"},
		{"does not end when asked to", "$SIG{TERM} = 'IGNORE'; 1 while 1;\n", false,
			"its converter was stopped after its share of 1 seconds"},
	};
	const std::string kept = "; the 2000 headlines of its last good run are kept";
	fFetcher->SetConverterShare(1000000);
	TestHttpServer server;
	server.Serve("/many", TestReply::Page(Page("unread")));
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ClearServices();
		server.Serve("/small", TestReply::Page(Page("S1")));
		WriteConverter("many.pl", kManyConverter);
		AddService("Many", server.Url("/many"), "many.pl");
		if (!c.alone)
			AddService("Small", server.Url("/small"));
		RunCycles();
		std::string before = Headlines();
		ASSERT_EQ(before, ManyHeadlines() + (c.alone ? "" : Headline("S1")));

		WriteConverter("many.pl", c.converter);
		server.Serve("/small", TestReply::Page(Page("S2")));
		RunCycles();
		EXPECT_EQ(Headlines(), c.alone ? before : ManyHeadlines() + Headline("S2"));
		EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::ExecScripts: Many: " + c.error + kept + "\n"));
		ServiceFetchStatus many = Status("Many");
		EXPECT_EQ(many.error, c.error + kept);
		EXPECT_EQ(many.headlines, 2000);
		if (!c.alone) {
			EXPECT_EQ(Status("Small").error, "");
			EXPECT_EQ(Status("Small").headlines, 1);
		}
	}
	EXPECT_EQ(fRecorder->Changes(), 10);
}

// Converters that never end took the whole run's time, so that the
// converters after them never had their turn: each is stopped at the end of
// its own share, and that share is not taken from the others.
TEST_F(HtmlFetcherCycle, ConvertersStoppedAtTheirShareCostTheOthersNothing)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	WriteConverter("loops.pl", "1 while 1;\n");
	for (const char* name : {"Loop 1", "Loop 2", "Loop 3"})
		AddService(name, server.Url("/a"), "loops.pl");
	AddService("A", server.Url("/a"));
	WriteFile(fServices + "/headlines.txt", Headline("before"));
	fFetcher->SetConverterShare(1000000);
	fFetcher->SetConverterTimeout(2000000);
	RunCycles();
	EXPECT_EQ(Headlines(), Headline("A1"));
	EXPECT_EQ(fRecorder->Changes(), 1);
	for (const char* name : {"Loop 1", "Loop 2", "Loop 3"})
		EXPECT_EQ(Status(name).error, "its converter was stopped after its share of 1 seconds");
	EXPECT_EQ(Status("A").error, "");
}

// Links planted under the names of the files the cycle writes, pointing out
// of the services directory: the cycle wrote its script, the headlines and
// the status into the files they pointed to (or made those files), and after
// its renames its own files were such links. Every file it writes is made
// anew instead.
TEST_F(HtmlFetcherCycle, LinksPlantedInTheServicesDirectoryAreNeverWrittenThrough)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	AddService("A", server.Url("/a"));
	const std::string outside = fRoot.File("outside");
	struct Planted {
		const char* name;
		bool dangling;  // the file it points to does not exist
	} links[] = {
		{"Convert.sh", false},
		{"Convert.sh", true},
		{"headlines.txt.new", false},
		{"headlines.txt.new", true},
		{"headlines.txt", false},
		{"A-headlines.txt.new", false},
		{"A-headlines.txt.new", true},
		{"A-headlines.txt", false},
		{"headline-counts.txt", true},
		{"foo.out", true},
		{"fetch-status.txt.new", false},
		{"fetch-status.txt.new", true},
		{"fetch-status.txt", false},
	};
	for (const Planted& planted : links) {
		SCOPED_TRACE(std::string(planted.name) + (planted.dangling ? ", dangling" : ""));
		unlink(outside.c_str());
		if (!planted.dangling)
			WriteFile(outside, "outside\n");
		std::string path = fServices + "/" + planted.name;
		unlink(path.c_str());
		ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
		RunCycles();
		if (planted.dangling) {
			EXPECT_FALSE(FileExists(outside));
		} else {
			EXPECT_EQ(ReadFile(outside), "outside\n");
		}
		EXPECT_EQ(Headlines(), Headline("A1"));
		EXPECT_EQ(Status("A").headlines, 1);
		for (const char* name : {"Convert.sh", "headlines.txt", "A-headlines.txt",
				 "headline-counts.txt", "fetch-status.txt", planted.name}) {
			struct stat status;
			if (lstat((fServices + "/" + name).c_str(), &status) == 0) {
				EXPECT_FALSE(S_ISLNK(status.st_mode)) << name;
			}
		}
	}
}

// Whoever else may write in the services directory (a group-writable
// install, a data directory made by someone else) could plant a service whose
// converter the cycle runs, or a link where it writes. Nothing is fetched,
// converted or written there, and the program says why.
TEST_F(HtmlFetcherCycle, NothingIsFetchedIntoADirectoryOthersMayWrite)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page(Page("A1")));
	AddService("A", server.Url("/a"));
	bool superuser = geteuid() == 0;
	struct Case {
		const char* what;
		mode_t mode;
		uid_t owner;
		gid_t group;
		bool needsSuperuser;
		std::string why;
	} cases[] = {
		{"everybody may write", 0777, geteuid(), getegid(), false,
			"everybody may write in it (mode 0777)"},
		{"a group of others may write", 0775, geteuid(), 100, true,
			"the group users may write in it (mode 0775)"},
		{"another user's", 0755, 65534, getegid(), true,
			"it belongs to nobody, not to " + UserName(geteuid())},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.needsSuperuser && !superuser)
			continue;
		ASSERT_EQ(chown(fServices.c_str(), c.owner, c.group), 0);
		ASSERT_EQ(chmod(fServices.c_str(), c.mode), 0);
		RunCycles();
		ASSERT_EQ(chown(fServices.c_str(), geteuid(), getegid()), 0);
		ASSERT_EQ(chmod(fServices.c_str(), 0755), 0);
		EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::FetchPages: will not fetch into the services "
									"directory "
									+ fServices + ": " + c.why + "\n"));
		EXPECT_THAT(fOut, HasSubstr("Fetchpages end\n"));
		EXPECT_EQ(server.RequestCount(), 0u);
		EXPECT_FALSE(FileExists(fServices + "/Convert.sh"));
		EXPECT_FALSE(FileExists(fServices + "/fetch-status.txt"));
		EXPECT_EQ(fRecorder->Changes(), 0);
	}

	// Its own again, the directory is fetched into.
	RunCycles();
	EXPECT_EQ(Headlines(), Headline("A1"));
}

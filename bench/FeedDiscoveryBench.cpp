// What "--add" spends examining a download: a large feed (10,000 items,
// about 3 MB, whose title comes first), the same feed in windows-1251, an
// HTML page of 2 MB whose feed link comes last, and a document built to make
// a markup scan go back and forth, of 1.8 and 3.6 MB.
//
//     build/bench/FeedDiscoveryBench

#include <benchmark/benchmark.h>

#include <string>

#include "feeds/FeedDiscovery.h"

namespace {

const int kItems = 10000;

std::string LargeFeed(const std::string& declaration, const std::string& title)
{
	std::string feed = declaration + "<rss version=\"2.0\"><channel><title>" + title
					   + "</title><link>https://news.example/</link>";
	for (int i = 0; i < kItems; i++) {
		feed += "<item><title>Headline number " + std::to_string(i)
				+ " about the day's events &amp; more</title><link>https://news.example/a/"
				+ std::to_string(i)
				+ "</link><description><![CDATA[<p>A paragraph of the story, long enough to "
				  "stand for one, with <b>markup</b> in it.</p>]]></description><pubDate>Tue, 01 "
				  "Oct 2024 10:00:00 GMT</pubDate></item>\n";
	}
	return feed + "</channel></rss>\n";
}

std::string LargePage()
{
	std::string page = "<!DOCTYPE html><html><head><title>A page</title></head><body>";
	for (int i = 0; i < kItems * 2; i++) {
		page += "<div class=\"story\"><a href=\"/story/" + std::to_string(i)
				+ "\">A story</a> &mdash; <span>told in a few words &amp; links</span></div>\n";
	}
	return page
		   + "<link rel=\"alternate\" type=\"application/rss+xml\" "
			 "href=\"/feed.xml\"></body></html>";
}

std::string Hostile(int64_t pieces)
{
	std::string text;
	for (int64_t i = 0; i < pieces; i++)
		text += "<a \"<!x &&&&&&&& '";
	return text;
}

void Examine(benchmark::State& state, const std::string& body, const char* contentType,
	FeedDocument::Kind kind)
{
	FeedDocument document;
	for (auto _ : state) {
		document = ExamineDocument(body, "https://news.example/", contentType);
		benchmark::DoNotOptimize(document.title.data());
	}
	if (document.kind != kind)
		state.SkipWithError("the document was not read as what it is");
	state.SetBytesProcessed(state.iterations() * (int64_t)body.size());
}

void Utf8Feed(benchmark::State& state)
{
	Examine(state, LargeFeed("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "World \xC2\xB7 News"),
		"", FeedDocument::kRss);
}

void Windows1251Feed(benchmark::State& state)
{
	Examine(state, LargeFeed("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "\xcd\xee\xe2"),
		"text/xml; charset=windows-1251", FeedDocument::kRss);
}

void Page(benchmark::State& state)
{
	Examine(state, LargePage(), "text/html; charset=utf-8", FeedDocument::kNoFeed);
}

void HostileMarkup(benchmark::State& state)
{
	Examine(state, Hostile(state.range(0)), "", FeedDocument::kNoFeed);
}

}  // namespace

BENCHMARK(Utf8Feed)->Unit(benchmark::kMillisecond);
BENCHMARK(Windows1251Feed)->Unit(benchmark::kMillisecond);
BENCHMARK(Page)->Unit(benchmark::kMillisecond);
// Twice the text takes twice the time, not four times.
BENCHMARK(HostileMarkup)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

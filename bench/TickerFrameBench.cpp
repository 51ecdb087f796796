// One animation frame of the ticker: the headlines erased, moved and drawn into
// the 16-bit bitmap, and the bitmap shown in the window. Uses the display the
// kit picks: the X server of $DISPLAY (run it under Xvfb for the real
// presenting path), or the headless one with NEWSVANE_BACKEND=headless.
//
// The running ticker sleeps 70 ms between frames, and a frame after such a
// sleep costs about twice what one straight after another does (caches,
// translation buffers and branch history have gone cold meanwhile): the
// AfterSleep variants sleep as the ticker does and count the thread's own CPU
// time for each frame, which is what a frame costs in the running program.
//
// The Chinese variants draw the same headlines in Chinese, from the CJK face
// that stands in for the Latin one; the Emoji variants the Latin headlines
// with colour emoji among their words.
//
// FrameBytes counts what each frame sends to the display against what really
// changed on the screen (the display keeps a copy of what each window shows to
// tell, so it runs only when asked, in a run of its own; the largest window
// needs a screen of 3840x600 or more):
//
//     build/bench/TickerFrameBench
//     NEWSVANE_TRACE_PRESENTS=1 build/bench/TickerFrameBench --benchmark_filter=Bytes

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "DisplayBackend.h"
#include "InterfaceDefs.h"
#include "Path.h"

#include "settings/NewsvaneSettings.h"
#include "ticker/NWindow.h"
#include "TempDir.h"
#include "headlines/TickerItem.h"
#include "headlines/TickerShare.h"

namespace {

const useconds_t kFramePeriod = 70000;

double ThreadSeconds()
{
	timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

enum class Script { Latin, Chinese, Emoji };

// Headline number i, in Latin, in Chinese (every glyph from the CJK fallback
// face) or in Latin with emoji (from the colour face).
std::string headline_text(int i, Script script)
{
	if (script == Script::Chinese)
		return "第" + std::to_string(i) + "号新闻：市场、天气和深夜新闻";
	if (script == Script::Emoji) {
		return "Headline number " + std::to_string(i)
			   + ": markets \xf0\x9f\x93\x88, weather \xe2\x98\x80\xef\xb8\x8f and the late "
				 "news \xf0\x9f\xa6\x8a";
	}
	return "Headline number " + std::to_string(i) + ": markets, weather and the late news";
}

// A shown ticker window full of moving headlines; deletes it at the end.
class Ticker {
public:
	Ticker(float width, float height, int32 lines, Script script = Script::Latin)
		: fSettings(BPath(fAppDir.Path().c_str()), "2001-03-10")
	{
		fSettings.NumItems = lines;
		window =
			new NWindow(BRect(10, 10, 10 + width - 1, 10 + height - 1), "Newsvane", &fSettings, 0);
		window->Show();

		HeadlineList headlines;
		for (int i = 0; i < 1000; i++) {
			headlines.emplace_back(new TickerItem(headline_text(i, script), "2001-03-11",
				"http://news.example/" + std::to_string(i), "Example News", false, ""));
		}
		window->Share()->SetHeadlines(std::move(headlines));
		// Till the window is full, and then till sixty more headlines have
		// entered, so that every digit has passed through the band at every
		// size: the running ticker renders its glyphs within its first half
		// minute, and a frame measured here is one of the hours after that.
		const int entrySpacing = std::max(1, (int)height / (int)lines);
		for (int i = 0; i < 2 * (int)height + 60 * entrySpacing; i++)
			window->StepFrame();
	}

	~Ticker()
	{
		if (window->Lock())
			window->Quit();
	}

	NWindow* window;

private:
	TempDir fAppDir;
	NewsvaneSettings fSettings;
};

void RunFrames(benchmark::State& state, Script script)
{
	const float width = (float)state.range(0);
	const float height = (float)state.range(1);
	const int32 lines = (int32)state.range(2);

	if (open_display() != B_OK) {
		state.SkipWithError("no display");
		return;
	}
	Ticker ticker(width, height, lines, script);
	NWindow* window = ticker.window;

	const bool afterSleep = state.range(3) != 0;
	for (auto _ : state) {
		if (!afterSleep) {
			window->StepFrame();
			continue;
		}
		usleep(kFramePeriod);
		double start = ThreadSeconds();
		window->StepFrame();
		state.SetIterationTime(ThreadSeconds() - start);
	}
}

void FrameBenchmark(benchmark::State& state)
{
	RunFrames(state, Script::Latin);
}

void ChineseFrameBenchmark(benchmark::State& state)
{
	RunFrames(state, Script::Chinese);
}

void EmojiFrameBenchmark(benchmark::State& state)
{
	RunFrames(state, Script::Emoji);
}

void FrameBytes(benchmark::State& state)
{
	if (open_display() != B_OK) {
		state.SkipWithError("no display");
		return;
	}
	BPrivate::DisplayBackend* display = BPrivate::display_backend();
	Ticker ticker((float)state.range(0), (float)state.range(1), (int32)state.range(2));
	// Only the moving frames count, not the window's first showing.
	display->TakePresentCounts();
	int64 frames = 0;
	for (auto _ : state) {
		ticker.window->StepFrame();
		frames++;
	}
	if (ticker.window->Lock()) {
		ticker.window->Sync();
		ticker.window->Unlock();
	}
	BPrivate::PresentCounts counts = display->TakePresentCounts();
	if (counts.presents == 0) {
		state.SkipWithError("not counted: run with NEWSVANE_TRACE_PRESENTS=1");
		return;
	}
	double perFrame = 1.0 / (double)frames;
	state.counters["sent/frame"] = (double)counts.bytesSent * perFrame;
	state.counters["changed/frame"] = (double)counts.bytesChanged * perFrame;
	state.counters["puts/frame"] = (double)counts.rectangles * perFrame;
	state.counters["sent/changed"] =
		counts.bytesChanged > 0 ? (double)counts.bytesSent / (double)counts.bytesChanged : 0;
}

}  // namespace

BENCHMARK(FrameBenchmark)
	->ArgNames({"width", "height", "lines", "sleep"})
	->Args({390, 150, 4, 0})
	->Args({1920, 300, 10, 0})
	->Unit(benchmark::kMicrosecond);

// 300 frames, 21 s each.
BENCHMARK(FrameBenchmark)
	->Name("FrameBenchmarkAfterSleep")
	->ArgNames({"width", "height", "lines", "sleep"})
	->Args({390, 150, 4, 1})
	->Args({1920, 300, 10, 1})
	->UseManualTime()
	->Iterations(300)
	->Unit(benchmark::kMicrosecond);

// The same with Chinese headlines.
BENCHMARK(ChineseFrameBenchmark)
	->ArgNames({"width", "height", "lines", "sleep"})
	->Args({390, 150, 4, 0})
	->Args({1920, 300, 10, 0})
	->Unit(benchmark::kMicrosecond);

BENCHMARK(ChineseFrameBenchmark)
	->Name("ChineseFrameBenchmarkAfterSleep")
	->ArgNames({"width", "height", "lines", "sleep"})
	->Args({390, 150, 4, 1})
	->Args({1920, 300, 10, 1})
	->UseManualTime()
	->Iterations(300)
	->Unit(benchmark::kMicrosecond);

// The same with emoji among the words.
BENCHMARK(EmojiFrameBenchmark)
	->ArgNames({"width", "height", "lines", "sleep"})
	->Args({390, 150, 4, 0})
	->Args({1920, 300, 10, 0})
	->Unit(benchmark::kMicrosecond);

BENCHMARK(EmojiFrameBenchmark)
	->Name("EmojiFrameBenchmarkAfterSleep")
	->ArgNames({"width", "height", "lines", "sleep"})
	->Args({390, 150, 4, 1})
	->Args({1920, 300, 10, 1})
	->UseManualTime()
	->Iterations(300)
	->Unit(benchmark::kMicrosecond);

BENCHMARK(FrameBytes)
	->ArgNames({"width", "height", "lines"})
	->Args({390, 150, 4})
	->Args({1920, 300, 10})
	->Args({3840, 600, 4})
	->Iterations(500)
	->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

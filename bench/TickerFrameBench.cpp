// One animation frame of the ticker: the headlines erased, moved and drawn into
// the 16-bit bitmap, and the bitmap shown in the window. Uses the display the
// kit picks: the X server of $DISPLAY (run it under Xvfb for the real
// presenting path), or the headless one with NEWSVANE_BACKEND=headless.
//
// The running ticker sleeps 70 ms between frames, long enough for the rest of
// the machine to push its data out of the caches; the Cold variants evict them
// (by walking a buffer larger than the last-level cache) before each frame,
// which comes closer to what a frame costs in the running program.
//
//     build/bench/TickerFrameBench

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "Path.h"

#include "NWindow.h"
#include "NewsvaneSettings.h"
#include "TempDir.h"
#include "TickerItem.h"
#include "TickerShare.h"

namespace {

// Larger than the last-level cache of the machines we measure on.
const size_t kEvictBytes = 64 << 20;

void
EvictCaches(std::vector<unsigned char>& buffer)
{
	for (size_t i = 0; i < buffer.size(); i += 64)
		buffer[i]++;
	benchmark::DoNotOptimize(buffer.data());
}

void
FrameBenchmark(benchmark::State& state)
{
	const float width = (float)state.range(0);
	const float height = (float)state.range(1);
	const int32 lines = (int32)state.range(2);

	if (open_display() != B_OK) {
		state.SkipWithError("no display");
		return;
	}
	TempDir appDir;
	NewsvaneSettings settings(BPath(appDir.Path().c_str()), "2001-03-10");
	settings.NumItems = lines;

	NWindow* window = new NWindow(BRect(10, 10, 10 + width - 1, 10 + height - 1), "Newsvane",
		&settings, 0);
	window->Show();

	HeadlineList headlines;
	for (int i = 0; i < 50; i++) {
		headlines.emplace_back(new TickerItem(
			"Headline number " + std::to_string(i) + ": markets, weather and the late news",
			"2001-03-11", "http://news.example/" + std::to_string(i), "Example News", false, ""));
	}
	window->Share()->SetHeadlines(std::move(headlines));
	// Fill the window with moving headlines first.
	for (int i = 0; i < 2 * (int)height; i++)
		window->StepFrame();

	const bool cold = state.range(3) != 0;
	std::vector<unsigned char> evict(cold ? kEvictBytes : 0);
	for (auto _ : state) {
		if (!cold) {
			window->StepFrame();
			continue;
		}
		EvictCaches(evict);
		auto start = std::chrono::steady_clock::now();
		window->StepFrame();
		auto end = std::chrono::steady_clock::now();
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
	}

	if (window->Lock())
		window->Quit();
}

} // namespace

BENCHMARK(FrameBenchmark)
	->ArgNames({"width", "height", "lines", "cold"})
	->Args({390, 150, 4, 0})
	->Args({1920, 300, 10, 0})
	->Unit(benchmark::kMicrosecond);

BENCHMARK(FrameBenchmark)
	->Name("FrameBenchmarkCold")
	->ArgNames({"width", "height", "lines", "cold"})
	->Args({390, 150, 4, 1})
	->Args({1920, 300, 10, 1})
	->UseManualTime()
	->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

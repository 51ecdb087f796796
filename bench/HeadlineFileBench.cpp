// Loading a headline file of 100,000 lines: reading, cutting into lines and
// building the items, as a reload after a fetch does.
//
//     build/bench/HeadlineFileBench

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

#include "Path.h"

#include "headlines/HeadlineFile.h"
#include "settings/NewsvaneSettings.h"
#include "TempDir.h"

namespace {

void LoadHeadlines(benchmark::State& state)
{
	const int lines = (int)state.range(0);
	TempDir appDir;
	NewsvaneSettings settings(BPath(appDir.Path().c_str()), "2001-03-10");
	std::string text;
	for (int i = 0; i < lines; i++) {
		text += "Example News~2001-03-11~Headline number " + std::to_string(i)
				+ " about the day's events~https://news.example/articles/" + std::to_string(i)
				+ "\r\n";
	}
	WriteFile(appDir.File("Services/headlines.txt"), text);

	// The loader traces every item; keep that out of the figure.
	std::streambuf* out = std::cout.rdbuf(nullptr);
	size_t loaded = 0;
	for (auto _ : state) {
		HeadlineList items;
		ReadHeadlineFile(&settings, &items);
		loaded = items.size();
		benchmark::DoNotOptimize(items.data());
	}
	std::cout.rdbuf(out);
	if (loaded != (size_t)lines)
		state.SkipWithError("not every line was loaded");
	state.SetItemsProcessed(state.iterations() * lines);
	state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}

}  // namespace

BENCHMARK(LoadHeadlines)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

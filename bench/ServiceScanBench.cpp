// The scan of a large services directory against the cost of just reading its
// info files, and what a full service list costs the start-up and the quit.
//
//   ReadInfoFiles/N  list the directory and read each of its N info files:
//                    the least any scan must do.
//   Scan/N           a first start's scan of the same directory (at most
//                    kMaxServices services are read; the rest are counted).
//                    Linear when it stays within a few times ReadInfoFiles
//                    at every N.
//   SaveSettings     archive and write the settings file of a record with
//                    kMaxServices services, as the quit does.
//   LoadSettings     read that file back and scan its directory of
//                    kMaxServices info files, as a start with a settings
//                    file does.
//   FetchStatus      read a status file of kMaxServices services and find
//                    each one in it, as every fetch cycle and --status do.
//
// Run: build-dir/bench/ServiceScanBench

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#include "fetch/FetchStatus.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "settings/SettingsFile.h"
#include "TempDir.h"
#include "Silence.h"

namespace {

const int kSizes[] = {12500, 50000, 100000};

// One application directory whose services directory grows to each size in
// turn: the cases run from the smallest to the largest.
class Directory {
public:
	Directory() { WriteFile(Services() + "/rss.pl", "print \"x\";\n"); }

	std::string App() const { return fRoot.Path(); }
	std::string Services() const { return fRoot.File("Services"); }

	void Fill(int count)
	{
		for (; fCount < count; fCount++) {
			std::string name = "Service " + std::to_string(fCount);
			WriteFile(Services() + "/" + name + ".service",
				name + "\nhttp://127.0.0.1/feed/" + std::to_string(fCount) + "\nrss.pl\n");
		}
	}

private:
	TempDir fRoot;
	int fCount = 0;
};

Directory& Shared()
{
	static Directory directory;
	return directory;
}

// One of exactly kMaxServices info files, for the settings file cases.
Directory& Full()
{
	static Directory directory;
	directory.Fill(kMaxServices);
	return directory;
}

void ReadInfoFiles(benchmark::State& state)
{
	Directory& directory = Shared();
	directory.Fill(state.range(0));
	int64_t bytes = 0;
	for (auto _ : state) {
		DIR* listing = opendir(directory.Services().c_str());
		while (struct dirent* entry = readdir(listing)) {
			std::string name = entry->d_name;
			if (name.size() < 8 || name.compare(name.size() - 8, 8, ".service") != 0)
				continue;
			int fd = open((directory.Services() + "/" + name).c_str(), O_RDONLY);
			char text[256];
			bytes += read(fd, text, sizeof(text));
			close(fd);
		}
		closedir(listing);
	}
	benchmark::DoNotOptimize(bytes);
}

void Scan(benchmark::State& state)
{
	Directory& directory = Shared();
	directory.Fill(state.range(0));
	int32 services = 0;
	for (auto _ : state) {
		Silence quiet;
		NewsvaneSettings settings(BPath(directory.App().c_str()), "2026-01-01");
		services = settings.Services.CountItems();
	}
	state.counters["services"] = services;
}

std::unique_ptr<NewsvaneSettings> FullRecord(Directory& directory)
{
	Silence quiet;
	return std::make_unique<NewsvaneSettings>(BPath(directory.App().c_str()), "2026-01-01");
}

void SaveSettings(benchmark::State& state)
{
	Directory& directory = Full();
	std::unique_ptr<NewsvaneSettings> settings = FullRecord(directory);
	BPath file(directory.App().c_str());
	file.Append("Newsvane.settings");
	for (auto _ : state) {
		Silence quiet;
		WriteSettingsFile(file, settings.get());
	}
	state.counters["services"] = settings->Services.CountItems();
}

void LoadSettings(benchmark::State& state)
{
	Directory& directory = Full();
	std::unique_ptr<NewsvaneSettings> settings = FullRecord(directory);
	BPath file(directory.App().c_str());
	file.Append("Newsvane.settings");
	{
		Silence quiet;
		WriteSettingsFile(file, settings.get());
	}
	int32 services = 0;
	for (auto _ : state) {
		Silence quiet;
		std::unique_ptr<NewsvaneSettings> loaded(
			ReadSettingsFile(file, BPath(directory.App().c_str()), "2026-01-01"));
		services = loaded != nullptr ? loaded->Services.CountItems() : -1;
	}
	state.counters["services"] = services;
}

void FetchStatusLookUps(benchmark::State& state)
{
	FetchStatus written;
	for (int32 i = 0; i < kMaxServices; i++) {
		ServiceFetchStatus* record = written.Add("Service " + std::to_string(i));
		record->address = "http://127.0.0.1/feed" + std::to_string(i) + ".xml";
		record->httpStatus = 200;
		record->headlines = 20;
	}
	std::string text = written.Format();
	int64_t found = 0;
	for (auto _ : state) {
		FetchStatus status;
		std::string error;
		status.Parse(text, &error);
		for (int32 i = 0; i < kMaxServices; i++)
			found += status.Find("Service " + std::to_string(i)) != nullptr;
	}
	benchmark::DoNotOptimize(found);
	state.counters["services"] = kMaxServices;
}

}  // namespace

int main(int argc, char** argv)
{
	// The file sizes grow from case to case, so the order is the sizes'.
	for (int size : kSizes) {
		benchmark::RegisterBenchmark("ReadInfoFiles", ReadInfoFiles)
			->Arg(size)
			->Unit(benchmark::kMillisecond)
			->UseRealTime();
		benchmark::RegisterBenchmark("Scan", Scan)
			->Arg(size)
			->Unit(benchmark::kMillisecond)
			->UseRealTime();
	}
	benchmark::RegisterBenchmark("SaveSettings", SaveSettings)
		->Unit(benchmark::kMillisecond)
		->UseRealTime();
	benchmark::RegisterBenchmark("LoadSettings", LoadSettings)
		->Unit(benchmark::kMillisecond)
		->UseRealTime();
	benchmark::RegisterBenchmark("FetchStatus", FetchStatusLookUps)
		->Unit(benchmark::kMillisecond)
		->UseRealTime();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}

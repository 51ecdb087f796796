// Feeds arbitrary bytes to the OPML reader, as "--import-opml" reads a file,
// and checks that what it reads survives the writer: the feeds of a text,
// written and read again, are the same feeds, since the writer leaves out
// only what the reader never gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "feeds/Opml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<OpmlFeed> feeds;
	std::string error;
	std::string fault;
	if (!ReadOpml(std::string((const char*)data, size), &feeds, &error, &fault))
		return 0;
	std::vector<OpmlFeed> again;
	if (!ReadOpml(WriteOpml(feeds, "Fuzz", 0), &again, &error, &fault) || !fault.empty()
		|| again.size() != feeds.size())
		abort();
	for (size_t i = 0; i < feeds.size(); i++) {
		if (again[i].name != feeds[i].name || again[i].address != feeds[i].address)
			abort();
	}
	return 0;
}

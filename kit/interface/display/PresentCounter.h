#pragma once

// What a display's presents have sent, against what really changed on the
// screen: for the benchmarks that weigh the change lists, and for anyone who
// runs the program with NEWSVANE_TRACE_PRESENTS=1. Off unless that variable is
// set when the display opens; counting keeps a copy of what each window shows
// and compares every presented pixel with it, which costs more than the
// present itself.

#include <map>
#include <mutex>
#include <vector>

#include "DisplayBackend.h"

namespace BPrivate {

class PresentCounter {
public:
	// Counting is on when NEWSVANE_TRACE_PRESENTS is set (not "0").
	PresentCounter();

	bool IsOn() const { return fOn; }
	// The window's pixels were allocated afresh, all 0 (black).
	void Allocated(const void* window, int32 width, int32 height);
	void Forget(const void* window);
	// A rectangle of the window's buffer (inside it) goes to the screen.
	void Sent(const void* window, const uint32* bits, int32 bitsWidth, int32 x, int32 y,
		int32 width, int32 height);
	void Presented();
	// The counts since the last call.
	PresentCounts Take();

private:
	struct Shadow {
		int32 width = 0;
		int32 height = 0;
		std::vector<uint32> pixels;
	};

	bool fOn;
	std::mutex fLock;
	std::map<const void*, Shadow> fShadows;
	PresentCounts fCounts;
};

}  // namespace BPrivate

#pragma once

// What a present of a canvas sends: a list of boxes that together cover
// every piece the canvas changed, built from the changed runs of its rows.
// The box around everything sends far more than changed (a ticker's
// headlines lie apart, its info texts stand in the corners, and a text
// moved a pixel up changes only some of its rows' pieces), so a run joins
// the box above it, and two boxes become one, only where that sends fewer
// pixels than a box of its own would cost: kBoxCost pixels.

#include <vector>

#include "SupportDefs.h"

namespace BPrivate {

class ChangeList {
public:
	// A box of pixels, edges inside it.
	struct Box {
		int32 x0, y0, x1, y1;
		int64 Area() const { return int64(x1 - x0 + 1) * (y1 - y0 + 1); }
	};

	// What one more box costs beside its pixels, in pixels. The X11 display
	// sends the boxes as the clip of one put: a box is 8 bytes of the
	// request, the server's own cost for it is paid once per frame, and every
	// pixel joined for nothing is copied on every frame.
	static constexpr int64 kBoxCost = 8;
	// Past this many boxes neighbours are joined even where that sends more
	// pixels, so that a frame that changes everywhere is still a short list.
	static constexpr int32 kMaxBoxes = 1024;

	void MakeEmpty();
	bool IsEmpty() const { return fOpen.empty() && fBoxes.empty(); }
	// A run of changed pixels of row y; runs come row by row from the top,
	// each row's from the left.
	void AddRun(int32 y, int32 left, int32 right);
	// A box that is to be sent whole, after the runs.
	void AddBox(const Box& box);
	// The boxes, merged where that costs less; the list is empty afterwards.
	const std::vector<Box>& Finish();

private:
	void _CloseBefore(int32 y);
	void _Merge();
	void _MergeNeighbours();

	// Boxes the last row's runs reached, by their left edges; fCursor the
	// first that may meet the next run of row fRow.
	std::vector<Box> fOpen;
	int32 fRow = -1;
	size_t fCursor = 0;
	std::vector<Box> fBoxes;
	std::vector<Box> fDone;
};

}  // namespace BPrivate

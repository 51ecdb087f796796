#include "ChangeList.h"

#include <algorithm>
#include <cstddef>

namespace BPrivate {

namespace {

// Only a list this short is searched for the best pair to join (the search
// grows with the cube of the length); a ticker frame has a few dozen boxes.
const size_t kSearchedBoxes = 24;

ChangeList::Box bounding(const ChangeList::Box& a, const ChangeList::Box& b)
{
	return ChangeList::Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
		std::max(a.y1, b.y1)};
}

// What sending the two boxes as one saves: positive when it costs less.
int64 saving(const ChangeList::Box& a, const ChangeList::Box& b)
{
	return a.Area() + b.Area() + ChangeList::kBoxCost - bounding(a, b).Area();
}

}  // namespace

void ChangeList::MakeEmpty()
{
	fOpen.clear();
	fBoxes.clear();
	fRow = -1;
	fCursor = 0;
}

void ChangeList::_CloseBefore(int32 y)
{
	// A box that no run of the row above reached is complete. The open boxes
	// stay in order of their left edges, as the runs of a row come.
	size_t kept = 0;
	for (const Box& box : fOpen) {
		if (box.y1 < y - 1)
			fBoxes.push_back(box);
		else
			fOpen[kept++] = box;
	}
	fOpen.resize(kept);
}

void ChangeList::AddRun(int32 y, int32 left, int32 right)
{
	if (y != fRow) {
		_CloseBefore(y);
		fRow = y;
		fCursor = 0;
	}
	// Boxes wholly left of this run are wholly left of the row's later runs.
	while (fCursor < fOpen.size() && fOpen[fCursor].x1 + 1 < left)
		fCursor++;
	Box run{left, y, right, y};
	for (size_t i = fCursor; i < fOpen.size() && fOpen[i].x0 - 1 <= right; i++) {
		Box& box = fOpen[i];
		if (left > box.x1 + 1)
			continue;
		// Joining sends the box's widening over its rows as well.
		Box joined = bounding(box, run);
		if (joined.Area() - box.Area() - run.Area() <= kBoxCost) {
			box = joined;
			return;
		}
	}
	fOpen.insert(fOpen.begin() + std::ptrdiff_t(fCursor), run);
}

void ChangeList::AddBox(const Box& box)
{
	fBoxes.push_back(box);
}

const std::vector<ChangeList::Box>& ChangeList::Finish()
{
	fBoxes.insert(fBoxes.end(), fOpen.begin(), fOpen.end());
	fOpen.clear();
	fRow = -1;
	fCursor = 0;
	_MergeNeighbours();
	_Merge();
	fDone.swap(fBoxes);
	fBoxes.clear();
	return fDone;
}

void ChangeList::_MergeNeighbours()
{
	if (int32(fBoxes.size()) <= kMaxBoxes)
		return;
	// Changes everywhere: bands of rows instead, each the box around the
	// boxes whose rows meet, so that nothing is sent twice; then neighbouring
	// bands joined until the list is short enough.
	std::sort(fBoxes.begin(), fBoxes.end(), [](const Box& a, const Box& b) { return a.y0 < b.y0; });
	size_t kept = 0;
	for (size_t i = 1; i < fBoxes.size(); i++) {
		if (fBoxes[i].y0 <= fBoxes[kept].y1)
			fBoxes[kept] = bounding(fBoxes[kept], fBoxes[i]);
		else
			fBoxes[++kept] = fBoxes[i];
	}
	fBoxes.resize(kept + 1);
	while (int32(fBoxes.size()) > kMaxBoxes) {
		size_t excess = fBoxes.size() - size_t(kMaxBoxes);
		size_t out = 0, i = 0;
		for (; i + 1 < fBoxes.size() && excess > 0; i += 2, excess--)
			fBoxes[out++] = bounding(fBoxes[i], fBoxes[i + 1]);
		for (; i < fBoxes.size(); i++)
			fBoxes[out++] = fBoxes[i];
		fBoxes.resize(out);
	}
}

void ChangeList::_Merge()
{
	// Greedy: the merge that saves most first, until none saves anything.
	while (fBoxes.size() > 1 && fBoxes.size() <= kSearchedBoxes) {
		size_t bestA = 0, bestB = 1;
		int64 best = saving(fBoxes[0], fBoxes[1]);
		for (size_t a = 0; a < fBoxes.size(); a++) {
			for (size_t b = a + 1; b < fBoxes.size(); b++) {
				int64 saved = saving(fBoxes[a], fBoxes[b]);
				if (saved > best) {
					best = saved;
					bestA = a;
					bestB = b;
				}
			}
		}
		if (best < 0)
			break;
		fBoxes[bestA] = bounding(fBoxes[bestA], fBoxes[bestB]);
		fBoxes[bestB] = fBoxes.back();
		fBoxes.pop_back();
	}
}

}  // namespace BPrivate

#pragma once

// What changed in a canvas: the record that lets a copy out of the canvas
// take only what changed since the last one, and a text drawn again where
// nothing has touched it be skipped. A canvas owns one; every write into the
// canvas's bits reports to it the box of pixels it may have changed (edges
// inside).
//
// Each row keeps one bit per eight-pixel piece: set when something wrote
// the piece since the last copy out of the canvas took it. Changed sets the
// bits of a whole box; a writer that knows finer (text, which inks only some
// pieces of its box) calls Wrote and sets the bits itself through a
// ChangeMarker. Every write also gives the canvas a new stamp.

#include <algorithm>
#include <vector>

#include "Rect.h"
#include "SupportDefs.h"

namespace BPrivate {

class Canvas;
class ChangeList;

// A row's pixels are tracked in pieces of eight: what a present sends is cut
// to them, so a text moved a pixel up sends little more than its changed
// edges.
const int32 kPieceShift = 3;
const int32 kPiecePixels = 1 << kPieceShift;

// Marks in a row's change bits the pieces under a run of pixels, counted
// from x0: the writers call it for the runs they ink.
struct ChangeMarker {
	uint64* row;
	int32 x0;

	void Run(int32 x, int32 count) const;
};

class ChangeTracker {
public:
	ChangeTracker();

	// Starts over for a canvas of the size, with every pixel changed.
	void Reset(int32 width, int32 height);

	// The box may reach outside the canvas; only its inside counts.
	void Changed(int32 x0, int32 y0, int32 x1, int32 y1);
	// A write whose change bits the writer sets itself; the box is inside
	// the canvas.
	void Wrote(int32 x0, int32 y0, int32 x1, int32 y1);
	// For writes the kit cannot see: through a pointer handed out to the bits.
	void ChangedAll();

	ChangeMarker Marker(int32 y, int32 x0) { return ChangeMarker{_Row(y), x0}; }
	// Calls run(left, right) for each run of changed pieces of row y that
	// meets the pixels left to right, cut to them.
	template <typename Run> void ForChangedRuns(int32 y, int32 left, int32 right, Run run) const;
	// Row y's pixels left to right have been taken by a copy.
	void Taken(int32 y, int32 left, int32 right);
	// Adds the changed runs inside the box (edges inside, within the canvas)
	// to the list and takes them: what a present of the canvas sends. A copy
	// out of this canvas that follows starts afresh, as it would miss them.
	void TakeChanges(int32 x0, int32 y0, int32 x1, int32 y1, ChangeList* list);

	// Unique among all canvases, new with every write.
	uint64 Stamp() const { return fStamp; }

	// A text drawn in copy mode whose pixels nothing has written since:
	// drawing it again the same way would change no pixel.
	struct SettledText {
		const void* mask = nullptr;
		uint64 serial = 0;
		int32 x = 0;
		int32 y = 0;
		uint32 high = 0;
		uint32 low = 0;
		BRect clip;
		// The box written, edges inside.
		int32 x0 = 0, y0 = 0, x1 = -1, y1 = -1;
		// When it was last settled or found so.
		uint64 lastUse = 0;
	};
	// A text found settled stays known longest: a frame writes more texts
	// than are kept (every headline moves), and the ones it draws again
	// unchanged are the ones worth knowing.
	bool IsSettled(const SettledText& text);
	// Called right after the text was written.
	void Settle(const SettledText& text);

	// The last copy out of this canvas, for the partial copy that follows it.
	struct Take {
		const Canvas* into = nullptr;
		// The destination's stamp right after the copy.
		uint64 stamp = 0;
		int32 dx0 = 0, dy0 = 0, dx1 = -1, dy1 = -1;
		int32 offsetX = 0, offsetY = 0;
	};
	Take& LastTake() { return fTake; }

	// The bits of one word of a row's change bits that fall among the
	// pieces first to last of the row.
	static uint64 PieceBits(int32 word, int32 first, int32 last);

private:
	uint64* _Row(int32 y) { return fBits.data() + size_t(y) * fWordsPerRow; }
	const uint64* _Row(int32 y) const { return fBits.data() + size_t(y) * fWordsPerRow; }
	void _Forget(int32 x0, int32 y0, int32 x1, int32 y1);
	// Cuts the box to the canvas; false when nothing of it is inside.
	bool _Inside(int32* x0, int32* y0, int32* x1, int32* y1) const;

	int32 fWidth;
	int32 fHeight;
	std::vector<uint64> fBits;
	int32 fWordsPerRow;
	uint64 fStamp;
	static const int kSettledTexts = 16;
	SettledText fSettled[kSettledTexts];
	uint64 fUses;
	Take fTake;
};

inline uint64 ChangeTracker::PieceBits(int32 word, int32 first, int32 last)
{
	int32 from = std::max(first, word * 64) - word * 64;
	int32 to = std::min(last, word * 64 + 63) - word * 64;
	return (to == 63 ? ~uint64(0) : ((uint64(1) << (to + 1)) - 1)) & ~((uint64(1) << from) - 1);
}

inline void ChangeMarker::Run(int32 x, int32 count) const
{
	int32 first = (x0 + x) >> kPieceShift, last = (x0 + x + count - 1) >> kPieceShift;
	if (first == last) {
		row[first >> 6] |= uint64(1) << (first & 63);
		return;
	}
	// A word at a time: a long run (a row copied whole) sets many pieces.
	for (int32 word = first >> 6; word <= last >> 6; word++)
		row[word] |= ChangeTracker::PieceBits(word, first, last);
}

template <typename Run>
void ChangeTracker::ForChangedRuns(int32 y, int32 left, int32 right, Run run) const
{
	const uint64* row = _Row(y);
	int32 first = left >> kPieceShift, last = right >> kPieceShift;
	for (int32 word = first >> 6; word <= last >> 6; word++) {
		uint64 bits = row[word] & PieceBits(word, first, last);
		while (bits != 0) {
			int32 start = __builtin_ctzll(bits);
			uint64 rest = ~(bits >> start);
			int32 length = rest == 0 ? 64 - start : __builtin_ctzll(rest);
			int32 chunk = word * 64 + start;
			run(std::max(left, chunk << kPieceShift),
				std::min(right, ((chunk + length) << kPieceShift) - 1));
			bits = length + start >= 64 ? 0 : bits & ~(((uint64(1) << length) - 1) << start);
		}
	}
}

}  // namespace BPrivate

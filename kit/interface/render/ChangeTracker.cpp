/*
 * Keeps one bit per eight-pixel piece of each row, a stamp that changes with each reported write,
 * and a small table of texts still standing untouched. Reset sizes the bits and must come before
 * rows are marked or read. Changed and ChangedAll set bits, while TakeChanges hands the marked
 * runs to a ChangeList and clears them. A write also drops the settled texts it overlaps, so a
 * text is settled only after its own write was reported.
 */
#include "ChangeTracker.h"

#include <atomic>

#include "ChangeList.h"

namespace BPrivate {

namespace {

std::atomic<uint64> sStamps(0);

uint64 next_stamp()
{
	// Relaxed order is enough, as only uniqueness matters; the first stamp is 1, so it differs
	// from the 0 of a default Take.
	return sStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Sets the bits of pieces first to last of a row.
inline void mark_pieces(uint64* row, int32 first, int32 last)
{
	for (int32 word = first >> 6; word <= last >> 6; word++)
		row[word] |= ChangeTracker::PieceBits(word, first, last);
}

}  // namespace

ChangeTracker::ChangeTracker()
	: fWidth(0), fHeight(0), fWordsPerRow(0), fStamp(next_stamp()), fUses(0)
{
}

void ChangeTracker::Reset(int32 width, int32 height)
{
	fWidth = std::max(width, int32(0));
	fHeight = std::max(height, int32(0));
	// Rounded up to whole words of 512 pixels: a width of 512 takes one word, 513 takes two.
	fWordsPerRow = fWidth > 0 ? (fWidth + kPiecePixels * 64 - 1) / (kPiecePixels * 64) : 0;
	fBits.assign(size_t(fWordsPerRow) * fHeight, 0);
	fTake = Take();
	ChangedAll();
}

void ChangeTracker::Wrote(int32 x0, int32 y0, int32 x1, int32 y1)
{
	fStamp = next_stamp();
	_Forget(x0, y0, x1, y1);
}

bool ChangeTracker::_Inside(int32* x0, int32* y0, int32* x1, int32* y1) const
{
	*x0 = std::max(*x0, int32(0));
	*y0 = std::max(*y0, int32(0));
	*x1 = std::min(*x1, fWidth - 1);
	*y1 = std::min(*y1, fHeight - 1);
	return *x0 <= *x1 && *y0 <= *y1;
}

void ChangeTracker::Changed(int32 x0, int32 y0, int32 x1, int32 y1)
{
	// A box wholly outside returns here, leaving the stamp and the settled texts as they were.
	if (!_Inside(&x0, &y0, &x1, &y1))
		return;
	Wrote(x0, y0, x1, y1);
	int32 first = x0 >> kPieceShift, last = x1 >> kPieceShift;
	for (int32 y = y0; y <= y1; y++)
		mark_pieces(_Row(y), first, last);
}

void ChangeTracker::ChangedAll()
{
	fStamp = next_stamp();
	for (SettledText& text : fSettled)
		text.mask = nullptr;
	if (fWidth > 0 && fHeight > 0) {
		for (int32 y = 0; y < fHeight; y++)
			mark_pieces(_Row(y), 0, (fWidth - 1) >> kPieceShift);
	}
}

void ChangeTracker::Taken(int32 y, int32 left, int32 right)
{
	uint64* row = _Row(y);
	int32 first = left >> kPieceShift, last = right >> kPieceShift;
	for (int32 word = first >> 6; word <= last >> 6; word++)
		row[word] &= ~PieceBits(word, first, last);
}

void ChangeTracker::TakeChanges(int32 x0, int32 y0, int32 x1, int32 y1, ChangeList* list)
{
	if (!_Inside(&x0, &y0, &x1, &y1))
		return;
	for (int32 y = y0; y <= y1; y++) {
		ForChangedRuns(y, x0, x1, [&](int32 left, int32 right) { list->AddRun(y, left, right); });
		// Cleared only once the row's runs are in the list, since they are read from these same
		// bits.
		Taken(y, x0, x1);
	}
	fTake = Take();
}

void ChangeTracker::_Forget(int32 x0, int32 y0, int32 x1, int32 y1)
{
	for (SettledText& text : fSettled) {
		if (text.mask != nullptr && text.x0 <= x1 && x0 <= text.x1 && text.y0 <= y1
			&& y0 <= text.y1) {
			text.mask = nullptr;
		}
	}
}

bool ChangeTracker::IsSettled(const SettledText& text)
{
	for (SettledText& settled : fSettled) {
		// The mask's address alone would not do, because pooled masks are refilled; the serial
		// tells their contents apart.
		if (settled.mask == text.mask && settled.mask != nullptr && settled.serial == text.serial
			&& settled.x == text.x && settled.y == text.y && settled.high == text.high
			&& settled.low == text.low && settled.clip == text.clip) {
			settled.lastUse = ++fUses;
			return true;
		}
	}
	return false;
}

void ChangeTracker::Settle(const SettledText& text)
{
	// The same text settled elsewhere before was overwritten by the write
	// that just reported itself only if the boxes met; one entry per text.
	for (SettledText& settled : fSettled) {
		if (settled.mask == text.mask && settled.serial == text.serial)
			settled.mask = nullptr;
	}
	// An empty entry, else the one used longest ago.
	SettledText* replaced = &fSettled[0];
	for (SettledText& settled : fSettled) {
		if (settled.mask == nullptr) {
			replaced = &settled;
			break;
		}
		if (settled.lastUse < replaced->lastUse)
			replaced = &settled;
	}
	*replaced = text;
	// Set after the copy, which brings the caller's lastUse along.
	replaced->lastUse = ++fUses;
}

}  // namespace BPrivate

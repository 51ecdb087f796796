/*
 * Keeps pointers in one contiguous array whose capacity follows the item count in whole blocks.
 * Insertions call _Resize before shifting items, so a failed allocation leaves the list as it was;
 * removals shift first and then let _Resize give storage back. Lookups compare pointer values only
 * and never look at what the items point to.
 */
#include "List.h"

#include <cstdlib>
#include <cstring>

BList::BList(int32 blockSize)
	: fItems(nullptr), fCount(0), fAllocated(0), fBlockSize(blockSize > 0 ? blockSize : 1)
{
}

BList::BList(const BList& other)
	: fItems(nullptr), fCount(0), fAllocated(0), fBlockSize(other.fBlockSize)
{
	*this = other;
}

BList::~BList()
{
	free(fItems);
}

BList& BList::operator=(const BList& other)
{
	if (this == &other)
		return *this;
	fBlockSize = other.fBlockSize;
	// The block size is taken over first because _Resize rounds by it. On failure the list ends up
	// empty, which a caller can detect only by comparing counts, as AddList does.
	if (_Resize(other.fCount)) {
		if (other.fCount > 0)
			memcpy(fItems, other.fItems, other.fCount * sizeof(void*));
		fCount = other.fCount;
	} else {
		fCount = 0;
	}
	return *this;
}

bool BList::AddItem(void* item)
{
	return AddItem(item, fCount);
}

bool BList::AddItem(void* item, int32 index)
{
	// The index is checked before _Resize, so a bad one does not touch the storage. An index equal
	// to fCount appends.
	if (index < 0 || index > fCount || !_Resize(fCount + 1))
		return false;
	memmove(fItems + index + 1, fItems + index, (fCount - index) * sizeof(void*));
	fItems[index] = item;
	fCount++;
	return true;
}

bool BList::AddList(const BList* list)
{
	return AddList(list, fCount);
}

bool BList::AddList(const BList* list, int32 index)
{
	if (list == nullptr || index < 0 || index > fCount)
		return false;
	int32 added = list->fCount;
	if (added == 0)
		return true;
	// Adding a list to itself: the source moves when the storage grows.
	BList copy;
	const BList* source = list;
	if (list == this) {
		// Adding [A, B, C] to itself at index 1 gives [A, A, B, C, B, C]; the copy is needed
		// because the shift below would also overwrite part of the source.
		copy = *this;
		if (copy.fCount != fCount)
			return false;
		source = &copy;
	}
	if (!_Resize(fCount + added))
		return false;
	memmove(fItems + index + added, fItems + index, (fCount - index) * sizeof(void*));
	memcpy(fItems + index, source->fItems, added * sizeof(void*));
	fCount += added;
	return true;
}

bool BList::RemoveItem(void* item)
{
	// Only the first match goes; later duplicates stay.
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	RemoveItem(index);
	return true;
}

void* BList::RemoveItem(int32 index)
{
	// A nullptr result can also mean that the stored item was nullptr.
	if (index < 0 || index >= fCount)
		return nullptr;
	void* item = fItems[index];
	RemoveItems(index, 1);
	return item;
}

bool BList::RemoveItems(int32 index, int32 count)
{
	if (index < 0 || index >= fCount || count < 0)
		return false;
	// Clipped to the tail: on 5 items, index 3 with count 10 removes 2.
	if (count > fCount - index)
		count = fCount - index;
	memmove(fItems + index, fItems + index + count, (fCount - index - count) * sizeof(void*));
	fCount -= count;
	// The result can be ignored: if shrinking fails, the larger block stays in use.
	_Resize(fCount);
	return true;
}

bool BList::ReplaceItem(int32 index, void* item)
{
	if (index < 0 || index >= fCount)
		return false;
	fItems[index] = item;
	return true;
}

void BList::MakeEmpty()
{
	fCount = 0;
	_Resize(0);
}

void* BList::ItemAt(int32 index) const
{
	if (index < 0 || index >= fCount)
		return nullptr;
	return fItems[index];
}

void* BList::FirstItem() const
{
	return ItemAt(0);
}

void* BList::LastItem() const
{
	// On an empty list this asks for index -1, which ItemAt answers with nullptr.
	return ItemAt(fCount - 1);
}

// Points straight into the storage, so adding, removing or assigning can invalidate it.
void* BList::Items() const
{
	return fItems;
}

bool BList::HasItem(void* item) const
{
	return IndexOf(item) >= 0;
}

int32 BList::IndexOf(void* item) const
{
	for (int32 i = 0; i < fCount; i++) {
		if (fItems[i] == item)
			return i;
	}
	return -1;
}

int32 BList::CountItems() const
{
	return fCount;
}

bool BList::IsEmpty() const
{
	return fCount == 0;
}

// Keeps the storage the smallest whole number of blocks that holds count
// items: it grows when count exceeds it and shrinks once a block lies unused.
bool BList::_Resize(int32 count)
{
	if (count < 0)
		return false;
	// Rounds up to whole blocks, in 64 bits so the sum cannot overflow: with blocks of 20, a count
	// of 21 needs 40. The limit below also keeps the sums of counts in AddItem and AddList within
	// int32.
	int64 needed = (int64(count) + fBlockSize - 1) / fBlockSize * fBlockSize;
	if (needed > INT32_MAX / int64(sizeof(void*)))
		return false;
	if (needed == fAllocated)
		return true;
	if (needed == 0) {
		free(fItems);
		fItems = nullptr;
		fAllocated = 0;
		return true;
	}
	void** items = static_cast<void**>(realloc(fItems, size_t(needed) * sizeof(void*)));
	// The old block survives a failed realloc, so this is an error only if the items do not fit in
	// it.
	if (items == nullptr)
		return count <= fAllocated;
	fItems = items;
	fAllocated = int32(needed);
	return true;
}

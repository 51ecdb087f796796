#pragma once

#include "SupportDefs.h"

// An ordered list of untyped pointers that grows in blocks. The list never owns
// the items: whoever removes an item deletes it.
class BList {
public:
	explicit BList(int32 blockSize = 20);
	BList(const BList& other);
	virtual ~BList();

	BList& operator=(const BList& other);

	bool AddItem(void* item);
	bool AddItem(void* item, int32 index);
	bool AddList(const BList* list);
	bool AddList(const BList* list, int32 index);

	bool RemoveItem(void* item);
	void* RemoveItem(int32 index);
	bool RemoveItems(int32 index, int32 count);
	bool ReplaceItem(int32 index, void* item);
	void MakeEmpty();

	void* ItemAt(int32 index) const;
	void* FirstItem() const;
	void* LastItem() const;
	void* Items() const;

	bool HasItem(void* item) const;
	int32 IndexOf(void* item) const;
	int32 CountItems() const;
	bool IsEmpty() const;

private:
	bool _Resize(int32 count);

	void** fItems;
	int32 fCount;
	int32 fAllocated;
	int32 fBlockSize;
};

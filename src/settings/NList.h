#pragma once

#include "Archivable.h"
#include "List.h"

class BMessage;

// A pointer list that can be rebuilt from a message whose "Item0", "Item1" ...
// fields are archives of objects, counted by "NumItems". The settings record
// keeps its news services in one. The list never deletes its items: whoever
// removes an item deletes it.
class NList : public BList, public BArchivable {
public:
	NList();
	explicit NList(BMessage* archive);
	~NList() override;

	// The platform's const archive stays visible beside this class's own.
	using BArchivable::Archive;

	static BArchivable* Instantiate(BMessage* archive);

	// Replaces the contents (without deleting them) with the objects archived
	// in the message; true when every announced item was rebuilt. Items
	// rebuilt before a failure stay in the list. "class" is not needed.
	bool SetTo(BMessage* archive);

	// Writes "class", "NumItems" and one "Item<i>" per item; B_OK, or B_ERROR
	// at the first item that cannot be archived.
	virtual status_t Archive(BMessage* into, bool deep = true);
};

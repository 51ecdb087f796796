/*
 * Turns a list of archivable objects into numbered sub-messages and back. Static initialization
 * registers Instantiate under "NList"; it checks the archive's class, then constructs a list whose
 * constructor passes the message to SetTo. SetTo and Archive must build the same field names:
 * three items travel as Item0 to Item2 beside a NumItems of 3.
 */
#include "settings/NList.h"

#include <iostream>

#include "Message.h"
#include "text/NString.h"

namespace {

const bool sRegistered = register_instantiation_func("NList", &NList::Instantiate);

}  // namespace

NList::NList() : BList(20) {}

NList::NList(BMessage* archive) : BList(20), BArchivable(archive)
{
	(void)sRegistered;
	// A constructor cannot return the failure, so Instantiate still hands out a list, possibly
	// empty or partial.
	if (!SetTo(archive))
		std::cerr << "NList::NList(BMessage): could not parse message\n";
}

NList::~NList() {}

BArchivable* NList::Instantiate(BMessage* archive)
{
	if (archive == nullptr || !validate_instantiation(archive, "NList")) {
		std::cerr << "NList::Instantiate: could not validate instantiation\n";
		return nullptr;
	}
	return new NList(archive);
}

bool NList::SetTo(BMessage* archive)
{
	// Emptied before any check, so a null archive or a missing count also loses the old contents.
	MakeEmpty();

	int32 count = 0;
	if (archive == nullptr || archive->FindInt32("NumItems", &count) != B_OK) {
		std::cerr << "NList::SetTo: could not find num items\n";
		return false;
	}

	// A zero or negative count skips the loop and succeeds with an empty list.
	for (int32 i = 0; i < count; i++) {
		NString name("Item");
		name += i;
		std::cout << "itemname " << name << "\n";

		BMessage itemArchive;
		if (archive->FindMessage(name.c_str(), &itemArchive) != B_OK) {
			std::cerr << "NList::SetTo: could not find item #" << i << "\n";
			return false;
		}
		std::cout << "found message \n";
		BArchivable* object = instantiate_object(&itemArchive);
		std::cout << "inst\n";
		if (object == nullptr) {
			std::cerr << "NList::SetTo: could not instantiate item #" << i << "\n";
			return false;
		}
		std::cout << "adding\n";
		AddItem(object);
		std::cout << "added\n";
	}
	return true;
}

status_t NList::Archive(BMessage* into, bool deep)
{
	into->AddString("class", "NList");
	// Written before the items: if the second of three fails, the message holds NumItems 3 but
	// only Item0.
	into->AddInt32("NumItems", CountItems());

	for (int32 i = 0; i < CountItems(); i++) {
		// The list stores untyped pointers, so each must have been added as an address valid for
		// BArchivable.
		BArchivable* item = static_cast<BArchivable*>(ItemAt(i));
		if (item == nullptr) {
			std::cerr << "NList::Archive: could not find item #" << i << "\n";
			return B_ERROR;
		}
		std::cout << "archiving item \n";
		BMessage itemArchive;
		if (item->Archive(&itemArchive, deep) != B_OK) {
			std::cerr << "NList::Archive: could not archiv item #" << i << "\n";
			return B_ERROR;
		}
		NString name("Item");
		name += i;
		into->AddMessage(name.c_str(), &itemArchive);
	}
	return B_OK;
}

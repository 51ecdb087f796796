#pragma once

#include "SupportDefs.h"

class BMessage;

// An object that can be archived into a message and rebuilt from one. Every
// archivable class writes "class" with its own name into its archive and offers
// a static Instantiate; instantiate_object finds that Instantiate through a
// registry keyed by class name.
class BArchivable {
public:
	BArchivable();
	explicit BArchivable(BMessage* from);
	virtual ~BArchivable();

	// The base adds nothing; derived classes add "class" and their fields.
	virtual status_t Archive(BMessage* into, bool deep = true) const;
};

typedef BArchivable* (*instantiation_func)(BMessage* archive);

// Builds an object from an archive by its first "class" value; nullptr when no
// registered class accepts it.
BArchivable* instantiate_object(BMessage* from);
// True when the first "class" value of the archive is className.
bool validate_instantiation(BMessage* from, const char* className);
// Looks up the Instantiate of a class; nullptr when none is registered.
instantiation_func find_instantiation_func(const char* className);

// Registers a class's Instantiate under its name; returns true, so that a
// file-scope static can call it:
//     static const bool sRegistered = register_instantiation_func("TickerItem",
//         &TickerItem::Instantiate);
bool register_instantiation_func(const char* className, instantiation_func function);

/*
 * Passes messages down a chain of handlers until an override keeps one, and holds the back pointer
 * through which a dying handler leaves its looper.
 */
#include "Handler.h"

#include "Looper.h"

BHandler::BHandler(const char* name)
	: fName(name != nullptr ? name : ""), fLooper(nullptr), fNextHandler(nullptr)
{
}

BHandler::~BHandler()
{
	// A looper has already let go of itself and its handlers by now.
	if (fLooper != nullptr)
		fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != nullptr)
		fNextHandler->MessageReceived(message);
}

BLooper* BHandler::Looper() const
{
	return fLooper;
}

const char* BHandler::Name() const
{
	return fName.c_str();
}

void BHandler::SetName(const char* name)
{
	fName = name != nullptr ? name : "";
}

BHandler* BHandler::NextHandler() const
{
	return fNextHandler;
}

void BHandler::SetNextHandler(BHandler* handler)
{
	// Linking to itself is ignored, since MessageReceived would then recurse without end.
	if (handler != this)
		fNextHandler = handler;
}

void BHandler::_SetLooper(BLooper* looper)
{
	// Sets the pointer alone; the looper updates its handler list itself.
	fLooper = looper;
}

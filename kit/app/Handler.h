#pragma once

#include <string>

#include "SupportDefs.h"

class BLooper;
class BMessage;

// Something that handles messages. A handler belongs to at most one looper.
class BHandler {
public:
	explicit BHandler(const char* name = nullptr);
	virtual ~BHandler();

	// The default passes the message on to the next handler, if there is one.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	const char* Name() const;
	void SetName(const char* name);
	BHandler* NextHandler() const;
	void SetNextHandler(BHandler* handler);

private:
	friend class BLooper;
	void _SetLooper(BLooper* looper);

	std::string fName;
	BLooper* fLooper;
	BHandler* fNextHandler;
};

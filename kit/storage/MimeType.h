#pragma once

#include <string>

#include "StorageDefs.h"

enum app_verb { B_OPEN = 0 };

// A MIME type and the desktop's preferred application for it. The signature of
// an application is its desktop file id ("firefox.desktop"), the form
// BRoster::Launch takes.
class BMimeType {
public:
	BMimeType();
	BMimeType(const char* type);
	~BMimeType();

	status_t SetTo(const char* type);
	status_t InitCheck() const;
	const char* Type() const;

	// signature must hold B_MIME_TYPE_LENGTH bytes. B_ENTRY_NOT_FOUND when the
	// desktop's associations name no application for this type.
	status_t GetPreferredApp(char* signature, app_verb verb = B_OPEN) const;

	static bool IsValid(const char* type);

private:
	std::string fType;
	status_t fStatus;
};

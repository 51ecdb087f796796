#include "MimeType.h"

#include <cstring>
#include <gio/gio.h>

namespace {

// A character that may stand in a type or subtype: printable ASCII without
// white space and without the separators that MIME reserves.
bool IsTypeCharacter(char character)
{
	if (character <= ' ' || character >= 0x7f)
		return false;
	return strchr("()<>@,;:\\\"[]?=/", character) == nullptr;
}

}  // namespace

BMimeType::BMimeType() : fStatus(B_NO_INIT) {}

BMimeType::BMimeType(const char* type) : fStatus(B_NO_INIT)
{
	SetTo(type);
}

BMimeType::~BMimeType() = default;

status_t BMimeType::SetTo(const char* type)
{
	if (!IsValid(type)) {
		fType.clear();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	fType = type;
	fStatus = B_OK;
	return fStatus;
}

status_t BMimeType::InitCheck() const
{
	return fStatus;
}

const char* BMimeType::Type() const
{
	return fStatus == B_OK ? fType.c_str() : nullptr;
}

// Asks the desktop's own associations (mimeapps.list and the installed desktop
// files) without falling back to an application that merely can open the type.
status_t BMimeType::GetPreferredApp(char* signature, app_verb verb) const
{
	if (signature == nullptr || verb != B_OPEN)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	GAppInfo* app = g_app_info_get_default_for_type(fType.c_str(), FALSE);
	if (app == nullptr)
		return B_ENTRY_NOT_FOUND;
	status_t status = B_OK;
	const char* id = g_app_info_get_id(app);
	if (id == nullptr || id[0] == '\0')
		status = B_ENTRY_NOT_FOUND;
	else if (strlen(id) >= B_MIME_TYPE_LENGTH)
		status = B_NAME_TOO_LONG;
	else
		strcpy(signature, id);
	g_object_unref(app);
	return status;
}

// "supertype" or "supertype/subtype", shorter than B_MIME_TYPE_LENGTH.
bool BMimeType::IsValid(const char* type)
{
	if (type == nullptr || type[0] == '\0' || strlen(type) >= B_MIME_TYPE_LENGTH)
		return false;
	const char* slash = strchr(type, '/');
	for (const char* character = type; *character != '\0'; character++) {
		if (character != slash && !IsTypeCharacter(*character))
			return false;
	}
	return slash == nullptr || (slash != type && slash[1] != '\0');
}

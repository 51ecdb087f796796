/*
 * Stores a message's named values, finds them by name and type, and copies, adds, replaces and
 * removes them. The message owns its Field objects through fFields, while fIndex holds borrowed
 * pointers to the same objects for look-up by name. fIndex is empty up to eight fields and
 * complete above that, so any change to fFields has to keep the two in step. Adding and replacing
 * both pass through ValueFits before anything is stored. Values are raw bytes in strings, and
 * _FindValue hands out a pointer to them instead of a copy.
 */
#include "Message.h"

#include <cstring>
#include <string>
#include <vector>

#include "MessagePrivate.h"

namespace {

// Up to this many fields a walk is as fast as a look-up, and costs nothing to
// keep: the messages the kit passes around stay unindexed.
const size_t kIndexedFrom = 8;

}  // namespace

// The field store of a message: fields in the order their names were first
// added, each of one type with one or more values. Every check of what a value
// may be is made here, on the way in, so that the typed calls, the writer and
// the printer can trust what they find.

namespace BPrivate {

// A result of 0 means that the type has no fixed size, not that its values are empty; ValueFits
// and _AddValue both test for it.
size_t FixedSizeOf(type_code type)
{
	switch (type) {
		case B_BOOL_TYPE:
		case B_CHAR_TYPE:
		case B_INT8_TYPE:
		case B_UINT8_TYPE:
			return 1;
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
		case B_RGB_COLOR_TYPE:
			return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_POINT_TYPE:
			return 8;
		case B_RECT_TYPE:
			return 16;
		case B_POINTER_TYPE:
			return sizeof(void*);
		default:
			return 0;
	}
}

bool ValueFits(type_code type, const uint8* data, size_t size, int nesting)
{
	size_t fixedSize = FixedSizeOf(type);
	if (fixedSize != 0)
		return size == fixedSize;
	// The terminator counts as part of the value: "abc" is stored with size 4, an empty string
	// with size 1, and size 0 is refused before data is read.
	if (type == B_STRING_TYPE)
		return size > 0 && data[size - 1] == '\0';
	if (type == B_MESSAGE_TYPE)
		return ParseFlattened(data, size, nesting, nullptr, nullptr) == B_OK;
	return true;
}

void DeleteFields(std::vector<BMessage::Field*>& fields)
{
	for (BMessage::Field* field : fields)
		delete field;
	fields.clear();
}

}  // namespace BPrivate

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 what) : what(what) {}

BMessage::BMessage(const BMessage& other) : what(other.what)
{
	_CopyFrom(other);
}

BMessage::~BMessage()
{
	MakeEmpty();
}

BMessage& BMessage::operator=(const BMessage& other)
{
	// Assigning a message to itself would otherwise delete the fields about to be copied.
	if (this != &other) {
		MakeEmpty();
		what = other.what;
		_CopyFrom(other);
	}
	return *this;
}

// Expects the message to have no fields yet. Each field is cloned, and the index is rebuilt
// because the other message's index points at its own fields.
void BMessage::_CopyFrom(const BMessage& other)
{
	fFields.reserve(other.fFields.size());
	for (const Field* field : other.fFields)
		fFields.push_back(new Field(*field));
	_Reindex();
}

BMessage::Field* BMessage::_FindField(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	// A non-empty index is trusted fully: a field missing from it would not be found, even though
	// it is in fFields.
	if (!fIndex.empty()) {
		auto found = fIndex.find(name);
		return found != fIndex.end() ? found->second : nullptr;
	}
	for (Field* field : fFields) {
		if (field->name == name)
			return field;
	}
	return nullptr;
}

void BMessage::_Reindex()
{
	fIndex.clear();
	if (fFields.size() <= kIndexedFrom)
		return;
	fIndex.reserve(fFields.size());
	for (Field* field : fFields)
		fIndex.emplace(field->name, field);
}

// #pragma mark - fields

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = int32(field->values.size());
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (fixedSize != nullptr)
		*fixedSize = field->fixedSize;
	return B_OK;
}

status_t BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	// The index counts only fields of the requested type. With fields of type int32, string,
	// int32, asking for int32 at index 1 skips the string and returns the third field; index 2
	// gives B_BAD_INDEX, and a type no field has gives B_BAD_TYPE.
	if (index < 0)
		return B_BAD_INDEX;
	int32 seen = 0;
	for (const Field* field : fFields) {
		if (typeRequested != B_ANY_TYPE && field->type != typeRequested)
			continue;
		if (seen++ != index)
			continue;
		// The name points into the field itself, so it is valid only while that field exists.
		if (nameFound != nullptr)
			*nameFound = field->name.c_str();
		if (typeFound != nullptr)
			*typeFound = field->type;
		if (countFound != nullptr)
			*countFound = int32(field->values.size());
		return B_OK;
	}
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field* field : fFields) {
		if (type == B_ANY_TYPE || field->type == type)
			count++;
	}
	return count;
}

bool BMessage::IsEmpty() const
{
	return fFields.empty();
}

void BMessage::MakeEmpty()
{
	fIndex.clear();
	BPrivate::DeleteFields(fFields);
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	// Walks the list even when an index exists, because erasing needs the position; the remaining
	// fields keep their order.
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if ((*it)->name == name) {
			// Has to come before the delete, since the key is read from the field.
			fIndex.erase((*it)->name);
			delete *it;
			fFields.erase(it);
			// Going from nine fields to eight drops the index; adding a ninth again makes
			// _AddValue rebuild it.
			if (fFields.size() <= kIndexedFrom)
				fIndex.clear();
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (index < 0 || size_t(index) >= field->values.size())
		return B_BAD_INDEX;
	field->values.erase(field->values.begin() + index);
	// A field goes away with its last value, because _AddValue reads values[0] of an existing
	// fixed-size field.
	if (field->values.empty())
		return RemoveName(name);
	return B_OK;
}

// #pragma mark - values

status_t BMessage::_AddValue(const char* name, type_code type, const void* data, size_t size,
	bool fixedSize)
{
	if (name == nullptr || name[0] == '\0' || strlen(name) > UINT16_MAX || type == B_ANY_TYPE
		|| (data == nullptr && size > 0) || size > UINT32_MAX)
		return B_BAD_VALUE;
	const uint8* bytes = static_cast<const uint8*>(data);
	// Checked before the field is created, so a refused value leaves no empty field behind.
	if (!BPrivate::ValueFits(type, bytes, size, 1))
		return B_BAD_VALUE;

	Field* field = _FindField(name);
	if (field == nullptr) {
		// For a type without a fixed size, the first caller decides: if it asks for fixedSize with
		// 12 bytes, later values must also have 12. The flag is ignored once the field exists.
		field = new Field{name, type, fixedSize || BPrivate::FixedSizeOf(type) != 0, {}};
		fFields.push_back(field);
		if (!fIndex.empty())
			fIndex.emplace(field->name, field);
		else if (fFields.size() > kIndexedFrom)
			_Reindex();
	} else if (field->type != type)
		return B_BAD_TYPE;
	else if (field->fixedSize && size != field->values[0].size())
		return B_BAD_VALUE;
	field->values.emplace_back(static_cast<const char*>(data), size);
	return B_OK;
}

// The result points into the field's list of values, so adding to or removing from the field can
// invalidate it. B_ANY_TYPE skips the type check.
status_t BMessage::_FindValue(const char* name, type_code type, int32 index,
	const std::string** value) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->values.size())
		return B_BAD_INDEX;
	*value = &field->values[index];
	return B_OK;
}

status_t BMessage::_ReplaceValue(const char* name, type_code type, int32 index, const void* data,
	size_t size)
{
	if (name == nullptr || (data == nullptr && size > 0) || size > UINT32_MAX)
		return B_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->values.size())
		return B_BAD_INDEX;
	// A fixed-size field keeps its size even when the value being replaced is its only one.
	if (!BPrivate::ValueFits(type, static_cast<const uint8*>(data), size, 1)
		|| (field->fixedSize && size != field->values[0].size()))
		return B_BAD_VALUE;
	field->values[index].assign(static_cast<const char*>(data), size);
	return B_OK;
}

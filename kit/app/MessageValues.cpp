/*
 * Translates between C++ values and the byte strings the field store keeps. Adding, finding and
 * replacing all end in _AddValue, _FindValue or _ReplaceValue, which take a name, a type code and,
 * except for adding, an index. Fixed-size values travel as their object bytes, strings with their
 * terminating zero and sub-messages in flattened form. Finding by reference gives a pointer into
 * the message's own storage, while the other finders copy the value out.
 */
#include "Message.h"

#include <cstring>
#include <string>

#include "MessagePrivate.h"

// The typed calls of BMessage. Each one turns its value into bytes, or bytes
// back into a value, and leaves every check to the field store.

namespace {

// The index-th value of a fixed-size type; value is left as it is when there
// is none.
template <typename Type>
status_t FindFixed(const BMessage& message, const char* name, type_code type, int32 index,
	Type* value)
{
	// Checked here because FindData only sees the local data pointer and could not notice a
	// missing destination.
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data;
	// The size is not asked for: a value stored under a fixed-size type has exactly that type's
	// size, which is what FromBytes copies. Type and type code must therefore agree in every call
	// of this template.
	status_t status = message.FindData(name, type, index, &data, nullptr);
	if (status == B_OK)
		*value = BPrivate::FromBytes<Type>(data);
	return status;
}

}  // namespace

// #pragma mark - adding

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32 /*count*/)
{
	// Must come before the cast: -1 as a size_t would be the largest possible size.
	if (numBytes < 0)
		return B_BAD_VALUE;
	return _AddValue(name, type, data, size_t(numBytes), isFixedSize);
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The terminating zero is part of the stored value, so "abc" takes 4 bytes and an empty string
	// 1.
	return _AddValue(name, B_STRING_TYPE, string, strlen(string) + 1, false);
}

status_t BMessage::AddString(const char* name, const std::string& string)
{
	// c_str() guarantees a zero behind the last character, so reading size() + 1 bytes stays
	// within the string.
	return _AddValue(name, B_STRING_TYPE, string.c_str(), string.size() + 1, false);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::string flat;
	// The sub-message is stored as a snapshot: later changes to *message do not reach the stored
	// bytes. A failure to flatten returns before this message is touched.
	status_t status = BPrivate::FlattenToString(*message, &flat);
	if (status != B_OK)
		return status;
	return _AddValue(name, B_MESSAGE_TYPE, flat.data(), flat.size(), false);
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	// The address of the parameter is passed, so the pointer itself is stored and not what it
	// points to. The message takes no ownership of the target.
	return _AddValue(name, B_POINTER_TYPE, &pointer, sizeof(pointer), true);
}

// #pragma mark - finding

status_t BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	// On success *data points at the stored bytes, with no copy made, so it must not be used once
	// that value is replaced or the message is gone. On failure neither output is written.
	if (data == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, type, index, &value);
	if (status != B_OK)
		return status;
	*data = value->data();
	if (numBytes != nullptr)
		*numBytes = ssize_t(value->size());
	return B_OK;
}

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, B_STRING_TYPE, index, &value);
	// The caller gets the message's own characters and must not free them; the std::string
	// overload below makes a copy that outlives the message.
	if (status == B_OK)
		*string = value->c_str();
	return status;
}

status_t BMessage::FindString(const char* name, std::string* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, B_STRING_TYPE, 0, &value);
	// Leaves out the stored terminating zero: 4 stored bytes become a string of length 3. The
	// subtraction relies on the store's rule that a string value holds at least that zero; with no
	// bytes at all it would wrap around.
	if (status == B_OK)
		string->assign(value->data(), value->size() - 1);
	return status;
}

const char* BMessage::FindString(const char* name, int32 index) const
{
	// Stays nullptr when the lookup fails, which is how this overload reports a missing string, as
	// it returns no status.
	const char* string = nullptr;
	FindString(name, index, &string);
	return string;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, B_MESSAGE_TYPE, index, &value);
	if (status != B_OK)
		return status;
	// Rebuilds an independent message from the stored bytes, so changing the result does not alter
	// the value kept here. A missing value has already returned above, with *message untouched.
	return message->Unflatten(value->data(), ssize_t(value->size()));
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindFixed(*this, name, B_POINTER_TYPE, 0, pointer);
}

status_t BMessage::FindInt32(const char* name, int32* value) const
{
	return FindFixed(*this, name, B_INT32_TYPE, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	return FindFixed(*this, name, B_INT32_TYPE, index, value);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	return FindFixed(*this, name, B_RECT_TYPE, index, rect);
}

// #pragma mark - fixed-size types

// Every fixed-size type is added as its bytes and found by value, with the
// type's default when there is nothing to read.
#define DEFINE_FIXED_TYPE(Name, Type, typeCode, defaultValue)                                      \
	status_t BMessage::Add##Name(const char* name, Type value)                                     \
	{                                                                                              \
		return _AddValue(name, typeCode, &value, sizeof(value), true);                             \
	}                                                                                              \
	Type BMessage::Find##Name(const char* name, int32 index) const                                 \
	{                                                                                              \
		Type value = defaultValue;                                                                 \
		FindFixed(*this, name, typeCode, index, &value);                                           \
		return value;                                                                              \
	}

// A change in one of these sizes would change the bytes that are stored and flattened, so it stops
// the build instead.
static_assert(sizeof(bool) == 1 && sizeof(BPoint) == 8 && sizeof(BRect) == 16,
	"fixed-size values are stored as their bytes");

// This line yields AddInt8 and a FindInt8 that returns its value directly. Such a finder drops the
// status, so a stored 0 and a missing field look alike; a caller that must tell them apart needs
// HasData or a finder that returns a status.
DEFINE_FIXED_TYPE(Int8, int8, B_INT8_TYPE, 0)
DEFINE_FIXED_TYPE(Int16, int16, B_INT16_TYPE, 0)
DEFINE_FIXED_TYPE(Int32, int32, B_INT32_TYPE, 0)
DEFINE_FIXED_TYPE(Int64, int64, B_INT64_TYPE, 0)
DEFINE_FIXED_TYPE(Bool, bool, B_BOOL_TYPE, false)
DEFINE_FIXED_TYPE(Float, float, B_FLOAT_TYPE, 0.0f)
DEFINE_FIXED_TYPE(Double, double, B_DOUBLE_TYPE, 0.0)
DEFINE_FIXED_TYPE(Point, BPoint, B_POINT_TYPE, BPoint())
DEFINE_FIXED_TYPE(Rect, BRect, B_RECT_TYPE, BRect())

#undef DEFINE_FIXED_TYPE

// #pragma mark - replacing

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	if (numBytes < 0)
		return B_BAD_VALUE;
	// Index 0: without an index parameter, a replacing call changes the first value of the field.
	return _ReplaceValue(name, type, 0, data, size_t(numBytes));
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The new string may be longer or shorter than the old one, since its size is passed along
	// with it.
	return _ReplaceValue(name, B_STRING_TYPE, index, string, strlen(string) + 1);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const std::string& string)
{
	return _ReplaceValue(name, B_STRING_TYPE, index, string.c_str(), string.size() + 1);
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::string flat;
	// Flattened in full before the store is touched, so the old sub-message stays in place when
	// this fails.
	status_t status = BPrivate::FlattenToString(*message, &flat);
	if (status != B_OK)
		return status;
	return _ReplaceValue(name, B_MESSAGE_TYPE, 0, flat.data(), flat.size());
}

status_t BMessage::ReplaceInt32(const char* name, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, 0, &value, sizeof(value));
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	return _ReplaceValue(name, B_BOOL_TYPE, 0, &value, sizeof(value));
}

status_t BMessage::ReplacePoint(const char* name, BPoint point)
{
	return _ReplaceValue(name, B_POINT_TYPE, 0, &point, sizeof(point));
}

status_t BMessage::ReplaceRect(const char* name, BRect rect)
{
	return _ReplaceValue(name, B_RECT_TYPE, 0, &rect, sizeof(rect));
}

// #pragma mark - presence

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const std::string* value;
	// The value found is ignored and only the status counts: an unknown name, another type or an
	// index past the last value all give false.
	return _FindValue(name, type, index, &value) == B_OK;
}

bool BMessage::HasString(const char* name, int32 index) const
{
	return HasData(name, B_STRING_TYPE, index);
}

bool BMessage::HasInt32(const char* name, int32 index) const
{
	return HasData(name, B_INT32_TYPE, index);
}

bool BMessage::HasInt64(const char* name, int32 index) const
{
	return HasData(name, B_INT64_TYPE, index);
}

bool BMessage::HasMessage(const char* name, int32 index) const
{
	return HasData(name, B_MESSAGE_TYPE, index);
}

// A stored null pointer still counts as present, because the lookup's status is tested and not the
// pointer.
bool BMessage::HasPointer(const char* name, int32 index) const
{
	return HasData(name, B_POINTER_TYPE, index);
}

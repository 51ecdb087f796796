#include "Message.h"

#include <bit>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "DataIO.h"

// A message keeps its fields in the order their names were first added. Each
// field holds one type and one or more values; every value is kept as its
// bytes (strings with their terminating zero), a sub-message as its flattened
// form, so that copying and flattening never recurse.
//
// The flattened form, version 1. Every number is little-endian.
//
//   header, 20 bytes:
//     uint32 magic        'N' 'V' 'M' 'F' (the bytes in this order)
//     uint16 version      1
//     uint16 flags        0 (no flags are defined; readers refuse others)
//     uint32 size         bytes of the whole message, header included
//     uint32 what
//     uint32 fieldCount
//   then fieldCount fields, each:
//     uint32 type         the type code
//     uint16 nameLength   1 or more; the name follows without a zero
//     uint16 flags        bit 0: fixed size (every value has one length);
//                         the other bits are 0
//     uint32 valueCount   1 or more
//     nameLength bytes    the name
//     valueCount times:   uint32 length, then length bytes of the value
//
// Numbers inside values are in the machine's own order, which the build
// requires to be little-endian. A value of a fixed-size type has exactly that
// type's size; a string value ends with its zero byte; a message value is
// itself a flattened message, nested at most kMaxNesting deep. Pointer fields
// are not flattened: an address means nothing to another process, and one read
// from a file must never be handed out. Field names are unique. The fields end
// exactly at size; whatever follows a message is not part of it, so a reader
// takes exactly one message from a longer file.
//
// Readers check every count and length against the bytes that are really there
// before they allocate or copy anything.

static_assert(std::endian::native == std::endian::little,
	"flattened messages keep numbers in little-endian order");

struct BMessage::Field {
	std::string name;
	type_code type;
	bool fixedSize;
	std::vector<std::string> values;
};

namespace {

const uint32 kMagic = 0x464d564e;  // "NVMF" read as little-endian
const uint16 kVersion = 1;
const size_t kHeaderSize = 20;
const size_t kFieldHeaderSize = 12;
// A field with a one-byte name and one empty value.
const size_t kSmallestField = kFieldHeaderSize + 1 + 4;
const uint16 kFieldFixedSize = 0x0001;
const int kMaxNesting = 32;

// The size of a value of the type, or 0 when values of the type vary in size.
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

class Reader {
public:
	Reader(const uint8* data, size_t size) : fData(data), fLeft(size) {}

	size_t Left() const { return fLeft; }

	bool Bytes(size_t count, const uint8** bytes)
	{
		if (count > fLeft)
			return false;
		*bytes = fData;
		fData += count;
		fLeft -= count;
		return true;
	}

	bool U16(uint16* value)
	{
		const uint8* bytes;
		if (!Bytes(2, &bytes))
			return false;
		*value = uint16(bytes[0] | bytes[1] << 8);
		return true;
	}

	bool U32(uint32* value)
	{
		const uint8* bytes;
		if (!Bytes(4, &bytes))
			return false;
		*value = uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16
				 | uint32(bytes[3]) << 24;
		return true;
	}

private:
	const uint8* fData;
	size_t fLeft;
};

void PutU16(std::string& out, uint16 value)
{
	out.push_back(char(value & 0xff));
	out.push_back(char(value >> 8));
}

void PutU32(std::string& out, uint32 value)
{
	for (int shift = 0; shift < 32; shift += 8)
		out.push_back(char((value >> shift) & 0xff));
}

struct Header {
	uint32 size;
	uint32 what;
	uint32 fieldCount;
};

// Reads and checks the header of a message of which available bytes are there.
status_t ReadHeader(const uint8* data, size_t available, Header* header)
{
	if (available < kHeaderSize)
		return B_BAD_DATA;
	Reader reader(data, kHeaderSize);
	uint32 magic;
	uint16 version;
	uint16 flags;
	reader.U32(&magic);
	reader.U16(&version);
	reader.U16(&flags);
	reader.U32(&header->size);
	reader.U32(&header->what);
	reader.U32(&header->fieldCount);
	if (magic != kMagic)
		return B_NOT_A_MESSAGE;
	if (version != kVersion || flags != 0 || header->size < kHeaderSize)
		return B_BAD_DATA;
	if ((header->size - kHeaderSize) / kSmallestField < header->fieldCount)
		return B_BAD_DATA;
	return B_OK;
}

status_t ParseMessage(const uint8* data, size_t size, int depth, uint32* what,
	std::vector<BMessage::Field*>* fields);

// Whether a value may be stored under the type; nesting is the depth a
// sub-message value would have.
bool ValueFits(type_code type, const uint8* data, size_t size, int nesting)
{
	size_t fixedSize = FixedSizeOf(type);
	if (fixedSize != 0)
		return size == fixedSize;
	if (type == B_STRING_TYPE)
		return size > 0 && data[size - 1] == '\0';
	if (type == B_MESSAGE_TYPE)
		return ParseMessage(data, size, nesting, nullptr, nullptr) == B_OK;
	return true;
}

}  // namespace

namespace {

// Checks one flattened message of exactly size bytes and, when fields is given,
// builds its fields into it. depth counts the messages around this one.
status_t ParseMessage(const uint8* data, size_t size, int depth, uint32* what,
	std::vector<BMessage::Field*>* fields)
{
	if (depth > kMaxNesting)
		return B_BAD_DATA;
	Header header;
	status_t status = ReadHeader(data, size, &header);
	if (status != B_OK)
		return status;
	if (header.size != size)
		return B_BAD_DATA;

	Reader reader(data + kHeaderSize, size - kHeaderSize);
	std::unordered_set<std::string_view> names;
	for (uint32 i = 0; i < header.fieldCount; i++) {
		uint32 type;
		uint16 nameLength;
		uint16 flags;
		uint32 valueCount;
		const uint8* name;
		if (!reader.U32(&type) || !reader.U16(&nameLength) || !reader.U16(&flags)
			|| !reader.U32(&valueCount) || nameLength == 0 || !reader.Bytes(nameLength, &name))
			return B_BAD_DATA;
		if ((flags & ~kFieldFixedSize) != 0 || valueCount == 0 || type == B_POINTER_TYPE
			|| type == B_ANY_TYPE || reader.Left() / 4 < valueCount)
			return B_BAD_DATA;
		std::string_view nameView(reinterpret_cast<const char*>(name), nameLength);
		if (memchr(name, '\0', nameLength) != nullptr || !names.insert(nameView).second)
			return B_BAD_DATA;

		BMessage::Field* field = nullptr;
		if (fields != nullptr) {
			field = new BMessage::Field{std::string(nameView), type, (flags & kFieldFixedSize) != 0,
				{}};
			fields->push_back(field);
			field->values.reserve(valueCount);
		}
		uint32 firstLength = 0;
		for (uint32 v = 0; v < valueCount; v++) {
			uint32 length;
			const uint8* value;
			if (!reader.U32(&length) || !reader.Bytes(length, &value))
				return B_BAD_DATA;
			if (v == 0)
				firstLength = length;
			else if ((flags & kFieldFixedSize) != 0 && length != firstLength)
				return B_BAD_DATA;
			if (!ValueFits(type, value, length, depth + 1))
				return B_BAD_DATA;
			if (field != nullptr)
				field->values.emplace_back(reinterpret_cast<const char*>(value), length);
		}
	}
	if (reader.Left() != 0)
		return B_BAD_DATA;
	if (what != nullptr)
		*what = header.what;
	return B_OK;
}

void DeleteFields(std::vector<BMessage::Field*>& fields)
{
	for (BMessage::Field* field : fields)
		delete field;
	fields.clear();
}

// The flattened form of message, in a buffer of its own.
status_t FlattenToString(const BMessage& message, std::string* flat)
{
	ssize_t size = message.FlattenedSize();
	if (size < 0)
		return status_t(size);
	flat->assign(size_t(size), '\0');
	return message.Flatten(flat->data(), size);
}

}  // namespace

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
	if (this != &other) {
		MakeEmpty();
		what = other.what;
		_CopyFrom(other);
	}
	return *this;
}

void BMessage::_CopyFrom(const BMessage& other)
{
	fFields.reserve(other.fFields.size());
	for (const Field* field : other.fFields)
		fFields.push_back(new Field(*field));
}

BMessage::Field* BMessage::_FindField(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (Field* field : fFields) {
		if (field->name == name)
			return field;
	}
	return nullptr;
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
	if (index < 0)
		return B_BAD_INDEX;
	int32 seen = 0;
	for (const Field* field : fFields) {
		if (typeRequested != B_ANY_TYPE && field->type != typeRequested)
			continue;
		if (seen++ != index)
			continue;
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
	DeleteFields(fFields);
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if ((*it)->name == name) {
			delete *it;
			fFields.erase(it);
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
	if (field->values.empty())
		return RemoveName(name);
	return B_OK;
}

// #pragma mark - adding

status_t BMessage::_AddValue(const char* name, type_code type, const void* data, size_t size,
	bool fixedSize)
{
	if (name == nullptr || name[0] == '\0' || strlen(name) > UINT16_MAX || type == B_ANY_TYPE
		|| (data == nullptr && size > 0) || size > UINT32_MAX)
		return B_BAD_VALUE;
	const uint8* bytes = static_cast<const uint8*>(data);
	if (!ValueFits(type, bytes, size, 1))
		return B_BAD_VALUE;

	Field* field = _FindField(name);
	if (field == nullptr) {
		field = new Field{name, type, fixedSize || FixedSizeOf(type) != 0, {}};
		fFields.push_back(field);
	} else if (field->type != type)
		return B_BAD_TYPE;
	else if (field->fixedSize && size != field->values[0].size())
		return B_BAD_VALUE;
	field->values.emplace_back(static_cast<const char*>(data), size);
	return B_OK;
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32 /*count*/)
{
	if (numBytes < 0)
		return B_BAD_VALUE;
	return _AddValue(name, type, data, size_t(numBytes), isFixedSize);
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return _AddValue(name, B_STRING_TYPE, string, strlen(string) + 1, false);
}

status_t BMessage::AddString(const char* name, const std::string& string)
{
	return _AddValue(name, B_STRING_TYPE, string.c_str(), string.size() + 1, false);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::string flat;
	status_t status = FlattenToString(*message, &flat);
	if (status != B_OK)
		return status;
	return _AddValue(name, B_MESSAGE_TYPE, flat.data(), flat.size(), false);
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	return _AddValue(name, B_POINTER_TYPE, &pointer, sizeof(pointer), true);
}

// #pragma mark - finding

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

status_t BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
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
	if (status == B_OK)
		*string = value->c_str();
	return status;
}

status_t BMessage::FindString(const char* name, std::string* string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, std::string* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, B_STRING_TYPE, index, &value);
	if (status == B_OK)
		string->assign(value->data(), value->size() - 1);
	return status;
}

const char* BMessage::FindString(const char* name, int32 index) const
{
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
	return message->Unflatten(value->data(), ssize_t(value->size()));
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindPointer(name, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	if (pointer == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = _FindValue(name, B_POINTER_TYPE, index, &value);
	if (status == B_OK)
		memcpy(pointer, value->data(), sizeof(*pointer));
	return status;
}

// #pragma mark - replacing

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
	if (!ValueFits(type, static_cast<const uint8*>(data), size, 1)
		|| (field->fixedSize && size != field->values[0].size()))
		return B_BAD_VALUE;
	field->values[index].assign(static_cast<const char*>(data), size);
	return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	if (numBytes < 0)
		return B_BAD_VALUE;
	return _ReplaceValue(name, type, index, data, size_t(numBytes));
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return _ReplaceValue(name, B_STRING_TYPE, index, string, strlen(string) + 1);
}

status_t BMessage::ReplaceString(const char* name, const std::string& string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const std::string& string)
{
	return _ReplaceValue(name, B_STRING_TYPE, index, string.c_str(), string.size() + 1);
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::string flat;
	status_t status = FlattenToString(*message, &flat);
	if (status != B_OK)
		return status;
	return _ReplaceValue(name, B_MESSAGE_TYPE, index, flat.data(), flat.size());
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return ReplacePointer(name, 0, pointer);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	return _ReplaceValue(name, B_POINTER_TYPE, index, &pointer, sizeof(pointer));
}

// #pragma mark - presence

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const std::string* value;
	return _FindValue(name, type, index, &value) == B_OK;
}

bool BMessage::HasString(const char* name, int32 index) const
{
	return HasData(name, B_STRING_TYPE, index);
}
bool BMessage::HasMessage(const char* name, int32 index) const
{
	return HasData(name, B_MESSAGE_TYPE, index);
}
bool BMessage::HasPointer(const char* name, int32 index) const
{
	return HasData(name, B_POINTER_TYPE, index);
}

// #pragma mark - fixed-size families

namespace {

template <typename Type> Type FromBytes(const std::string& bytes)
{
	Type value;
	memcpy(&value, bytes.data(), sizeof(value));
	return value;
}

// A stored byte other than 0 and 1 (from a file, say) must still read as a
// proper bool.
template <> bool FromBytes<bool>(const std::string& bytes)
{
	return bytes[0] != 0;
}

}  // namespace

#define DEFINE_FIXED_FAMILY(Name, Type, typeCode, defaultValue)                                    \
	status_t BMessage::Add##Name(const char* name, Type value)                                     \
	{                                                                                              \
		return _AddValue(name, typeCode, &value, sizeof(value), true);                             \
	}                                                                                              \
	status_t BMessage::Find##Name(const char* name, Type* value) const                             \
	{                                                                                              \
		return Find##Name(name, 0, value);                                                         \
	}                                                                                              \
	status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const                \
	{                                                                                              \
		if (value == nullptr)                                                                      \
			return B_BAD_VALUE;                                                                    \
		const std::string* stored;                                                                 \
		status_t status = _FindValue(name, typeCode, index, &stored);                              \
		if (status == B_OK)                                                                        \
			*value = FromBytes<Type>(*stored);                                                     \
		return status;                                                                             \
	}                                                                                              \
	Type BMessage::Find##Name(const char* name, int32 index) const                                 \
	{                                                                                              \
		Type value = defaultValue;                                                                 \
		Find##Name(name, index, &value);                                                           \
		return value;                                                                              \
	}                                                                                              \
	status_t BMessage::Replace##Name(const char* name, Type value)                                 \
	{                                                                                              \
		return Replace##Name(name, 0, value);                                                      \
	}                                                                                              \
	status_t BMessage::Replace##Name(const char* name, int32 index, Type value)                    \
	{                                                                                              \
		return _ReplaceValue(name, typeCode, index, &value, sizeof(value));                        \
	}                                                                                              \
	bool BMessage::Has##Name(const char* name, int32 index) const                                  \
	{                                                                                              \
		return HasData(name, typeCode, index);                                                     \
	}

static_assert(sizeof(bool) == 1 && sizeof(BPoint) == 8 && sizeof(BRect) == 16,
	"fixed-size values are stored as their bytes");

DEFINE_FIXED_FAMILY(Int8, int8, B_INT8_TYPE, 0)
DEFINE_FIXED_FAMILY(Int16, int16, B_INT16_TYPE, 0)
DEFINE_FIXED_FAMILY(Int32, int32, B_INT32_TYPE, 0)
DEFINE_FIXED_FAMILY(Int64, int64, B_INT64_TYPE, 0)
DEFINE_FIXED_FAMILY(Bool, bool, B_BOOL_TYPE, false)
DEFINE_FIXED_FAMILY(Float, float, B_FLOAT_TYPE, 0.0f)
DEFINE_FIXED_FAMILY(Double, double, B_DOUBLE_TYPE, 0.0)
DEFINE_FIXED_FAMILY(Point, BPoint, B_POINT_TYPE, BPoint())
DEFINE_FIXED_FAMILY(Rect, BRect, B_RECT_TYPE, BRect())

#undef DEFINE_FIXED_FAMILY

// #pragma mark - flattening

ssize_t BMessage::FlattenedSize() const
{
	uint64 size = kHeaderSize;
	for (const Field* field : fFields) {
		if (field->type == B_POINTER_TYPE)
			continue;
		size += kFieldHeaderSize + field->name.size();
		for (const std::string& value : field->values)
			size += 4 + value.size();
	}
	if (size > UINT32_MAX || size > uint64(SSIZE_MAX))
		return B_BAD_VALUE;
	return ssize_t(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	ssize_t needed = FlattenedSize();
	if (needed < 0)
		return status_t(needed);
	if (size < needed)
		return B_BAD_VALUE;

	std::string out;
	out.reserve(size_t(needed));
	PutU32(out, kMagic);
	PutU16(out, kVersion);
	PutU16(out, 0);
	PutU32(out, uint32(needed));
	PutU32(out, what);
	PutU32(out, uint32(CountNames(B_ANY_TYPE) - CountNames(B_POINTER_TYPE)));
	for (const Field* field : fFields) {
		if (field->type == B_POINTER_TYPE)
			continue;
		PutU32(out, field->type);
		PutU16(out, uint16(field->name.size()));
		PutU16(out, field->fixedSize ? kFieldFixedSize : 0);
		PutU32(out, uint32(field->values.size()));
		out += field->name;
		for (const std::string& value : field->values) {
			PutU32(out, uint32(value.size()));
			out += value;
		}
	}
	memcpy(buffer, out.data(), out.size());
	return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	std::string flat;
	status_t status = FlattenToString(*this, &flat);
	if (status != B_OK)
		return status;

	size_t written = 0;
	while (written < flat.size()) {
		ssize_t result = stream->Write(flat.data() + written, flat.size() - written);
		if (result < 0)
			return status_t(result);
		if (result == 0)
			return B_IO_ERROR;
		written += size_t(result);
	}
	if (size != nullptr)
		*size = ssize_t(flat.size());
	return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
	// The buffer may be one of this message's own values, so it is read in
	// full before anything here changes.
	std::vector<Field*> fields;
	uint32 newWhat = 0;
	status_t status = B_BAD_VALUE;
	if (buffer != nullptr && size >= 0) {
		const uint8* data = reinterpret_cast<const uint8*>(buffer);
		Header header;
		status = ReadHeader(data, size_t(size), &header);
		if (status == B_OK && header.size > size_t(size))
			status = B_BAD_DATA;
		if (status == B_OK)
			status = ParseMessage(data, header.size, 0, &newWhat, &fields);
	}
	MakeEmpty();
	if (status != B_OK) {
		DeleteFields(fields);
		return status;
	}
	fFields.swap(fields);
	what = newWhat;
	return B_OK;
}

namespace {

// Reads exactly size bytes unless the stream ends or fails first.
status_t ReadFully(BDataIO* stream, char* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t result = stream->Read(buffer + done, size - done);
		if (result < 0)
			return status_t(result);
		if (result == 0)
			return B_BAD_DATA;
		done += size_t(result);
	}
	return B_OK;
}

}  // namespace

status_t BMessage::Unflatten(BDataIO* stream)
{
	MakeEmpty();
	if (stream == nullptr)
		return B_BAD_VALUE;

	std::string flat(kHeaderSize, '\0');
	status_t status = ReadFully(stream, flat.data(), kHeaderSize);
	if (status != B_OK)
		return status;
	Header header;
	status = ReadHeader(reinterpret_cast<const uint8*>(flat.data()), kHeaderSize, &header);
	if (status != B_OK)
		return status;

	// A stream that knows its size cannot hold more than what is left of it.
	if (BPositionIO* positioned = dynamic_cast<BPositionIO*>(stream)) {
		off_t total;
		if (positioned->GetSize(&total) == B_OK
			&& total - positioned->Position() < off_t(header.size - kHeaderSize))
			return B_BAD_DATA;
	}

	// Grow the buffer with what has really arrived, so that a size that lies
	// costs no more memory than the stream holds.
	const size_t kChunk = 64 * 1024;
	while (flat.size() < header.size) {
		size_t want = std::min<size_t>(header.size - flat.size(), std::max(flat.size(), kChunk));
		size_t offset = flat.size();
		flat.resize(offset + want);
		status = ReadFully(stream, flat.data() + offset, want);
		if (status != B_OK)
			return status;
	}
	return Unflatten(flat.data(), ssize_t(flat.size()));
}

// #pragma mark - printing

namespace {

void PrintCode(uint32 code)
{
	char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), '\0'};
	bool printable = true;
	for (int i = 0; i < 4; i++)
		printable = printable && isprint(static_cast<unsigned char>(text[i]));
	if (printable)
		printf("'%s'", text);
	else
		printf("0x%" PRIx32, code);
}

void PrintMessage(const BMessage& message, int indent);

// Sub-messages are printed in full: their nesting was bounded when they were
// stored.
void PrintValue(type_code type, const char* data, size_t size, int indent)
{
	std::string value(data, size);
	switch (type) {
		case B_STRING_TYPE:
			printf("string(\"%s\", %zu bytes)", value.c_str(), value.size());
			break;
		case B_INT8_TYPE:
			printf("int8(%d)", int(FromBytes<int8>(value)));
			break;
		case B_INT16_TYPE:
			printf("int16(%d)", int(FromBytes<int16>(value)));
			break;
		case B_INT32_TYPE:
			printf("int32(%" PRId32 ")", FromBytes<int32>(value));
			break;
		case B_INT64_TYPE:
			printf("int64(%" PRId64 ")", FromBytes<int64>(value));
			break;
		case B_BOOL_TYPE:
			printf("bool(%s)", FromBytes<bool>(value) ? "true" : "false");
			break;
		case B_FLOAT_TYPE:
			printf("float(%.4f)", FromBytes<float>(value));
			break;
		case B_DOUBLE_TYPE:
			printf("double(%.8f)", FromBytes<double>(value));
			break;
		case B_POINT_TYPE: {
			BPoint point = FromBytes<BPoint>(value);
			printf("BPoint(x:%.1f, y:%.1f)", point.x, point.y);
			break;
		}
		case B_RECT_TYPE: {
			BRect rect = FromBytes<BRect>(value);
			printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)", rect.left, rect.top, rect.right,
				rect.bottom);
			break;
		}
		case B_POINTER_TYPE:
			printf("pointer(%p)", FromBytes<void*>(value));
			break;
		case B_MESSAGE_TYPE: {
			BMessage message;
			if (message.Unflatten(data, ssize_t(size)) == B_OK)
				PrintMessage(message, indent + 1);
			else
				printf("message(%zu bytes)", size);
			break;
		}
		default:
			PrintCode(type);
			printf("(%zu bytes)", size);
			break;
	}
}

void PrintMessage(const BMessage& message, int indent)
{
	printf("BMessage(");
	PrintCode(message.what);
	printf(") {\n");
	const char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 index = 0; index < count; index++) {
			printf("%*s", (indent + 1) * 8, "");
			if (count == 1)
				printf("%s = ", name);
			else
				printf("%s[%" PRId32 "] = ", name, index);
			const void* data = nullptr;
			ssize_t size = 0;
			message.FindData(name, type, index, &data, &size);
			PrintValue(type, static_cast<const char*>(data), size_t(size), indent);
			printf("\n");
		}
	}
	printf("%*s}", indent * 8, "");
}

}  // namespace

void BMessage::PrintToStream() const
{
	PrintMessage(*this, 0);
	printf("\n");
	fflush(stdout);
}

#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Point.h"
#include "Rect.h"
#include "SupportDefs.h"

class BDataIO;

// A message: a what code and named, typed fields, each name holding one or more
// values of one type, in the order they were added.
//
// Two families of finds: the status-returning ones (FindString(name, &text))
// report an absent name or index as B_NAME_NOT_FOUND / B_BAD_INDEX and a wrong
// type as B_BAD_TYPE, leaving the output untouched; the value-returning ones
// (FindString(name), FindInt32(name) ...) read index 0 unless told otherwise
// and yield nullptr, 0, false, (0, 0) or the rectangle (0, 0, -1, -1) when there
// is nothing to read.
class BMessage {
public:
	uint32 what;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	virtual ~BMessage();

	BMessage& operator=(const BMessage& other);

	// Fields.
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	// The index-th field of the given type (B_ANY_TYPE for every field), in the
	// order the names were first added.
	status_t GetInfo(type_code typeRequested, int32 index, const char** nameFound,
		type_code* typeFound, int32* countFound = nullptr) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	void MakeEmpty();
	status_t RemoveName(const char* name);
	status_t RemoveData(const char* name, int32 index = 0);
	void PrintToStream() const;

	// Adding. Adding to a name that holds another type fails with B_BAD_TYPE.
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);
	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const std::string& string);
	status_t AddInt8(const char* name, int8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddRect(const char* name, BRect rect);
	status_t AddMessage(const char* name, const BMessage* message);
	status_t AddPointer(const char* name, const void* pointer);

	// Status-returning finds.
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, std::string* string) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	status_t FindPointer(const char* name, void** pointer) const;

	// Value-returning finds.
	const char* FindString(const char* name, int32 index = 0) const;
	int8 FindInt8(const char* name, int32 index = 0) const;
	int16 FindInt16(const char* name, int32 index = 0) const;
	int32 FindInt32(const char* name, int32 index = 0) const;
	int64 FindInt64(const char* name, int32 index = 0) const;
	bool FindBool(const char* name, int32 index = 0) const;
	float FindFloat(const char* name, int32 index = 0) const;
	double FindDouble(const char* name, int32 index = 0) const;
	BPoint FindPoint(const char* name, int32 index = 0) const;
	BRect FindRect(const char* name, int32 index = 0) const;

	// Replacing the value at an index (0 unless told otherwise); B_NAME_NOT_FOUND,
	// B_BAD_INDEX or B_BAD_TYPE when there is no such value to replace.
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceString(const char* name, int32 index, const std::string& string);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplacePoint(const char* name, BPoint point);
	status_t ReplaceRect(const char* name, BRect rect);
	status_t ReplaceMessage(const char* name, const BMessage* message);

	// Presence of a value of that type at that index.
	bool HasData(const char* name, type_code type, int32 index = 0) const;
	bool HasString(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;

	// Flattening. Flatten(stream) writes one message from the stream's current
	// position; Unflatten(stream) reads one back from there and leaves the
	// position just behind it. A truncated, corrupt or hostile input gives an
	// error status and leaves this message empty; it never allocates more than
	// the input holds.
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
	status_t Unflatten(const char* buffer, ssize_t size);
	status_t Unflatten(BDataIO* stream);

	// One named field and its values; defined in MessagePrivate.h.
	struct Field;

private:
	std::vector<Field*> fFields;
	// The fields by name once there are more than a few, so that a message of
	// thousands of fields (a settings file's list of services, "Item0" ...)
	// is built and read in linear time. Empty, or holding every field; only
	// the calls that change the fields change it, so a const message is
	// never written to. The keys are the fields' own names.
	std::unordered_map<std::string_view, Field*> fIndex;

	Field* _FindField(const char* name) const;
	// Builds fIndex for the fields there are, or empties it for a few.
	void _Reindex();
	status_t _FindValue(const char* name, type_code type, int32 index,
		const std::string** value) const;
	status_t _AddValue(const char* name, type_code type, const void* data, size_t size,
		bool fixedSize);
	status_t _ReplaceValue(const char* name, type_code type, int32 index, const void* data,
		size_t size);
	void _CopyFrom(const BMessage& other);
};

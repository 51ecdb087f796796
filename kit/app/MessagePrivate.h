#pragma once

// What the files of BMessage share; not part of the public kit.
//
//   Message.cpp        the field store: names, types, values, their checks
//   MessageValues.cpp  the typed Add, Find, Replace and Has calls over it
//   MessageFormat.cpp  the flattened form (the settings file's format): its
//                      description, the writer and the defensive reader
//   MessagePrint.cpp   PrintToStream

#include <cstring>
#include <string>
#include <vector>

#include "Message.h"

// One named field: one type and one or more values. Every value is kept as its
// bytes (strings with their terminating zero, a sub-message as its flattened
// form), so that copying and flattening never recurse.
struct BMessage::Field {
	std::string name;
	type_code type;
	bool fixedSize;
	std::vector<std::string> values;
};

namespace BPrivate {

// The size of a value of the type, or 0 when values of the type vary in size.
size_t FixedSizeOf(type_code type);

// Whether size bytes at data may be stored under the type: exactly the size of
// a fixed-size type, a string with its terminating zero, a sound flattened
// message for a message value. nesting is the depth such a sub-message would
// have.
bool ValueFits(type_code type, const uint8* data, size_t size, int nesting);

void DeleteFields(std::vector<BMessage::Field*>& fields);

// Checks one flattened message of exactly size bytes, depth messages deep
// inside others, and, when fields is given, builds its fields into it.
status_t ParseFlattened(const uint8* data, size_t size, int depth, uint32* what,
	std::vector<BMessage::Field*>* fields);

// The flattened form of message, in a buffer of its own.
status_t FlattenToString(const BMessage& message, std::string* flat);

// A stored value of a fixed-size type as that type; ValueFits has made sure
// that the bytes are there.
template <typename Type> Type FromBytes(const void* bytes)
{
	Type value;
	memcpy(&value, bytes, sizeof(value));
	return value;
}

// A stored byte other than 0 and 1 (from a file, say) must still read as a
// proper bool.
template <> inline bool FromBytes<bool>(const void* bytes)
{
	return *static_cast<const uint8*>(bytes) != 0;
}

}  // namespace BPrivate

#include "Message.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "DataIO.h"
#include "MessagePrivate.h"

// The flattened form of a message: what Flatten writes, what Unflatten reads,
// and what the settings file is made of. Version 1; every number is
// little-endian.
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

namespace {

const uint32 kMagic = 0x464d564e;  // "NVMF" read as little-endian
const uint16 kVersion = 1;
const size_t kHeaderSize = 20;
const size_t kFieldHeaderSize = 12;
// A field with a one-byte name and one empty value.
const size_t kSmallestField = kFieldHeaderSize + 1 + 4;
const uint16 kFieldFixedSize = 0x0001;
const int kMaxNesting = 32;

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

}  // namespace

// #pragma mark - writing

status_t BPrivate::FlattenToString(const BMessage& message, std::string* flat)
{
	ssize_t size = message.FlattenedSize();
	if (size < 0)
		return status_t(size);
	flat->assign(size_t(size), '\0');
	return message.Flatten(flat->data(), size);
}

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
	status_t status = BPrivate::FlattenToString(*this, &flat);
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

// #pragma mark - reading

namespace {

// Takes little-endian numbers and runs of bytes from a buffer, never past its
// end.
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

// Reads one field and checks it, against names (those read so far) among
// others; when fields is given, builds it into it. depth counts the messages
// around the one the field belongs to.
status_t ParseField(Reader& reader, int depth, std::unordered_set<std::string_view>& names,
	std::vector<BMessage::Field*>* fields)
{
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
		field =
			new BMessage::Field{std::string(nameView), type, (flags & kFieldFixedSize) != 0, {}};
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
		if (!BPrivate::ValueFits(type, value, length, depth + 1))
			return B_BAD_DATA;
		if (field != nullptr)
			field->values.emplace_back(reinterpret_cast<const char*>(value), length);
	}
	return B_OK;
}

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

status_t BPrivate::ParseFlattened(const uint8* data, size_t size, int depth, uint32* what,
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
		status = ParseField(reader, depth, names, fields);
		if (status != B_OK)
			return status;
	}
	if (reader.Left() != 0)
		return B_BAD_DATA;
	if (what != nullptr)
		*what = header.what;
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
			status = BPrivate::ParseFlattened(data, header.size, 0, &newWhat, &fields);
	}
	MakeEmpty();
	if (status != B_OK) {
		BPrivate::DeleteFields(fields);
		return status;
	}
	fFields.swap(fields);
	_Reindex();
	what = newWhat;
	return B_OK;
}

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

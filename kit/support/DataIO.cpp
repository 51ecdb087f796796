/*
 * Implements byte streams on top of positioned access. The base class turns Read and Write into a
 * ReadAt or WriteAt at the current position followed by a Seek past the bytes moved, so a subclass
 * supplies only the positioned calls. Both memory streams share one seek and one read helper; they
 * differ in writing, where one is clipped to the caller's buffer and the other grows its own
 * allocation through SetSize.
 */
#include "DataIO.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Seek for a stream in memory, whose position is a byte index: the new
// position, or a negative status (and no move) for an unknown mode or a
// position before the start.
off_t SeekInMemory(size_t* current, off_t position, uint32 seekMode, size_t length)
{
	off_t base;
	switch (seekMode) {
		case SEEK_SET:
			base = 0;
			break;
		case SEEK_CUR:
			base = off_t(*current);
			break;
		case SEEK_END:
			base = off_t(length);
			break;
		default:
			return B_BAD_VALUE;
	}
	// A base of zero or more can overflow only with a positive position, hence the one-sided test
	// before the sum. With length 10 and SEEK_END, -3 gives 7 and -11 is refused. A position past
	// the end is accepted.
	if ((position > 0 && base > INT64_MAX - position) || base + position < 0)
		return B_BAD_VALUE;
	*current = size_t(base + position);
	return base + position;
}

// ReadAt for a stream in memory with length bytes at data.
ssize_t ReadFromMemory(const char* data, size_t length, off_t position, void* buffer, size_t size)
{
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	// The negative check above must come first, since the cast would turn a negative position into
	// a huge one. At or past the end there is nothing to read, which also covers a stream without
	// a buffer.
	if (uint64(position) >= length)
		return 0;
	size_t available = length - size_t(position);
	if (size > available)
		size = available;
	// The count must fit the signed return type, or it would look like an error status.
	if (size > SSIZE_MAX)
		size = SSIZE_MAX;
	memcpy(buffer, data + position, size);
	return ssize_t(size);
}

}  // namespace

BDataIO::BDataIO() = default;

BDataIO::~BDataIO() = default;

BPositionIO::BPositionIO() = default;

BPositionIO::~BPositionIO() = default;

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return position;
	ssize_t result = ReadAt(position, buffer, size);
	// Advances by what was really transferred, so a short read moves less than size; end of data
	// or an error leaves the position alone.
	if (result > 0)
		Seek(position + result, SEEK_SET);
	return result;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return position;
	ssize_t result = WriteAt(position, buffer, size);
	if (result > 0)
		Seek(position + result, SEEK_SET);
	return result;
}

// The default for streams of fixed size; both memory streams override it.
status_t BPositionIO::SetSize(off_t)
{
	return B_UNSUPPORTED;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	// Seeking is the only general way to learn the end; the position comes
	// back unchanged, so the object stays logically const.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	off_t current = Position();
	if (current < 0)
		return status_t(current);
	// For the memory streams this end is the logical length, not the capacity. The position is
	// displaced until the Seek below restores it, so nothing else may use the stream meanwhile.
	off_t end = self->Seek(0, SEEK_END);
	if (end < 0)
		return status_t(end);
	self->Seek(current, SEEK_SET);
	*size = end;
	return B_OK;
}

// #pragma mark - BMemoryIO

BMemoryIO::BMemoryIO(void* data, size_t length)
	: fReadOnly(false), fBuffer(static_cast<char*>(data)), fLength(length), fBufferSize(length),
	  fPosition(0)
{
}

// The const is cast away only to share one field with the writable case; fReadOnly makes WriteAt
// and SetSize refuse before they change anything.
BMemoryIO::BMemoryIO(const void* data, size_t length)
	: fReadOnly(true), fBuffer(const_cast<char*>(static_cast<const char*>(data))), fLength(length),
	  fBufferSize(length), fPosition(0)
{
}

BMemoryIO::~BMemoryIO() = default;

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return ReadFromMemory(fBuffer, fLength, position, buffer, size);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	// The limit is the capacity, not the current length, so a write can extend the data up to
	// fBufferSize. What does not fit is cut off and the smaller count returned.
	if (uint64(position) >= fBufferSize)
		return 0;
	size_t available = fBufferSize - size_t(position);
	if (size > available)
		size = available;
	if (size > SSIZE_MAX)
		size = SSIZE_MAX;
	memcpy(fBuffer + position, buffer, size);
	// After SetSize(4) on a 10-byte buffer, writing 3 bytes at 6 raises the length to 9; bytes 4
	// and 5 keep their earlier contents.
	if (size_t(position) + size > fLength)
		fLength = size_t(position) + size;
	return ssize_t(size);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	return SeekInMemory(&fPosition, position, seekMode, fLength);
}

off_t BMemoryIO::Position() const
{
	return off_t(fPosition);
}

status_t BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size < 0)
		return B_BAD_VALUE;
	// Only the logical end moves, within the caller's buffer; no bytes are cleared and the
	// position stays, even if it now lies past the end.
	if (uint64(size) > fBufferSize)
		return B_NO_MEMORY;
	fLength = size_t(size);
	return B_OK;
}

// #pragma mark - BMallocIO

BMallocIO::BMallocIO() : fData(nullptr), fLength(0), fAllocated(0), fPosition(0) {}

BMallocIO::~BMallocIO()
{
	free(fData);
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	return ReadFromMemory(fData, fLength, position, buffer, size);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	if (size == 0)
		return 0;
	// Testing size first keeps the subtraction from wrapping; afterwards the end offset is known
	// to fit.
	if (size > SSIZE_MAX || uint64(position) > uint64(SSIZE_MAX) - size)
		return B_BAD_VALUE;
	size_t end = size_t(position) + size;
	if (end > fLength) {
		// Growing through SetSize zeroes any gap: with length 4, writing 2 bytes at 10 makes the
		// length 12 and leaves bytes 4 to 9 zero. If it fails, nothing is written.
		status_t status = SetSize(off_t(end));
		if (status != B_OK)
			return status;
	}
	memcpy(fData + position, buffer, size);
	return ssize_t(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	return SeekInMemory(&fPosition, position, seekMode, fLength);
}

off_t BMallocIO::Position() const
{
	return off_t(fPosition);
}

// Grows the buffer at least geometrically, so that a long run of small writes
// costs linear time; bytes between the old and the new end read as zeros.
status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0 || uint64(size) > uint64(SSIZE_MAX))
		return B_BAD_VALUE;
	size_t newLength = size_t(size);
	if (newLength > fAllocated) {
		// Starts at 256 and doubles: a first request for 600 bytes allocates 1024. Near the top of
		// the range doubling would wrap, so the exact length is taken instead.
		size_t allocate = fAllocated < 256 ? 256 : fAllocated;
		while (allocate < newLength)
			allocate = allocate > SIZE_MAX / 2 ? newLength : allocate * 2;
		// The result goes into a local first, because a failed realloc leaves the old block valid
		// and still owned here.
		char* data = static_cast<char*>(realloc(fData, allocate));
		if (data == nullptr)
			return B_NO_MEMORY;
		fData = data;
		fAllocated = allocate;
	}
	// Shrinking keeps the allocation and its old bytes, so they have to be cleared when the length
	// grows over them again.
	if (newLength > fLength)
		memset(fData + fLength, 0, newLength - fLength);
	fLength = newLength;
	return B_OK;
}

// The pointer is nullptr until something has been allocated, and a later write or SetSize that
// grows the allocation may invalidate it.
const void* BMallocIO::Buffer() const
{
	return fData;
}

size_t BMallocIO::BufferLength() const
{
	return fLength;
}

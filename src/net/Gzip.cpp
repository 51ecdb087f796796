#include "net/Gzip.h"

#include <algorithm>

#include <zlib.h>

namespace {

// What one call of zlib unpacks at most; the bytes are handed on and the
// buffer used again, so nothing grows with the body.
const size_t kPiece = 64 * 1024;
// zlib counts its input in 32 bits.
const size_t kMaxInputPiece = size_t(1) << 30;

enum Format {
	kGzip = 15 + 16,
	kZlib = 15,
	kRawDeflate = -15,
};

struct Outcome {
	enum Kind {
		kWhole,     // the stream reached its end (and its trailer checked)
		kCutShort,  // the data ended before the stream did
		kCorrupt,   // zlib refused it; problem says why
		kTooLarge,  // it unpacks to more than the limit
		kNoMemory,
	};

	Kind kind = kWhole;
	std::string problem;
	// Bytes after the end of a whole stream.
	size_t trailing = 0;
	bool anyOutput = false;
};

const unsigned char kGzipMagic[2] = {0x1f, 0x8b};

bool StartsGzip(const unsigned char* data, size_t size)
{
	return size >= 2 && data[0] == kGzipMagic[0] && data[1] == kGzipMagic[1];
}

// The format the first bytes announce. "deflate" comes from servers both in
// its zlib wrapper and bare; a zlib header is deflate (8) with a window of at
// most 32 KiB, its two bytes a multiple of 31.
Format FormatOf(const unsigned char* data, size_t size)
{
	if (StartsGzip(data, size))
		return kGzip;
	if (size >= 2 && (data[0] & 0x0f) == 8 && (data[0] >> 4) <= 7
		&& ((data[0] << 8) | data[1]) % 31 == 0)
		return kZlib;
	return kRawDeflate;
}

// zlib's own words where they are plain enough, its checks named.
std::string Problem(const char* message, Format format)
{
	std::string text = message != nullptr ? message : "unreadable compressed data";
	if (text == "incorrect data check")
		return format == kGzip ? "its CRC-32 does not match its data"
							   : "its Adler-32 does not match its data";
	if (text == "incorrect length check")
		return "the length in its trailer does not match its data";
	return text;
}

// Unpacks data in the format, handing every piece to sink, until the stream
// ends (a gzip member followed by another is followed into it) or fails.
template <typename Sink>
Outcome Unpack(const unsigned char* data, size_t size, Format format, size_t limit, Sink sink)
{
	Outcome outcome;
	z_stream stream = {};
	if (inflateInit2(&stream, format) != Z_OK) {
		outcome.kind = Outcome::kNoMemory;
		return outcome;
	}
	size_t fed = 0;
	size_t total = 0;
	unsigned char piece[kPiece];
	while (true) {
		if (stream.avail_in == 0 && fed < size) {
			size_t count = std::min(size - fed, kMaxInputPiece);
			stream.next_in = const_cast<Bytef*>(data + fed);
			stream.avail_in = (uInt)count;
			fed += count;
		}
		stream.next_out = piece;
		stream.avail_out = sizeof(piece);
		int result = inflate(&stream, Z_NO_FLUSH);
		size_t produced = sizeof(piece) - stream.avail_out;
		if (produced > 0) {
			outcome.anyOutput = true;
			if (produced > limit - total) {
				outcome.kind = Outcome::kTooLarge;
				break;
			}
			total += produced;
			sink(reinterpret_cast<const char*>(piece), produced);
		}
		if (result == Z_STREAM_END) {
			size_t rest = stream.avail_in + (size - fed);
			const unsigned char* next = data + (size - rest);
			if (format == kGzip && StartsGzip(next, rest)) {
				if (inflateReset(&stream) != Z_OK) {
					outcome.kind = Outcome::kNoMemory;
					break;
				}
				continue;
			}
			// The first byte of another member and no more.
			if (format == kGzip && rest == 1 && next[0] == kGzipMagic[0]) {
				outcome.kind = Outcome::kCutShort;
				break;
			}
			outcome.trailing = rest;
			break;
		}
		if (result == Z_OK)
			continue;
		// No progress: with every byte given, the stream has no end.
		if (result == Z_BUF_ERROR) {
			if (stream.avail_in == 0 && fed == size) {
				outcome.kind = Outcome::kCutShort;
				break;
			}
			continue;
		}
		if (result == Z_MEM_ERROR) {
			outcome.kind = Outcome::kNoMemory;
			break;
		}
		outcome.kind = Outcome::kCorrupt;
		outcome.problem =
			result == Z_NEED_DICT ? "it needs a preset dictionary" : Problem(stream.msg, format);
		break;
	}
	inflateEnd(&stream);
	return outcome;
}

template <typename Sink>
Outcome UnpackAny(const unsigned char* data, size_t size, size_t limit, Sink sink)
{
	Format format = FormatOf(data, size);
	Outcome outcome = Unpack(data, size, format, limit, sink);
	// A bare deflate stream may happen to begin with two bytes that read as
	// a zlib header; zlib then fails before it unpacks anything.
	if (format == kZlib && outcome.kind == Outcome::kCorrupt && !outcome.anyOutput) {
		Outcome bare = Unpack(data, size, kRawDeflate, limit, sink);
		if (bare.kind == Outcome::kWhole)
			return bare;
	}
	if (format == kRawDeflate && outcome.kind == Outcome::kCorrupt && !outcome.anyOutput)
		outcome.problem = "it is neither gzip nor deflate data (" + outcome.problem + ")";
	return outcome;
}

const unsigned char* Bytes(const char* data)
{
	return reinterpret_cast<const unsigned char*>(data);
}

}  // namespace

bool Inflate(const std::string& data, size_t limit, std::string* out, std::string* error)
{
	out->clear();
	if (data.empty()) {
		*error = "the compressed body is empty";
		return false;
	}
	Outcome outcome = UnpackAny(Bytes(data.data()), data.size(), limit,
		[out](const char* bytes, size_t count) { out->append(bytes, count); });
	switch (outcome.kind) {
		case Outcome::kWhole:
			// Servers sometimes add a line end or other bytes after the
			// end; what the stream holds is all there.
			return true;
		case Outcome::kCutShort:
			*error = "the compressed body is cut short";
			break;
		case Outcome::kCorrupt:
			*error = outcome.problem;
			break;
		case Outcome::kTooLarge:
			*error = "unpacks to more than " + std::to_string(limit) + " bytes";
			break;
		case Outcome::kNoMemory:
			*error = "zlib ran out of memory";
			break;
	}
	return false;
}

bool CheckCompressed(const char* data, size_t size, size_t limit, std::string* error)
{
	if (size == 0) {
		*error = "the compressed body is empty";
		return false;
	}
	Outcome outcome = UnpackAny(Bytes(data), size, limit, [](const char*, size_t) {});
	switch (outcome.kind) {
		case Outcome::kWhole:
			if (outcome.trailing == 0)
				return true;
			*error = "the compressed body is corrupt: " + std::to_string(outcome.trailing)
					 + (outcome.trailing == 1 ? " byte follows" : " bytes follow") + " its end";
			break;
		case Outcome::kCutShort:
			*error = "the compressed body is cut short";
			break;
		case Outcome::kCorrupt:
			*error = "the compressed body is corrupt: " + outcome.problem;
			break;
		case Outcome::kTooLarge:
			*error = "the compressed body unpacks to more than " + std::to_string(limit) + " bytes";
			break;
		case Outcome::kNoMemory:
			*error = "zlib ran out of memory checking the compressed body";
			break;
	}
	return false;
}

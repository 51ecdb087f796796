#include "Gzip.h"

#include <zlib.h>

namespace {

const size_t kPiece = 64 * 1024;

enum Format {
	kGzipOrZlib = 15 + 32,  // zlib detects the header
	kRawDeflate = -15,
};

// One pass over data in the given format; the result says whether it was
// this format at all (true) and, through *done, whether it unpacked whole.
bool InflateAs(const std::string& data, int format, size_t limit, std::string* out,
	std::string* error, bool* done)
{
	z_stream stream = {};
	if (inflateInit2(&stream, format) != Z_OK) {
		*error = "zlib could not start";
		*done = false;
		return true;
	}
	out->clear();
	stream.next_in = (Bytef*)data.data();
	stream.avail_in = (uInt)data.size();
	char piece[kPiece];
	int result = Z_OK;
	bool anyOutput = false;
	*done = false;
	while (true) {
		stream.next_out = (Bytef*)piece;
		stream.avail_out = sizeof(piece);
		result = inflate(&stream, Z_NO_FLUSH);
		size_t produced = sizeof(piece) - stream.avail_out;
		if (produced > 0) {
			anyOutput = true;
			if (out->size() + produced > limit) {
				*error = "unpacks to more than " + std::to_string(limit) + " bytes";
				break;
			}
			out->append(piece, produced);
		}
		if (result == Z_STREAM_END) {
			// Another gzip member may follow; anything else after the end is
			// trailing garbage that servers sometimes add.
			if (stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b
				&& inflateReset(&stream) == Z_OK)
				continue;
			*done = true;
			break;
		}
		if (result == Z_BUF_ERROR && stream.avail_in == 0) {
			*error = "the compressed body is cut short";
			break;
		}
		if (result != Z_OK) {
			*error = stream.msg != nullptr ? stream.msg : "unreadable compressed data";
			break;
		}
	}
	inflateEnd(&stream);
	// A format error before any output means the data is in another format.
	return anyOutput || *done || result != Z_DATA_ERROR;
}

}  // namespace

bool Inflate(const std::string& data, size_t limit, std::string* out, std::string* error)
{
	if (data.empty()) {
		*error = "the compressed body is empty";
		return false;
	}
	bool done = false;
	if (InflateAs(data, kGzipOrZlib, limit, out, error, &done))
		return done;
	// "deflate" as many servers send it: the stream without its zlib header.
	InflateAs(data, kRawDeflate, limit, out, error, &done);
	return done;
}

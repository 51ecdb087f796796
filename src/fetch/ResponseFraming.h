#pragma once

#include <cstddef>
#include <string>

// Follows a raw HTTP response while it arrives and tells when the whole of it
// is there. A response is whole once its body's "Content-Length" bytes, or its
// chunked body's last chunk and trailer, have arrived; a body that gives
// neither is whole once the server has closed the connection after it.
// Interim responses ("100 Continue", "103 Early Hints") before the real one
// are passed over. Nothing else ends a response: not an end tag in the body,
// not a pause, not a count of reads.
//
// Each byte is looked at once, however small the pieces it arrives in.
class ResponseFraming {
public:
	enum State {
		kIncomplete,  // more is to come
		kComplete,    // the whole response is there
		kNotHttp,     // the bytes do not begin with a status line
		kMalformed,   // a length, chunk size or header that cannot be read
	};

	ResponseFraming();

	// response holds every byte received so far; only those added since the
	// last call are looked at.
	State Update(const std::string& response);
	// The server has closed the connection after the bytes given so far.
	State Closed();

	State Current() const { return fState; }
	// Where the real response (after any interim ones) begins and, once it
	// is complete, where it ends.
	size_t Start() const { return fStart; }
	size_t End() const { return fEnd; }
	// What has not arrived yet, for a message: "1000 of 5000 body bytes",
	// "no last chunk", "no end of the header" ...
	std::string Missing() const;
	// Why a malformed response cannot be read.
	const std::string& Problem() const { return fProblem; }

private:
	enum Phase {
		kLeadingLines,
		kHead,
		kLengthBody,
		kChunkSize,
		kChunkData,
		kChunkDataEnd,
		kTrailer,
		kUntilClose,
		kDone,
	};

	// Each looks at what has arrived for its phase; false when it needs more
	// bytes (or the state is settled).
	bool _LeadingLines(const std::string& response);
	bool _Head(const std::string& response);
	// The body's (or the chunk's) fLeft bytes, then on to next.
	bool _Body(Phase next);
	bool _ChunkSize(const std::string& response);
	bool _ChunkDataEnd(const std::string& response);
	bool _Trailer(const std::string& response);

	// The head from fHeadStart to end is there: an interim one is passed
	// over, the real one decides how the body ends.
	void _ReadHead(const std::string& response, size_t end);
	bool _ReadFields(const std::string& response, size_t end, bool* chunked, bool* otherCoding,
		bool* hasLength);
	void _Finish(size_t end);
	void _Fail(const std::string& problem);

	State fState;
	Phase fPhase;
	// The next byte to look at, and how many there were at the last call.
	size_t fScan;
	size_t fSize;
	size_t fHeadStart;
	size_t fStart;
	size_t fBodyStart;
	size_t fEnd;
	unsigned long long fLength;
	unsigned long long fLeft;
	std::string fProblem;
};

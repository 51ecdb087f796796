#pragma once

#include <cstddef>
#include <string>

// Undoes the content codings a server may send when asked for
// "Accept-Encoding: gzip": gzip, and the zlib or bare deflate streams that
// servers send for "deflate". Bounded: a small body that would grow past limit
// (a compression bomb) is refused, not unpacked.

// The unpacked bytes of data into out; false, with the reason in error, when
// data is no such stream, is cut short or would unpack to more than limit
// bytes. Several gzip members one after the other unpack to their
// concatenation; bytes after the end are passed over.
bool Inflate(const std::string& data, size_t limit, std::string* out, std::string* error);

// Whether the size bytes at data are one whole compressed body, unpacked
// piece by piece into a small buffer and thrown away, so that a body of any
// size costs little memory: a gzip stream whose every member ends in a
// trailer with the right CRC-32 and length (several members may follow one
// another), or a deflate stream (in its zlib wrapper with the right Adler-32,
// or bare) that reaches its last block, with nothing after the end. False,
// with the reason in error: "the compressed body is cut short", "the
// compressed body is corrupt: ...", "the compressed body is empty" or "the
// compressed body unpacks to more than <limit> bytes".
bool CheckCompressed(const char* data, size_t size, size_t limit, std::string* error);

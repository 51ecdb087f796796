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
// concatenation.
bool Inflate(const std::string& data, size_t limit, std::string* out, std::string* error);

#pragma once

#include <string>

// The bytes of a downloaded document as UTF-8 text, decoded as the feed
// converter decodes the pages it reads, so that the name "--add" gives a
// service reads as the service's headlines do. The choice, in this order:
//  1. A byte-order mark, or the zero bytes that UTF-16 and UTF-32 give "<".
//  2. Bytes that are valid UTF-8 with at least one character beyond ASCII
//     are UTF-8, whatever the labels claim: text in a legacy encoding
//     practically never is, while feeds served as UTF-8 under a stale
//     label are common.
//  3. The encoding the XML declaration names, then the charset of the
//     Content-Type: the declaration is written by the program that wrote
//     these very bytes, the header's charset is often a server's default.
//     A label is passed over when the C library's converters (iconv, which
//     libxml2 uses for these encodings too) do not know it, when it names
//     UTF-8, or when what it names would not read the label's own ASCII as
//     ASCII (UTF-16, EBCDIC). A label that names a smaller set than what
//     such documents are written in is read as the larger one, as browsers
//     do: ISO-8859-1 and US-ASCII as windows-1252, GB2312 as GBK, Big5 as
//     Big5-HKSCS, Shift_JIS as windows-31J, EUC-KR as windows-949.
//  4. Otherwise UTF-8 where the bytes are, each other byte read as
//     windows-1252 (the five bytes it leaves without a character as
//     ISO-8859-1).
// What a chosen encoding cannot read becomes U+FFFD, so the text is always
// valid UTF-8.
std::string DocumentText(const std::string& body, const std::string& contentType);

// The charset a Content-Type value names ("GB2312" for "text/xml;
// charset=GB2312"); "" when it names none.
std::string CharsetOfContentType(const std::string& contentType);

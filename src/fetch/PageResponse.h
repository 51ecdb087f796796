#pragma once

#include <string>

// Reading a raw HTTP response as the page download stores it (status line,
// header lines and body together), and resolving the link a redirect names.

// Where the status line begins: the response's first line (after any empty
// lines), or the first line after the interim responses ("100 Continue", "103
// Early Hints") before the real one. npos when the response does not begin
// with a status line: a status line further down is body text, not a status.
size_t FindStatusLine(const std::string& page);

// The status number of the status line at position at ("HTTP/1.1" or
// "HTTP/1.0", a space or tab, then the code); 0 when its code is no number of
// three digits, -1 when no status line begins there.
int StatusNumberAt(const std::string& page, size_t at);

// 1xx but "101 Switching Protocols": an answer that the real one follows.
bool IsInterimStatus(int status);

// Where the head that contains position from ends (just after its empty
// line), or npos when its end has not arrived.
size_t HeadEnd(const std::string& page, size_t from);

// The value of the header field name (any case) of the final response's
// head, white space around it taken off; the first such field when there are
// several. False when the head has none.
bool HeaderValue(const std::string& page, const char* name, std::string* value);

// The body of a complete response with its transfer coding undone: the bytes
// after the head, the chunks joined when it came chunked. The content coding
// (gzip) stays. False when the response has no head or its chunks cannot be
// read.
bool ResponseBody(const std::string& page, std::string* body);

// The status code: the second field of the (at most) 20 characters of the
// status line, fields cut at spaces, tabs and line ends. False when there is
// none.
bool StatusCode(const std::string& page, std::string* code);

// The target a redirect names: its "Location" header line when it has one,
// otherwise the double-quoted link after "moved <A HREF=" in the body.
bool RedirectTarget(const std::string& page, std::string* target);

// body, the body of page, unpacked in place when the page says it is
// compressed (gzip or deflate) or its bytes begin as gzip does; false, with
// the reason in error, when it cannot be unpacked within limit bytes.
bool UnpackBody(const std::string& page, size_t limit, std::string* body, std::string* error);

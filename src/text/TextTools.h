#pragma once

#include <string>

// Text cutting shared by the headline file, the service info files and the
// HTTP status line. Positions and lengths count bytes. On a false result out
// keeps the value it had.

// Piece n of text cut at every occurrence of the whole string separator: piece
// 0 runs up to the first occurrence, the last piece from the last occurrence to
// the end. A text ending in the separator has one more, empty, piece; the empty
// text has exactly one. A negative n gives true and the empty string.
bool GetLine(std::string text, int n, std::string& out, std::string separator);

// Token n of text, where a token is a maximal run of bytes not in the set
// separators; separator runs (also leading and trailing) never yield empty
// tokens. False for a negative n or fewer than n + 1 tokens.
bool GetParam(std::string text, int n, std::string& out, std::string separators);

// True when s is not empty and holds only the digits '0'-'9' and spaces.
bool IsNumber(std::string s);

// text without the bytes of blanks at its start and end.
std::string Trimmed(const std::string& text, const char* blanks = " \t\r\n");

// text with the ASCII letters in lower case (header names, tag names).
std::string Lowered(const std::string& text);

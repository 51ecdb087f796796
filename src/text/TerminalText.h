#pragma once

#include <string>

// Text that came from outside (a server's answer, a feed's title, an info
// file, a status file) as it may be shown on a terminal or in a log: every
// character that a terminal would act on rather than show is written out.
// C0 controls, DEL and bytes that are no valid UTF-8 become "\xNN"; C1
// controls (U+0080-U+009F) and the bidirectional embeddings, overrides and
// isolates (U+202A-U+202E, U+2066-U+2069), which turn the rest of a line
// around, become "\uNNNN". All other text, of any script, stays as it is, and
// so does a backslash: a text passes through twice unchanged.
std::string Printable(const std::string& text);

// Whether code is a C1 control (U+0080-U+009F), the eight-bit form of the
// escape sequences.
bool IsC1Control(unsigned int code);

// Whether code is a bidirectional embedding, override or isolate: a character
// that reorders the text after it.
bool IsBidiControl(unsigned int code);

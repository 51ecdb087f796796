#pragma once

#include <cstddef>
#include <string>

// Text in the columns of a terminal, as "--list" shows the services: a
// column's width counts the cells a terminal gives the text, not its bytes,
// and a name in a right-to-left script keeps the columns after it in place.

// The cells a terminal gives text (UTF-8), as wcwidth says in a UTF-8
// locale: East Asian wide and fullwidth characters 2, combining marks and
// other characters of no width 0, every other character (and each byte that
// is no UTF-8) 1.
size_t DisplayWidth(const std::string& text);

// Whether text holds a letter of a right-to-left script (Hebrew, Arabic,
// Syriac, Thaana, N'Ko and the others of their blocks).
bool HoldsRightToLeft(const std::string& text);

// text as a cell of a column width cells wide: followed by the spaces that
// fill it (none when the text is wider). A text that holds right-to-left
// letters is set between FIRST STRONG ISOLATE (U+2068) and POP DIRECTIONAL
// ISOLATE (U+2069): a terminal that orders the line by the bidirectional
// algorithm then shows the text in its own direction, and the line (its
// columns) in that of the rest. The isolates have no width. text is shown
// as it is: outside text must have been made Printable first, which also
// leaves it no bidirectional controls of its own.
std::string ColumnCell(const std::string& text, size_t width);

#pragma once

#include <mutex>

#include "Point.h"

class BWindow;

// A tooltip: a text shown whole in a small window of the kit's own, next to
// the pointer and over every other window. It never takes the pointer or the
// keyboard, so the window under it goes on hearing of both. Under X11 it is
// an override-redirect window of the tooltip type; a display that cannot
// show one as a tooltip (see IsSupported) shows nothing.
//
// The text's paragraphs (separated by "\n") are each wrapped at word
// boundaries to at most the width of the monitor the pointer is on, less a
// margin, laid out as the kit lays out every text (any script, right to left
// where the paragraph reads so, aligned to the right then), at the display's
// scale. A detail (a source and a date) stands below them on a line of its
// own in a quieter colour. What the monitor's height cannot hold ends in an
// ellipsis.
//
// Any thread may call it. The window is made at the first ShowAt and runs a
// thread of its own, which lays the text out, places and draws it: ShowAt
// and Hide only post to it, so a caller never waits for the layout or the
// display.
class BToolTip {
public:
	BToolTip();
	~BToolTip();
	BToolTip(const BToolTip&) = delete;
	BToolTip& operator=(const BToolTip&) = delete;

	// Shows the text (UTF-8) with the detail below it (nullptr or empty:
	// none) next to the pointer at this point of the screen, moved to stay
	// inside its monitor and off the pointer. Called again while shown, the
	// tooltip is laid out and placed anew.
	void ShowAt(BPoint pointer, const char* text, const char* detail = nullptr);
	void Hide();

	// Whether the display shows tooltips.
	static bool IsSupported();

	// For tests: the window, once the first ShowAt made it. Its thread has
	// handled what was asked before once BHeadlessDisplay::WaitForIdle on it
	// returns.
	BWindow* Window() const;

private:
	mutable std::mutex fLock;
	// Owned; quits when the tooltip goes.
	BWindow* fWindow;
};

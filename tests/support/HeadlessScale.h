#pragma once

// The headless display at a scale for as long as the object lives: the
// windows and bitmaps made meanwhile take it, and the display goes back to
// scale 1 after, so that the tests of a program run in one process do not
// see each other's scale.

#include "HeadlessDisplay.h"

class HeadlessScale {
public:
	explicit HeadlessScale(float scale) { BHeadlessDisplay::SetScale(scale); }
	~HeadlessScale() { BHeadlessDisplay::SetScale(1); }
	HeadlessScale(const HeadlessScale&) = delete;
	HeadlessScale& operator=(const HeadlessScale&) = delete;
};

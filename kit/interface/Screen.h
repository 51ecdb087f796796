#pragma once

#include "GraphicsDefs.h"
#include "Rect.h"

class BWindow;

// The screen the windows are shown on.
class BScreen {
public:
	explicit BScreen(BWindow* window = nullptr);
	~BScreen();

	bool IsValid() const;
	// The screen's pixels, from (0, 0), in logical units.
	BRect Frame() const;
	color_space ColorSpace() const;
};

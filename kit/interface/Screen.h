#pragma once

#include <vector>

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
	// The frames of the monitors that show parts of the screen, in screen
	// coordinates, the primary one first. A screen shown on one monitor, or a
	// display that cannot tell, gives Frame() alone; an invalid screen none.
	std::vector<BRect> MonitorFrames() const;
	color_space ColorSpace() const;
};

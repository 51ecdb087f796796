/*
 * Supplies the fixed colours and fill patterns of the interface, lightens or darkens a colour, and
 * opens the display. ui_color and tint_color keep no state, so drawing code can feed the result of
 * the first into the second, as it does for disabled labels.
 */
#include "InterfaceDefs.h"

#include <cstdio>
#include <string>

#include "DisplayBackend.h"

const rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};

const pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
const pattern B_SOLID_LOW = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// Bits alternate along each row and from row to row (0xaa is 10101010, 0x55 is 01010101), which
// gives a checkerboard.
const pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

rgb_color ui_color(color_which which)
{
	switch (which) {
		case B_PANEL_BACKGROUND_COLOR:
			return make_color(216, 216, 216);
		case B_PANEL_TEXT_COLOR:
		case B_DOCUMENT_TEXT_COLOR:
		case B_CONTROL_TEXT_COLOR:
		case B_MENU_ITEM_TEXT_COLOR:
		case B_LIST_ITEM_TEXT_COLOR:
			return make_color(0, 0, 0);
		case B_DOCUMENT_BACKGROUND_COLOR:
		case B_CONTROL_BACKGROUND_COLOR:
		case B_LIST_BACKGROUND_COLOR:
		case B_SHINE_COLOR:
			return make_color(255, 255, 255);
		case B_CONTROL_BORDER_COLOR:
			return make_color(96, 96, 96);
		case B_CONTROL_HIGHLIGHT_COLOR:
		case B_CONTROL_MARK_COLOR:
			return make_color(51, 102, 187);
		case B_NAVIGATION_BASE_COLOR:
		case B_KEYBOARD_NAVIGATION_COLOR:
			return make_color(0, 0, 229);
		case B_NAVIGATION_PULSE_COLOR:
			return make_color(0, 0, 0);
		case B_SHADOW_COLOR:
			return make_color(0, 0, 0);
		case B_MENU_BACKGROUND_COLOR:
			return make_color(232, 232, 232);
		case B_MENU_SELECTED_BACKGROUND_COLOR:
		case B_LIST_SELECTED_BACKGROUND_COLOR:
			return make_color(51, 102, 187);
		case B_MENU_SELECTED_ITEM_TEXT_COLOR:
		case B_LIST_SELECTED_ITEM_TEXT_COLOR:
			return make_color(255, 255, 255);
		case B_MENU_SELECTED_BORDER_COLOR:
			return make_color(30, 60, 120);
		case B_WINDOW_TAB_COLOR:
			return make_color(255, 203, 0);
		case B_FAILURE_COLOR:
			return make_color(232, 56, 56);
		case B_SUCCESS_COLOR:
			return make_color(0, 160, 0);
	}
	// A value without a case above comes out as opaque-style black, not as an error.
	return make_color(0, 0, 0);
}

rgb_color tint_color(rgb_color color, float tint)
{
	// Below 1 a channel moves towards 255, otherwise it shrinks towards 0. For 216, a tint of
	// 0.590 gives 216 + 39 * 0.41 = 231.99, so 232; 1.147 gives 216 * 0.853 = 184.25, so 184.
	auto channel = [tint](uint8 value) -> uint8 {
		float result;
		if (tint < 1.0f)
			result = value + (255.0f - value) * (1.0f - tint) / 1.0f;
		else
			result = value * (2.0f - tint);
		// Tints outside 0 to 2 can overshoot, and converting an out-of-range float to uint8 is
		// undefined, so the clamp comes first.
		if (result < 0.0f)
			result = 0.0f;
		if (result > 255.0f)
			result = 255.0f;
		return uint8(result + 0.5f);
	};
	return make_color(channel(color.red), channel(color.green), channel(color.blue), color.alpha);
}

status_t open_display()
{
	std::string error;
	if (BPrivate::display_backend(&error) != nullptr)
		return B_OK;
	fprintf(stderr, "%s\n", error.c_str());
	return B_ERROR;
}

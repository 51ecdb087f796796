// What a key gives KeyDown, from its xkb keysym: both displays that read
// keys through xkbcommon (X11 and Wayland) describe them here.

#include "XkbKeys.h"

#include "AppDefs.h"

namespace BPrivate {

namespace {

// The bytes KeyDown gets for keys that are not text.
int special_key_byte(xkb_keysym_t sym)
{
	switch (sym) {
		case XKB_KEY_BackSpace:
			return B_BACKSPACE;
		case XKB_KEY_Return:
		case XKB_KEY_KP_Enter:
			return B_ENTER;
		case XKB_KEY_Tab:
		case XKB_KEY_ISO_Left_Tab:
			return B_TAB;
		case XKB_KEY_Escape:
			return B_ESCAPE;
		case XKB_KEY_Left:
		case XKB_KEY_KP_Left:
			return B_LEFT_ARROW;
		case XKB_KEY_Right:
		case XKB_KEY_KP_Right:
			return B_RIGHT_ARROW;
		case XKB_KEY_Up:
		case XKB_KEY_KP_Up:
			return B_UP_ARROW;
		case XKB_KEY_Down:
		case XKB_KEY_KP_Down:
			return B_DOWN_ARROW;
		case XKB_KEY_Home:
		case XKB_KEY_KP_Home:
			return B_HOME;
		case XKB_KEY_End:
		case XKB_KEY_KP_End:
			return B_END;
		case XKB_KEY_Insert:
		case XKB_KEY_KP_Insert:
			return B_INSERT;
		case XKB_KEY_Delete:
		case XKB_KEY_KP_Delete:
			return B_DELETE;
		case XKB_KEY_Page_Up:
		case XKB_KEY_KP_Page_Up:
			return B_PAGE_UP;
		case XKB_KEY_Page_Down:
		case XKB_KEY_KP_Page_Down:
			return B_PAGE_DOWN;
		default:
			if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12)
				return B_FUNCTION_KEY;
			return -1;
	}
}

}  // namespace

// The bytes and the unmodified character of a key's keysym.
void describe_key(xkb_keysym_t sym, DisplayEvent* display)
{
	int special = special_key_byte(sym);
	if (special >= 0) {
		display->bytes = std::string(1, char(special));
		display->rawChar = special;
		return;
	}
	// The character of the keysym, without the control transformation, so
	// that Ctrl+Q arrives as "q".
	char text[8] = {};
	if (sym != XKB_KEY_NoSymbol && xkb_keysym_to_utf8(sym, text, sizeof(text)) > 0
		&& text[0] != '\0') {
		display->bytes = text;
	}
	display->rawChar = int32(xkb_keysym_to_utf32(xkb_keysym_to_lower(sym)));
}

}  // namespace BPrivate

// The seat's keyboard: the compositor hands over its xkb keymap, the key
// codes and the modifier state, and xkbcommon turns a key into the keysym
// whose bytes KeyDown gets. Focus in and out are the window's activation.
//
// Wayland leaves key repeat to the client: the compositor tells the rate
// and delay (repeat_info), and the event thread, which waits on the
// connection no longer than until the next repeat is due, sends the held
// key again as long as it stays down and its window keeps the focus.

#include "WaylandBackend.h"

#include "XkbKeys.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "AppDefs.h"
#include "OS.h"

namespace BPrivate {

namespace {

void keyboard_keymap(void* data, wl_keyboard*, uint32 format, int32 fd, uint32 size)
{
	static_cast<WaylandBackend*>(data)->_HandleKeymap(format, fd, size);
}

void keyboard_enter(void* data, wl_keyboard*, uint32 serial, wl_surface* surface, wl_array*)
{
	static_cast<WaylandBackend*>(data)->_HandleKeyboardEnter(serial, surface);
}

void keyboard_leave(void* data, wl_keyboard*, uint32 serial, wl_surface* surface)
{
	static_cast<WaylandBackend*>(data)->_HandleKeyboardLeave(serial, surface);
}

void keyboard_key(void* data, wl_keyboard*, uint32 serial, uint32 time, uint32 key, uint32 state)
{
	static_cast<WaylandBackend*>(data)->_HandleKey(serial, time, key, state);
}

void keyboard_modifiers(void* data, wl_keyboard*, uint32 serial, uint32 depressed, uint32 latched,
	uint32 locked, uint32 group)
{
	static_cast<WaylandBackend*>(data)->_HandleModifiers(serial, depressed, latched, locked, group);
}

void keyboard_repeat_info(void* data, wl_keyboard*, int32 rate, int32 delay)
{
	static_cast<WaylandBackend*>(data)->_HandleRepeatInfo(rate, delay);
}

const wl_keyboard_listener kKeyboardListener = {keyboard_keymap, keyboard_enter, keyboard_leave,
	keyboard_key, keyboard_modifiers, keyboard_repeat_info};

// Wayland's key codes are the kernel's; xkb's, as X11's, are 8 more.
const uint32 kKeycodeOffset = 8;

}  // namespace

void WaylandBackend::_OpenKeyboard()
{
	if (fXkbContext == nullptr)
		fXkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	fKeyboard = wl_seat_get_keyboard(fSeat);
	wl_keyboard_add_listener(fKeyboard, &kKeyboardListener, this);
}

void WaylandBackend::_HandleKeymap(uint32 format, int32 fd, uint32 size)
{
	if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || fXkbContext == nullptr) {
		close(fd);
		return;
	}
	void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
	close(fd);
	if (text == MAP_FAILED)
		return;
	xkb_keymap* keymap = xkb_keymap_new_from_string(fXkbContext, static_cast<const char*>(text),
		XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
	munmap(text, size);
	if (keymap == nullptr)
		return;
	xkb_state* state = xkb_state_new(keymap);
	if (state == nullptr) {
		xkb_keymap_unref(keymap);
		return;
	}
	if (fKeyState != nullptr)
		xkb_state_unref(fKeyState);
	if (fKeymap != nullptr)
		xkb_keymap_unref(fKeymap);
	fKeymap = keymap;
	fKeyState = state;
}

void WaylandBackend::_HandleKeyboardEnter(uint32 serial, wl_surface* surface)
{
	fInputSerial = serial;
	fKeyboardWindow = _WindowOf(surface);
	if (fKeyboardWindow == nullptr)
		return;
	if (fKeyboardWindow->role == WaylandRole::Toplevel)
		fFocusedToplevel = fKeyboardWindow;
	DisplayEvent event;
	event.type = DisplayEventType::Activated;
	event.when = system_time();
	_Deliver(fKeyboardWindow, event);
}

void WaylandBackend::_HandleKeyboardLeave(uint32, wl_surface* surface)
{
	WaylandWindow* window = _WindowOf(surface);
	fRepeatKey = 0;
	if (window == nullptr)
		return;
	if (window == fKeyboardWindow)
		fKeyboardWindow = nullptr;
	DisplayEvent event;
	event.type = DisplayEventType::Deactivated;
	event.when = system_time();
	_Deliver(window, event);
}

void WaylandBackend::_HandleModifiers(uint32, uint32 depressed, uint32 latched, uint32 locked,
	uint32 group)
{
	if (fKeyState != nullptr)
		xkb_state_update_mask(fKeyState, depressed, latched, locked, 0, 0, group);
}

void WaylandBackend::_HandleRepeatInfo(int32 rate, int32 delay)
{
	fRepeatRate = std::max(0, rate);
	fRepeatDelay = std::max(0, delay);
}

uint32 WaylandBackend::_Modifiers() const
{
	if (fKeyState == nullptr)
		return 0;
	auto active = [this](const char* name) {
		return xkb_state_mod_name_is_active(fKeyState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
	};
	uint32 modifiers = 0;
	if (active(XKB_MOD_NAME_SHIFT))
		modifiers |= B_SHIFT_KEY;
	if (active(XKB_MOD_NAME_CAPS))
		modifiers |= B_CAPS_LOCK;
	if (active(XKB_MOD_NAME_CTRL))
		modifiers |= B_CONTROL_KEY;
	if (active(XKB_MOD_NAME_ALT))
		modifiers |= B_COMMAND_KEY;
	if (active(XKB_MOD_NAME_LOGO))
		modifiers |= B_OPTION_KEY;
	return modifiers;
}

void WaylandBackend::_DeliverKey(uint32 key, bool down)
{
	if (fKeyboardWindow == nullptr || fKeyState == nullptr)
		return;
	DisplayEvent event;
	event.type = down ? DisplayEventType::KeyDown : DisplayEventType::KeyUp;
	event.when = system_time();
	event.key = int32(key + kKeycodeOffset);
	event.modifiers = _Modifiers();
	describe_key(xkb_state_key_get_one_sym(fKeyState, key + kKeycodeOffset), &event);
	// A key without a character (a modifier alone) is not the view's business.
	if (event.bytes.empty())
		return;
	_Deliver(fKeyboardWindow, event);
}

void WaylandBackend::_HandleKey(uint32 serial, uint32, uint32 key, uint32 state)
{
	fInputSerial = serial;
	bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
	_DeliverKey(key, down);
	if (down && fKeymap != nullptr && fRepeatRate > 0
		&& xkb_keymap_key_repeats(fKeymap, key + kKeycodeOffset)) {
		fRepeatKey = key;
		fRepeatNext = system_time() + bigtime_t(fRepeatDelay) * 1000;
	} else if (!down && key == fRepeatKey)
		fRepeatKey = 0;
}

bigtime_t WaylandBackend::_RepeatTimeout() const
{
	if (fRepeatKey == 0 || fRepeatRate <= 0)
		return -1;
	return std::max<bigtime_t>(0, fRepeatNext - system_time());
}

void WaylandBackend::_Repeat()
{
	if (fRepeatKey == 0 || fRepeatRate <= 0)
		return;
	bigtime_t now = system_time();
	if (now < fRepeatNext)
		return;
	_DeliverKey(fRepeatKey, true);
	fRepeatNext += 1000000 / fRepeatRate;
	// A thread that woke late sends one repeat, not the ones it missed.
	if (fRepeatNext < now)
		fRepeatNext = now + 1000000 / fRepeatRate;
}

}  // namespace BPrivate

#pragma once

// A keyboard a test holds modifiers and keys down with through a wlroots
// compositor: a virtual keyboard of the seat with the "us" layout. wtype
// types text and single keys; a modifier held while the pointer drags, or a
// key held until it repeats, needs a keyboard that stays. Each call returns once the compositor has
// handled it.
//
//     WaylandKeyboard keyboard;
//     ASSERT_TRUE(keyboard.Open(compositor));
//     keyboard.Hold(XKB_MOD_NAME_ALT);
//     ... drag ...
//     keyboard.Hold(nullptr);

class WaylandCompositor;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct xkb_context;
struct xkb_keymap;

class WaylandKeyboard {
public:
	WaylandKeyboard() = default;
	~WaylandKeyboard();

	WaylandKeyboard(const WaylandKeyboard&) = delete;
	WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

	bool Open(const WaylandCompositor& compositor);
	// Holds the modifier (an XKB_MOD_NAME_*) down, alone; nullptr lets
	// every modifier go.
	void Hold(const char* modifier);
	// A key by the kernel's code (KEY_7), pressed or released.
	void Key(unsigned key, bool down);

	// The registry's listener.
	void _Global(wl_registry* registry, unsigned name, const char* interface, unsigned version);

private:
	wl_display* fDisplay = nullptr;
	wl_registry* fRegistry = nullptr;
	wl_seat* fSeat = nullptr;
	zwp_virtual_keyboard_manager_v1* fManager = nullptr;
	zwp_virtual_keyboard_v1* fKeyboard = nullptr;
	xkb_context* fContext = nullptr;
	xkb_keymap* fKeymap = nullptr;
};

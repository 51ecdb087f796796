/*
 * Plays a keyboard for a test as a Wayland client with a connection of its own. Open connects,
 * collects the seat and the keyboard manager through the registry callback, and uploads a compiled
 * keymap. Hold and Key send their state through the keyboard made there, so they need an Open that
 * returned true. A failed Open leaves what it had acquired in the members, and the destructor
 * releases it.
 */
#include "WaylandKeyboard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "WaylandCompositor.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

void registry_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
	uint32_t version)
{
	static_cast<WaylandKeyboard*>(data)->_Global(registry, name, interface, version);
}

void registry_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {registry_global, registry_global_remove};

}  // namespace

WaylandKeyboard::~WaylandKeyboard()
{
	if (fDisplay != nullptr) {
		if (fKeyboard != nullptr)
			zwp_virtual_keyboard_v1_destroy(fKeyboard);
		// Frees the client's object only; no request goes to the compositor.
		if (fManager != nullptr)
			wl_proxy_destroy(reinterpret_cast<wl_proxy*>(fManager));
		if (fSeat != nullptr)
			wl_seat_destroy(fSeat);
		wl_registry_destroy(fRegistry);
		// Sends the destroy requests still queued and waits for them before the connection closes.
		wl_display_roundtrip(fDisplay);
		wl_display_disconnect(fDisplay);
	}
	if (fKeymap != nullptr)
		xkb_keymap_unref(fKeymap);
	if (fContext != nullptr)
		xkb_context_unref(fContext);
}

void WaylandKeyboard::_Global(wl_registry* registry, unsigned name, const char* interface, unsigned)
{
	std::string which = interface;
	// The first seat announced is kept; later ones are ignored.
	if (which == wl_seat_interface.name && fSeat == nullptr)
		fSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
	else if (which == zwp_virtual_keyboard_manager_v1_interface.name) {
		fManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
			wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
	}
}

bool WaylandKeyboard::Open(const WaylandCompositor& compositor)
{
	std::string path = compositor.RuntimeDirectory() + "/" + compositor.Socket();
	fDisplay = wl_display_connect(path.c_str());
	if (fDisplay == nullptr)
		return false;
	fRegistry = wl_display_get_registry(fDisplay);
	wl_registry_add_listener(fRegistry, &kRegistryListener, this);
	// The globals arrive as events, so _Global runs inside this round trip and both pointers
	// should be set when it returns.
	wl_display_roundtrip(fDisplay);
	if (fManager == nullptr || fSeat == nullptr)
		return false;
	fContext = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
	xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
	fKeymap = xkb_keymap_new_from_names(fContext, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
	if (fKeymap == nullptr)
		return false;
	char* text = xkb_keymap_get_as_string(fKeymap, XKB_KEYMAP_FORMAT_TEXT_V1);
	// The terminating NUL counts: it is written to the file and included in the size the
	// compositor is told.
	size_t size = strlen(text) + 1;
	int fd = memfd_create("test-keymap", MFD_CLOEXEC);
	bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
	free(text);
	if (!written) {
		if (fd >= 0)
			close(fd);
		return false;
	}
	fKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(fManager, fSeat);
	zwp_virtual_keyboard_v1_keymap(fKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
	// libwayland duplicates the descriptor when it queues the request, so this one can be closed
	// at once.
	close(fd);
	return wl_display_roundtrip(fDisplay) >= 0;
}

void WaylandKeyboard::Hold(const char* modifier)
{
	uint32_t mask = 0;
	if (modifier != nullptr) {
		xkb_mod_index_t index = xkb_keymap_mod_get_index(fKeymap, modifier);
		// An index of 3 gives the mask 1 << 3 = 8. A name the keymap does not know leaves 0, the
		// same as letting go. The request below replaces the whole modifier state, so an earlier
		// modifier does not stay held.
		if (index != XKB_MOD_INVALID)
			mask = 1u << index;
	}
	zwp_virtual_keyboard_v1_modifiers(fKeyboard, mask, 0, 0, 0);
	wl_display_roundtrip(fDisplay);
}

void WaylandKeyboard::Key(unsigned key, bool down)
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	// Milliseconds: 12 s and 345000000 ns give 12345.
	uint32_t time = uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
	zwp_virtual_keyboard_v1_key(fKeyboard, time, key,
		down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
	wl_display_roundtrip(fDisplay);
}

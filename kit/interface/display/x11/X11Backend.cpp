// The X11 display backend: one xcb connection shared by every window, and an
// event thread that turns X events into DisplayEvents for the owning BWindow.
//
// Frames are shown with MIT-SHM when the server offers it: each window's pixel
// buffer is itself the shared segment, so a present is one shm_put_image and
// the conversion from a 16-bit bitmap lands straight in it. A present is
// followed by a cheap request whose reply proves the server has copied the
// pixels; the kit waits for that reply (WaitPresented) before writing into the
// buffer again. Without SHM (a remote display) put_image is used, split so no
// request exceeds the server's maximum length.
//
// Presents and their replies travel over a second connection of their own:
// on the shared one every frame's reply would wake the event thread, which
// only hands it on to the drawing thread (a ticker frame every 70 ms costs
// that twice). The windows and their GCs are created on the shared connection
// and are used by id from the other, so a window is only presented once the
// server has seen its creation.
//
// Keys go through xkbcommon-x11; the keymap is rebuilt when the server says it
// changed (xdotool remaps a keycode to type characters the layout lacks).

#include "DisplayBackend.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xcbext.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "Application.h"
#include "OS.h"
#include "Window.h"

namespace BPrivate {

namespace {

enum {
	kMotifHintsDecorations = 1 << 1,
	kMotifDecorBorder = 1 << 1,
};

const bigtime_t kDoubleClickTime = 400000;

struct X11Window : DisplayWindow {
	BWindow* owner = nullptr;
	xcb_window_t id = 0;
	xcb_gcontext_t gc = 0;
	bool popUp = false;
	bool mapped = false;
	uint32 workspaces = 0;
	int32 width = 0;
	int32 height = 0;
	// The pixels: a shared segment, or plain memory without SHM.
	uint32* bits = nullptr;
	xcb_shm_seg_t segment = 0;
	void* shmAddress = nullptr;
	std::vector<uint32> plain;
	// The reply that proves the last present was copied.
	std::mutex presentLock;
	bool presentPending = false;
	xcb_get_input_focus_cookie_t presentCookie = {0};
};

const char* kAtomNames[] = {
	"WM_PROTOCOLS",
	"WM_DELETE_WINDOW",
	"_MOTIF_WM_HINTS",
	"_NET_WM_DESKTOP",
	"_NET_WM_NAME",
	"UTF8_STRING",
	"_NET_WM_WINDOW_TYPE",
	"_NET_WM_WINDOW_TYPE_NORMAL",
	"_NET_WM_WINDOW_TYPE_DIALOG",
	"_NET_WM_WINDOW_TYPE_POPUP_MENU",
	"_NET_WM_STATE",
	"_NET_WM_STATE_ABOVE",
	"_NET_WM_STATE_MODAL",
	"_NET_ACTIVE_WINDOW",
	"_NET_WM_PID",
};

enum Atom {
	kWMProtocols,
	kWMDeleteWindow,
	kMotifWMHints,
	kNetWMDesktop,
	kNetWMName,
	kUTF8String,
	kNetWMWindowType,
	kNetWMWindowTypeNormal,
	kNetWMWindowTypeDialog,
	kNetWMWindowTypePopupMenu,
	kNetWMState,
	kNetWMStateAbove,
	kNetWMStateModal,
	kNetActiveWindow,
	kNetWMPid,
	kAtomCount,
};

uint32 be_modifiers(uint16 state)
{
	uint32 modifiers = 0;
	if (state & XCB_MOD_MASK_SHIFT)
		modifiers |= B_SHIFT_KEY;
	if (state & XCB_MOD_MASK_LOCK)
		modifiers |= B_CAPS_LOCK;
	if (state & XCB_MOD_MASK_CONTROL)
		modifiers |= B_CONTROL_KEY;
	if (state & XCB_MOD_MASK_1)
		modifiers |= B_COMMAND_KEY;
	if (state & XCB_MOD_MASK_4)
		modifiers |= B_OPTION_KEY;
	return modifiers;
}

uint32 be_buttons(uint16 state)
{
	uint32 buttons = 0;
	if (state & XCB_BUTTON_MASK_1)
		buttons |= B_PRIMARY_MOUSE_BUTTON;
	if (state & XCB_BUTTON_MASK_3)
		buttons |= B_SECONDARY_MOUSE_BUTTON;
	if (state & XCB_BUTTON_MASK_2)
		buttons |= B_TERTIARY_MOUSE_BUTTON;
	return buttons;
}

uint32 be_button(xcb_button_t detail)
{
	switch (detail) {
		case 1:
			return B_PRIMARY_MOUSE_BUTTON;
		case 3:
			return B_SECONDARY_MOUSE_BUTTON;
		case 2:
			return B_TERTIARY_MOUSE_BUTTON;
		default:
			return 0;
	}
}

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

class X11Backend : public DisplayBackend {
public:
	X11Backend() = default;
	bool Open(std::string* error);

	const char* Name() const override { return "x11"; }
	BRect ScreenFrame() override;
	DisplayWindow* CreateWindow(BWindow* owner, const DisplayWindowHints& hints) override;
	void DestroyWindow(DisplayWindow* window) override;
	void SetTitle(DisplayWindow* window, const char* title) override;
	void SetWorkspaces(DisplayWindow* window, uint32 workspaces) override;
	void SetSizeLimits(DisplayWindow* window, const DisplayWindowHints& hints) override;
	void Map(DisplayWindow* window) override;
	void Unmap(DisplayWindow* window) override;
	void MoveTo(DisplayWindow* window, int32 x, int32 y) override;
	void ResizeTo(DisplayWindow* window, int32 width, int32 height) override;
	void Activate(DisplayWindow* window) override;
	uint32* AllocateBuffer(DisplayWindow* window, int32 width, int32 height,
		int32* bytesPerRow) override;
	void Present(DisplayWindow* window, int32 x, int32 y, int32 width, int32 height) override;
	void WaitPresented(DisplayWindow* window) override;
	void Flush() override;
	void Sync() override;

private:
	void _EventLoop();
	void _HandleEvent(xcb_generic_event_t* event);
	void _Deliver(xcb_window_t id, const DisplayEvent& event);
	void _HandleKey(xcb_key_press_event_t* key, bool press);
	void _HandleXkbEvent(xcb_generic_event_t* event);
	bool _LoadKeymap();
	void _SetNormalHints(X11Window* window, const DisplayWindowHints& hints, bool position);
	void _FreeBuffer(X11Window* window);
	void _SendRootMessage(xcb_window_t window, xcb_atom_t type, uint32 d0, uint32 d1 = 0,
		uint32 d2 = 0);
	void _Grab(X11Window* window);

	xcb_connection_t* fConnection = nullptr;
	// Presents, their replies and the shared segments; the shared connection
	// when a second one could not be opened.
	xcb_connection_t* fPresenter = nullptr;
	xcb_screen_t* fScreen = nullptr;
	xcb_atom_t fAtoms[kAtomCount] = {};
	bool fHaveShm = false;
	uint32 fMaxRequestBytes = 0;

	// Keyboard state: event thread only.
	xkb_context* fXkbContext = nullptr;
	xkb_keymap* fKeymap = nullptr;
	xkb_state* fKeyState = nullptr;
	int32 fKeyboardDevice = -1;
	uint8 fXkbEventBase = 0;

	// Windows by X id; held while an event is delivered.
	std::mutex fWindowsLock;
	std::map<xcb_window_t, X11Window*> fWindows;

	// Click counting: event thread only.
	bigtime_t fLastPressTime = 0;
	xcb_button_t fLastPressButton = 0;
	int32 fLastPressX = 0, fLastPressY = 0;
	int32 fClicks = 0;
};

bool X11Backend::Open(std::string* error)
{
	const char* display = getenv("DISPLAY");
	int screenNumber = 0;
	fConnection = xcb_connect(nullptr, &screenNumber);
	if (xcb_connection_has_error(fConnection)) {
		xcb_disconnect(fConnection);
		fConnection = nullptr;
		if (display == nullptr || display[0] == '\0')
			*error = "newsvane: cannot open the X display: DISPLAY is not set";
		else
			*error = std::string("newsvane: cannot open the X display \"") + display + "\"";
		return false;
	}
	const xcb_setup_t* setup = xcb_get_setup(fConnection);
	xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
	for (int i = 0; i < screenNumber && screens.rem > 0; i++)
		xcb_screen_next(&screens);
	fScreen = screens.data;
	if (fScreen == nullptr || fScreen->root_depth < 24) {
		*error = "newsvane: the X display has no 24-bit screen";
		xcb_disconnect(fConnection);
		fConnection = nullptr;
		return false;
	}

	xcb_intern_atom_cookie_t cookies[kAtomCount];
	for (int i = 0; i < kAtomCount; i++)
		cookies[i] = xcb_intern_atom(fConnection, 0, strlen(kAtomNames[i]), kAtomNames[i]);
	for (int i = 0; i < kAtomCount; i++) {
		xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(fConnection, cookies[i], nullptr);
		fAtoms[i] = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
		free(reply);
	}

	const xcb_query_extension_reply_t* shm = xcb_get_extension_data(fConnection, &xcb_shm_id);
	if (shm != nullptr && shm->present && getenv("NEWSVANE_NO_SHM") == nullptr) {
		xcb_shm_query_version_reply_t* version =
			xcb_shm_query_version_reply(fConnection, xcb_shm_query_version(fConnection), nullptr);
		fHaveShm = version != nullptr;
		free(version);
	}
	fPresenter = fConnection;
	if (fHaveShm) {
		xcb_connection_t* presenter = xcb_connect(nullptr, nullptr);
		const xcb_query_extension_reply_t* presenterShm = nullptr;
		if (!xcb_connection_has_error(presenter))
			presenterShm = xcb_get_extension_data(presenter, &xcb_shm_id);
		if (presenterShm != nullptr && presenterShm->present)
			fPresenter = presenter;
		else
			xcb_disconnect(presenter);
	}
	fMaxRequestBytes = xcb_get_maximum_request_length(fPresenter) * 4;

	if (xkb_x11_setup_xkb_extension(fConnection, XKB_X11_MIN_MAJOR_XKB_VERSION,
			XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
			&fXkbEventBase, nullptr)) {
		fXkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
		fKeyboardDevice = xkb_x11_get_core_keyboard_device_id(fConnection);
		if (fXkbContext != nullptr && fKeyboardDevice >= 0 && _LoadKeymap()) {
			uint16 events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
							| XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
			uint16 mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
							  | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
							  | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
							  | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
			xcb_xkb_select_events(fConnection, uint16(fKeyboardDevice), events, 0, events, mapParts,
				mapParts, nullptr);
		}
	}

	std::thread(&X11Backend::_EventLoop, this).detach();
	return true;
}

bool X11Backend::_LoadKeymap()
{
	xkb_keymap* keymap = xkb_x11_keymap_new_from_device(fXkbContext, fConnection, fKeyboardDevice,
		XKB_KEYMAP_COMPILE_NO_FLAGS);
	if (keymap == nullptr)
		return false;
	xkb_state* state = xkb_x11_state_new_from_device(keymap, fConnection, fKeyboardDevice);
	if (state == nullptr) {
		xkb_keymap_unref(keymap);
		return false;
	}
	if (fKeyState != nullptr)
		xkb_state_unref(fKeyState);
	if (fKeymap != nullptr)
		xkb_keymap_unref(fKeymap);
	fKeymap = keymap;
	fKeyState = state;
	return true;
}

BRect X11Backend::ScreenFrame()
{
	return BRect(0, 0, fScreen->width_in_pixels - 1, fScreen->height_in_pixels - 1);
}

DisplayWindow* X11Backend::CreateWindow(BWindow* owner, const DisplayWindowHints& hints)
{
	X11Window* window = new X11Window;
	window->owner = owner;
	window->popUp = hints.popUp;
	window->workspaces = hints.workspaces;
	window->id = xcb_generate_id(fConnection);

	uint32 mask =
		XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
	uint32 values[] = {
		fScreen->black_pixel,
		fScreen->black_pixel,
		hints.popUp ? 1u : 0u,
		XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS
			| XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION
			| XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS
			| XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE,
	};
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, window->id, fScreen->root, int16(hints.x),
		int16(hints.y), uint16(std::max(1, hints.width)), uint16(std::max(1, hints.height)), 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, fScreen->root_visual, mask, values);

	window->gc = xcb_generate_id(fConnection);
	uint32 gcValues[] = {0};
	xcb_create_gc(fConnection, window->gc, window->id, XCB_GC_GRAPHICS_EXPOSURES, gcValues);

	SetTitle(window, hints.title.c_str());
	static const char kClass[] = "newsvane\0Newsvane";
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, XCB_ATOM_WM_CLASS,
		XCB_ATOM_STRING, 8, sizeof(kClass), kClass);
	xcb_atom_t protocols[] = {fAtoms[kWMDeleteWindow]};
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kWMProtocols],
		XCB_ATOM_ATOM, 32, 1, protocols);
	uint32 pid = uint32(getpid());
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kNetWMPid],
		XCB_ATOM_CARDINAL, 32, 1, &pid);

	xcb_icccm_wm_hints_t wmHints;
	memset(&wmHints, 0, sizeof(wmHints));
	xcb_icccm_wm_hints_set_input(&wmHints, 1);
	xcb_icccm_wm_hints_set_normal(&wmHints);
	xcb_icccm_set_wm_hints(fConnection, window->id, &wmHints);
	_SetNormalHints(window, hints, true);

	// Looks without a title bar ask the window manager for a border only, or
	// for nothing at all.
	if (hints.look == B_MODAL_WINDOW_LOOK || hints.look == B_BORDERED_WINDOW_LOOK
		|| hints.look == B_NO_BORDER_WINDOW_LOOK) {
		uint32 motif[5] = {kMotifHintsDecorations, 0,
			hints.look == B_NO_BORDER_WINDOW_LOOK ? uint32(0) : uint32(kMotifDecorBorder), 0, 0};
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kMotifWMHints],
			fAtoms[kMotifWMHints], 32, 5, motif);
	}
	if (hints.workspaces == B_ALL_WORKSPACES) {
		uint32 desktop = 0xffffffff;
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kNetWMDesktop],
			XCB_ATOM_CARDINAL, 32, 1, &desktop);
	}
	bool modal = hints.feel == B_MODAL_APP_WINDOW_FEEL || hints.feel == B_MODAL_ALL_WINDOW_FEEL
				 || hints.feel == B_MODAL_SUBSET_WINDOW_FEEL;
	xcb_atom_t type = hints.popUp ? fAtoms[kNetWMWindowTypePopupMenu]
					  : modal     ? fAtoms[kNetWMWindowTypeDialog]
								  : fAtoms[kNetWMWindowTypeNormal];
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kNetWMWindowType],
		XCB_ATOM_ATOM, 32, 1, &type);
	std::vector<xcb_atom_t> states;
	if (modal)
		states.push_back(fAtoms[kNetWMStateModal]);
	if (hints.feel == B_FLOATING_ALL_WINDOW_FEEL || hints.feel == B_MODAL_ALL_WINDOW_FEEL)
		states.push_back(fAtoms[kNetWMStateAbove]);
	if (!states.empty()) {
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kNetWMState],
			XCB_ATOM_ATOM, 32, uint32(states.size()), states.data());
	}

	{
		std::lock_guard<std::mutex> guard(fWindowsLock);
		fWindows[window->id] = window;
	}
	if (fPresenter != fConnection) {
		// The other connection's first present must find the window and GC.
		free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
	} else
		xcb_flush(fConnection);
	return window;
}

void X11Backend::_SetNormalHints(X11Window* window, const DisplayWindowHints& hints, bool position)
{
	xcb_size_hints_t sizeHints;
	memset(&sizeHints, 0, sizeof(sizeHints));
	if (position) {
		// A position the user chose: the window manager keeps it, and static
		// gravity puts the content (not the frame) there.
		xcb_icccm_size_hints_set_position(&sizeHints, 1, hints.x, hints.y);
		xcb_icccm_size_hints_set_size(&sizeHints, 1, hints.width, hints.height);
		xcb_icccm_size_hints_set_win_gravity(&sizeHints, XCB_GRAVITY_STATIC);
	}
	if ((hints.flags & B_NOT_RESIZABLE) != 0) {
		xcb_icccm_size_hints_set_min_size(&sizeHints, hints.width, hints.height);
		xcb_icccm_size_hints_set_max_size(&sizeHints, hints.width, hints.height);
	} else {
		xcb_icccm_size_hints_set_min_size(&sizeHints, hints.minWidth, hints.minHeight);
		xcb_icccm_size_hints_set_max_size(&sizeHints, hints.maxWidth, hints.maxHeight);
	}
	xcb_icccm_set_wm_normal_hints(fConnection, window->id, &sizeHints);
}

void X11Backend::DestroyWindow(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	{
		std::lock_guard<std::mutex> guard(fWindowsLock);
		fWindows.erase(window->id);
	}
	if (window->popUp && window->mapped) {
		xcb_ungrab_pointer(fConnection, XCB_CURRENT_TIME);
		xcb_ungrab_keyboard(fConnection, XCB_CURRENT_TIME);
	}
	WaitPresented(window);
	xcb_destroy_window(fConnection, window->id);
	xcb_free_gc(fConnection, window->gc);
	_FreeBuffer(window);
	xcb_flush(fConnection);
	delete window;
}

void X11Backend::SetTitle(DisplayWindow* displayWindow, const char* title)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	size_t length = strlen(title);
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, XCB_ATOM_WM_NAME,
		XCB_ATOM_STRING, 8, uint32(length), title);
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kNetWMName],
		fAtoms[kUTF8String], 8, uint32(length), title);
	xcb_flush(fConnection);
}

void X11Backend::_SendRootMessage(xcb_window_t window, xcb_atom_t type, uint32 d0, uint32 d1,
	uint32 d2)
{
	xcb_client_message_event_t message;
	memset(&message, 0, sizeof(message));
	message.response_type = XCB_CLIENT_MESSAGE;
	message.format = 32;
	message.window = window;
	message.type = type;
	message.data.data32[0] = d0;
	message.data.data32[1] = d1;
	message.data.data32[2] = d2;
	xcb_send_event(fConnection, 0, fScreen->root,
		XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
		reinterpret_cast<const char*>(&message));
}

void X11Backend::SetWorkspaces(DisplayWindow* displayWindow, uint32 workspaces)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	window->workspaces = workspaces;
	if (workspaces == B_ALL_WORKSPACES) {
		uint32 desktop = 0xffffffff;
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kNetWMDesktop],
			XCB_ATOM_CARDINAL, 32, 1, &desktop);
		// A mapped window is moved by asking the window manager.
		if (window->mapped)
			_SendRootMessage(window->id, fAtoms[kNetWMDesktop], desktop, 1);
	} else if (!window->mapped)
		xcb_delete_property(fConnection, window->id, fAtoms[kNetWMDesktop]);
	xcb_flush(fConnection);
}

void X11Backend::SetSizeLimits(DisplayWindow* displayWindow, const DisplayWindowHints& hints)
{
	_SetNormalHints(static_cast<X11Window*>(displayWindow), hints, false);
	xcb_flush(fConnection);
}

void X11Backend::_Grab(X11Window* window)
{
	// The menu holds the pointer, so a click anywhere reaches it; the first
	// tries can fail while the window is not yet viewable.
	for (int attempt = 0; attempt < 50; attempt++) {
		xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(fConnection,
			xcb_grab_pointer(fConnection, 0, window->id,
				XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
					| XCB_EVENT_MASK_POINTER_MOTION,
				XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
			nullptr);
		bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
		free(reply);
		if (grabbed)
			break;
		snooze(5000);
	}
	for (int attempt = 0; attempt < 50; attempt++) {
		xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(fConnection,
			xcb_grab_keyboard(fConnection, 0, window->id, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
				XCB_GRAB_MODE_ASYNC),
			nullptr);
		bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
		free(reply);
		if (grabbed)
			break;
		snooze(5000);
	}
}

void X11Backend::Map(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	xcb_map_window(fConnection, window->id);
	window->mapped = true;
	if (window->popUp) {
		uint32 stack[] = {XCB_STACK_MODE_ABOVE};
		xcb_configure_window(fConnection, window->id, XCB_CONFIG_WINDOW_STACK_MODE, stack);
		_Grab(window);
	}
	if (window->workspaces == B_ALL_WORKSPACES)
		_SendRootMessage(window->id, fAtoms[kNetWMDesktop], 0xffffffff, 1);
	xcb_flush(fConnection);
}

void X11Backend::Unmap(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	if (window->popUp && window->mapped) {
		xcb_ungrab_pointer(fConnection, XCB_CURRENT_TIME);
		xcb_ungrab_keyboard(fConnection, XCB_CURRENT_TIME);
	}
	window->mapped = false;
	xcb_unmap_window(fConnection, window->id);
	xcb_flush(fConnection);
}

void X11Backend::MoveTo(DisplayWindow* displayWindow, int32 x, int32 y)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	uint32 values[] = {uint32(x), uint32(y)};
	xcb_configure_window(fConnection, window->id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
		values);
	xcb_flush(fConnection);
}

void X11Backend::ResizeTo(DisplayWindow* displayWindow, int32 width, int32 height)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	uint32 values[] = {uint32(std::max(1, width)), uint32(std::max(1, height))};
	xcb_configure_window(fConnection, window->id,
		XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
	xcb_flush(fConnection);
}

void X11Backend::Activate(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	_SendRootMessage(window->id, fAtoms[kNetActiveWindow], 1, XCB_CURRENT_TIME);
	xcb_flush(fConnection);
}

void X11Backend::_FreeBuffer(X11Window* window)
{
	if (window->segment != 0) {
		xcb_shm_detach(fPresenter, window->segment);
		xcb_flush(fPresenter);
		window->segment = 0;
	}
	if (window->shmAddress != nullptr) {
		shmdt(window->shmAddress);
		window->shmAddress = nullptr;
	}
	window->plain.clear();
	window->plain.shrink_to_fit();
	window->bits = nullptr;
}

uint32* X11Backend::AllocateBuffer(DisplayWindow* displayWindow, int32 width, int32 height,
	int32* bytesPerRow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	WaitPresented(window);
	_FreeBuffer(window);
	width = std::max(1, width);
	height = std::max(1, height);
	window->width = width;
	window->height = height;
	*bytesPerRow = width * 4;
	size_t size = size_t(width) * height * 4;

	if (fHaveShm) {
		int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
		if (id >= 0) {
			void* address = shmat(id, nullptr, 0);
			if (address != reinterpret_cast<void*>(-1)) {
				xcb_shm_seg_t segment = xcb_generate_id(fPresenter);
				xcb_generic_error_t* error = xcb_request_check(fPresenter,
					xcb_shm_attach_checked(fPresenter, segment, uint32(id), 0));
				if (error == nullptr) {
					window->segment = segment;
					window->shmAddress = address;
					window->bits = static_cast<uint32*>(address);
				} else {
					// Attaching fails on a remote display: plain images from now on.
					free(error);
					shmdt(address);
					fHaveShm = false;
				}
			}
			// Removed once attached: the segment goes when both sides detach.
			shmctl(id, IPC_RMID, nullptr);
		} else
			fHaveShm = false;
	}
	if (window->bits == nullptr) {
		window->plain.assign(size_t(width) * height, 0);
		window->bits = window->plain.data();
	} else
		memset(window->bits, 0, size);
	return window->bits;
}

void X11Backend::Present(DisplayWindow* displayWindow, int32 x, int32 y, int32 width, int32 height)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	if (window->bits == nullptr)
		return;
	x = std::max(0, x);
	y = std::max(0, y);
	width = std::min(width, window->width - x);
	height = std::min(height, window->height - y);
	if (width <= 0 || height <= 0)
		return;
	if (window->segment != 0) {
		xcb_shm_put_image(fPresenter, window->id, window->gc, uint16(window->width),
			uint16(window->height), uint16(x), uint16(y), uint16(width), uint16(height), int16(x),
			int16(y), fScreen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, window->segment, 0);
		std::lock_guard<std::mutex> guard(window->presentLock);
		if (window->presentPending)
			xcb_discard_reply(fPresenter, window->presentCookie.sequence);
		window->presentCookie = xcb_get_input_focus(fPresenter);
		window->presentPending = true;
		xcb_flush(fPresenter);
		return;
	}
	// One request over the server's limit would end the connection.
	size_t rowBytes = size_t(width) * 4;
	int32 rowsPerRequest = int32(std::max<size_t>(1, (fMaxRequestBytes - 64) / rowBytes));
	std::vector<uint32> rows;
	for (int32 top = y; top < y + height; top += rowsPerRequest) {
		int32 count = std::min(rowsPerRequest, y + height - top);
		rows.resize(size_t(width) * count);
		for (int32 row = 0; row < count; row++) {
			memcpy(rows.data() + size_t(row) * width,
				window->bits + size_t(top + row) * window->width + x, rowBytes);
		}
		xcb_put_image(fPresenter, XCB_IMAGE_FORMAT_Z_PIXMAP, window->id, window->gc, uint16(width),
			uint16(count), int16(x), int16(top), 0, fScreen->root_depth, uint32(rows.size() * 4),
			reinterpret_cast<const uint8_t*>(rows.data()));
	}
	xcb_flush(fPresenter);
}

void X11Backend::WaitPresented(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	std::lock_guard<std::mutex> guard(window->presentLock);
	if (!window->presentPending)
		return;
	window->presentPending = false;
	// By the next frame the reply is nearly always in: reading it straight
	// away spares the poll a blocking wait would begin with.
	void* reply = nullptr;
	xcb_generic_error_t* error = nullptr;
	if (xcb_poll_for_reply(fPresenter, window->presentCookie.sequence, &reply, &error) == 0)
		reply = xcb_get_input_focus_reply(fPresenter, window->presentCookie, &error);
	free(reply);
	free(error);
	if (fPresenter != fConnection) {
		// Nothing reads events here; an error (a window gone under a present)
		// would otherwise stay queued for good.
		while (xcb_generic_event_t* event = xcb_poll_for_queued_event(fPresenter))
			free(event);
	}
}

void X11Backend::Flush()
{
	xcb_flush(fConnection);
	if (fPresenter != fConnection)
		xcb_flush(fPresenter);
}

void X11Backend::Sync()
{
	free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
	if (fPresenter != fConnection)
		free(xcb_get_input_focus_reply(fPresenter, xcb_get_input_focus(fPresenter), nullptr));
}

// #pragma mark - events

void X11Backend::_EventLoop()
{
	rename_thread(find_thread(nullptr), "x11 events");
	while (xcb_generic_event_t* event = xcb_wait_for_event(fConnection)) {
		_HandleEvent(event);
		free(event);
	}
	// The server went away: nothing can be shown any more, so the application
	// is asked to quit (and saves what it keeps) instead of dying here.
	fprintf(stderr, "newsvane: lost the connection to the X display\n");
	if (be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
}

void X11Backend::_Deliver(xcb_window_t id, const DisplayEvent& event)
{
	std::lock_guard<std::mutex> guard(fWindowsLock);
	auto found = fWindows.find(id);
	if (found != fWindows.end())
		deliver_display_event(found->second->owner, event);
}

void X11Backend::_HandleEvent(xcb_generic_event_t* event)
{
	uint8 type = event->response_type & 0x7f;
	if (fXkbContext != nullptr && type == fXkbEventBase) {
		_HandleXkbEvent(event);
		return;
	}
	DisplayEvent display;
	display.when = system_time();
	switch (type) {
		case XCB_EXPOSE: {
			auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
			display.type = DisplayEventType::Exposed;
			display.x = expose->x;
			display.y = expose->y;
			display.width = expose->width;
			display.height = expose->height;
			_Deliver(expose->window, display);
			break;
		}
		case XCB_CONFIGURE_NOTIFY: {
			auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
			display.type = DisplayEventType::Configured;
			display.x = configure->x;
			display.y = configure->y;
			display.width = configure->width;
			display.height = configure->height;
			if ((event->response_type & 0x80) == 0) {
				// A real event counts from the window manager's frame.
				xcb_translate_coordinates_reply_t* reply =
					xcb_translate_coordinates_reply(fConnection,
						xcb_translate_coordinates(fConnection, configure->window, fScreen->root, 0,
							0),
						nullptr);
				if (reply != nullptr) {
					display.x = reply->dst_x;
					display.y = reply->dst_y;
					free(reply);
				}
			}
			_Deliver(configure->window, display);
			break;
		}
		case XCB_BUTTON_PRESS:
		case XCB_BUTTON_RELEASE: {
			auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
			uint32 which = be_button(button->detail);
			if (which == 0)
				break;
			bool press = type == XCB_BUTTON_PRESS;
			display.type = press ? DisplayEventType::MouseDown : DisplayEventType::MouseUp;
			display.where = BPoint(button->event_x, button->event_y);
			display.screenWhere = BPoint(button->root_x, button->root_y);
			display.modifiers = be_modifiers(button->state);
			display.buttons =
				press ? (be_buttons(button->state) | which) : (be_buttons(button->state) & ~which);
			if (press) {
				bool again = button->detail == fLastPressButton
							 && display.when - fLastPressTime < kDoubleClickTime
							 && std::abs(button->root_x - fLastPressX) <= 4
							 && std::abs(button->root_y - fLastPressY) <= 4;
				fClicks = again ? fClicks + 1 : 1;
				fLastPressTime = display.when;
				fLastPressButton = button->detail;
				fLastPressX = button->root_x;
				fLastPressY = button->root_y;
				display.clicks = fClicks;
			}
			_Deliver(button->event, display);
			break;
		}
		case XCB_MOTION_NOTIFY: {
			auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
			display.type = DisplayEventType::MouseMoved;
			display.where = BPoint(motion->event_x, motion->event_y);
			display.screenWhere = BPoint(motion->root_x, motion->root_y);
			display.modifiers = be_modifiers(motion->state);
			display.buttons = be_buttons(motion->state);
			_Deliver(motion->event, display);
			break;
		}
		case XCB_ENTER_NOTIFY:
		case XCB_LEAVE_NOTIFY: {
			auto* crossing = reinterpret_cast<xcb_enter_notify_event_t*>(event);
			if (crossing->mode != XCB_NOTIFY_MODE_NORMAL)
				break;
			display.type = type == XCB_ENTER_NOTIFY ? DisplayEventType::MouseMoved
													: DisplayEventType::MouseExited;
			display.where = BPoint(crossing->event_x, crossing->event_y);
			display.screenWhere = BPoint(crossing->root_x, crossing->root_y);
			display.modifiers = be_modifiers(crossing->state);
			display.buttons = be_buttons(crossing->state);
			_Deliver(crossing->event, display);
			break;
		}
		case XCB_KEY_PRESS:
		case XCB_KEY_RELEASE:
			_HandleKey(reinterpret_cast<xcb_key_press_event_t*>(event), type == XCB_KEY_PRESS);
			break;
		case XCB_FOCUS_IN:
		case XCB_FOCUS_OUT: {
			auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
			if (focus->detail == XCB_NOTIFY_DETAIL_POINTER)
				break;
			display.type =
				type == XCB_FOCUS_IN ? DisplayEventType::Activated : DisplayEventType::Deactivated;
			_Deliver(focus->event, display);
			break;
		}
		case XCB_CLIENT_MESSAGE: {
			auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
			if (client->type == fAtoms[kWMProtocols] && client->format == 32
				&& client->data.data32[0] == fAtoms[kWMDeleteWindow]) {
				display.type = DisplayEventType::CloseRequested;
				_Deliver(client->window, display);
			}
			break;
		}
		case XCB_MAPPING_NOTIFY:
			if (fXkbContext != nullptr)
				_LoadKeymap();
			break;
		default:
			break;
	}
}

void X11Backend::_HandleXkbEvent(xcb_generic_event_t* event)
{
	// All XKB events share one event code; the kind is in the second byte.
	uint8 kind = reinterpret_cast<uint8*>(event)[1];
	switch (kind) {
		case XCB_XKB_NEW_KEYBOARD_NOTIFY:
		case XCB_XKB_MAP_NOTIFY:
			_LoadKeymap();
			break;
		case XCB_XKB_STATE_NOTIFY: {
			auto* state = reinterpret_cast<xcb_xkb_state_notify_event_t*>(event);
			if (fKeyState != nullptr) {
				xkb_state_update_mask(fKeyState, state->baseMods, state->latchedMods,
					state->lockedMods, state->baseGroup, state->latchedGroup, state->lockedGroup);
			}
			break;
		}
		default:
			break;
	}
}

void X11Backend::_HandleKey(xcb_key_press_event_t* key, bool press)
{
	DisplayEvent display;
	display.when = system_time();
	display.type = press ? DisplayEventType::KeyDown : DisplayEventType::KeyUp;
	display.key = key->detail;
	display.modifiers = be_modifiers(key->state);
	xkb_keysym_t sym = XKB_KEY_NoSymbol;
	if (fKeyState != nullptr)
		sym = xkb_state_key_get_one_sym(fKeyState, key->detail);
	int special = special_key_byte(sym);
	if (special >= 0) {
		display.bytes = std::string(1, char(special));
		display.rawChar = special;
	} else {
		// The character of the keysym, without the control transformation, so
		// that Ctrl+Q arrives as "q".
		char text[8] = {};
		if (sym != XKB_KEY_NoSymbol && xkb_keysym_to_utf8(sym, text, sizeof(text)) > 0
			&& text[0] != '\0') {
			display.bytes = text;
		}
		uint32 lower = xkb_keysym_to_utf32(xkb_keysym_to_lower(sym));
		display.rawChar = int32(lower);
	}
	if (display.bytes.empty())
		return;
	_Deliver(key->event, display);
}

}  // namespace

DisplayBackend* create_x11_backend(std::string* error)
{
	X11Backend* backend = new X11Backend;
	if (!backend->Open(error)) {
		delete backend;
		return nullptr;
	}
	return backend;
}

}  // namespace BPrivate

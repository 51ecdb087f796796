// The X11 display backend: the xcb connection to the server named by
// $DISPLAY, and the windows on it. Windows, their properties and their events
// live on this first connection, which the event thread reads (X11Input.cpp);
// with MIT-SHM the frames travel over a second connection of their own
// (X11Present.cpp), so a frame's reply never wakes the event thread.
//
// A window is created unmapped with what the window manager needs to place
// and decorate it: a user position with static gravity (the content lands at
// the stored frame), _MOTIF_WM_HINTS for looks without a title bar, the
// window type and state for modal and floating feels, _NET_WM_DESKTOP for
// B_ALL_WORKSPACES, WM_DELETE_WINDOW so the close box reaches
// QuitRequested, and the program's _NET_WM_ICON (set_window_icon). A pop-up
// menu is an override-redirect window that holds the pointer and the keyboard
// while it is mapped.

#include "X11Backend.h"

#include <unistd.h>

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "DisplayScale.h"
#include "OS.h"

namespace BPrivate {

namespace {

enum {
	kMotifHintsDecorations = 1 << 1,
	kMotifDecorBorder = 1 << 1,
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
	"_NET_WM_ICON",
	"_NET_WM_WINDOW_TYPE_TOOLTIP",
};
static_assert(sizeof(kAtomNames) / sizeof(kAtomNames[0]) == kAtomCount);

const uint32 kAllDesktops = 0xffffffff;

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

bool X11Backend::Open(std::string* error)
{
	if (!_Connect(error))
		return false;
	_InternAtoms();
	fScale = _DesktopScale();
	_OpenPresenter();
	_OpenKeyboard();
	_OpenSelections();
	std::thread(&X11Backend::_EventLoop, this).detach();
	return true;
}

bool X11Backend::_Connect(std::string* error)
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
	return true;
}

void X11Backend::_InternAtoms()
{
	// All requests first, then all replies: one round trip.
	xcb_intern_atom_cookie_t cookies[kAtomCount];
	for (int i = 0; i < kAtomCount; i++)
		cookies[i] = xcb_intern_atom(fConnection, 0, strlen(kAtomNames[i]), kAtomNames[i]);
	for (int i = 0; i < kAtomCount; i++) {
		xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(fConnection, cookies[i], nullptr);
		fAtoms[i] = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
		free(reply);
	}
}

// The scale the desktop asks for: NEWSVANE_SCALE, else the Xft.dpi that the
// desktop's settings daemon or xrdb put into the root window's
// RESOURCE_MANAGER, else GDK_SCALE.
float X11Backend::_DesktopScale()
{
	// The resources are a few kilobytes; a megabyte is more than any holds.
	const uint32 kMaxWords = 1 << 18;
	xcb_get_property_reply_t* reply = xcb_get_property_reply(fConnection,
		xcb_get_property(fConnection, 0, fScreen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
			0, kMaxWords),
		nullptr);
	std::string resources;
	if (reply != nullptr && reply->format == 8) {
		resources.assign(static_cast<const char*>(xcb_get_property_value(reply)),
			size_t(xcb_get_property_value_length(reply)));
	}
	free(reply);
	return desktop_scale(getenv("NEWSVANE_SCALE"), resources.c_str(), getenv("GDK_SCALE"));
}

BRect X11Backend::ScreenFrame()
{
	return BRect(0, 0, fScreen->width_in_pixels - 1, fScreen->height_in_pixels - 1);
}

// #pragma mark - windows

DisplayWindow* X11Backend::CreateWindow(BWindow* owner, const DisplayWindowHints& hints)
{
	X11Window* window = new X11Window;
	window->owner = owner;
	window->popUp = hints.popUp;
	window->toolTip = hints.toolTip;
	window->workspaces = hints.workspaces;
	window->id = xcb_generate_id(fConnection);

	uint32 mask =
		XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
	uint32 values[] = {
		fScreen->black_pixel,
		fScreen->black_pixel,
		hints.popUp || hints.toolTip ? 1u : 0u,
		// A tooltip hears of nothing but its exposure: a click or a move
		// over it is the desktop's, not the program's.
		hints.toolTip ? uint32(XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY)
					  : XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
							| XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
							| XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW
							| XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS
							| XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE
							| XCB_EVENT_MASK_KEYMAP_STATE,
	};
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, window->id, fScreen->root, int16(hints.x),
		int16(hints.y), uint16(std::max(1, hints.width)), uint16(std::max(1, hints.height)), 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, fScreen->root_visual, mask, values);

	window->gc = xcb_generate_id(fConnection);
	uint32 gcValues[] = {0};
	xcb_create_gc(fConnection, window->gc, window->id, XCB_GC_GRAPHICS_EXPOSURES, gcValues);

	_SetWindowProperties(window, hints);
	_SetDecorations(window, hints);
	_SetWindowType(window, hints);

	{
		std::lock_guard<std::mutex> guard(fWindowsLock);
		fWindows[window->id] = window;
		if (!window->popUp && !window->toolTip && !fIcon.empty())
			_SetIconProperty(window, fIcon);
	}
	if (fPresenter != fConnection) {
		// The other connection's first present must find the window and GC.
		round_trip(fConnection);
	} else
		xcb_flush(fConnection);
	return window;
}

void X11Backend::_SetWindowProperties(X11Window* window, const DisplayWindowHints& hints)
{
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
}

void X11Backend::_SetDecorations(X11Window* window, const DisplayWindowHints& hints)
{
	// Looks without a title bar ask the window manager for a border only, or
	// for nothing at all.
	if (hints.look == B_MODAL_WINDOW_LOOK || hints.look == B_BORDERED_WINDOW_LOOK
		|| hints.look == B_NO_BORDER_WINDOW_LOOK) {
		uint32 motif[5] = {kMotifHintsDecorations, 0,
			hints.look == B_NO_BORDER_WINDOW_LOOK ? uint32(0) : uint32(kMotifDecorBorder), 0, 0};
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kMotifWMHints],
			fAtoms[kMotifWMHints], 32, 5, motif);
	}
	if (hints.workspaces == B_ALL_WORKSPACES)
		_SetDesktopProperty(window);
}

void X11Backend::_SetWindowType(X11Window* window, const DisplayWindowHints& hints)
{
	bool modal = hints.feel == B_MODAL_APP_WINDOW_FEEL || hints.feel == B_MODAL_ALL_WINDOW_FEEL
				 || hints.feel == B_MODAL_SUBSET_WINDOW_FEEL;
	xcb_atom_t type = hints.popUp     ? fAtoms[kNetWMWindowTypePopupMenu]
					  : hints.toolTip ? fAtoms[kNetWMWindowTypeTooltip]
					  : modal         ? fAtoms[kNetWMWindowTypeDialog]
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

void X11Backend::_SetDesktopProperty(X11Window* window)
{
	uint32 desktop = kAllDesktops;
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kNetWMDesktop],
		XCB_ATOM_CARDINAL, 32, 1, &desktop);
}

void X11Backend::SetIcon(const std::vector<uint32>& icon)
{
	std::lock_guard<std::mutex> guard(fWindowsLock);
	fIcon = icon;
	for (const auto& entry : fWindows) {
		if (!entry.second->popUp && !entry.second->toolTip)
			_SetIconProperty(entry.second, fIcon);
	}
	xcb_flush(fConnection);
}

void X11Backend::_SetIconProperty(X11Window* window, const std::vector<uint32>& icon)
{
	// Some thousand words: one request, far below the server's limit.
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->id, fAtoms[kNetWMIcon],
		XCB_ATOM_CARDINAL, 32, uint32(icon.size()), icon.data());
}

void X11Backend::DestroyWindow(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	{
		std::lock_guard<std::mutex> guard(fWindowsLock);
		fWindows.erase(window->id);
	}
	_Ungrab(window);
	WaitPresented(window);
	xcb_destroy_window(fConnection, window->id);
	xcb_free_gc(fConnection, window->gc);
	_FreeBuffers(window);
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
	uint32 d2, uint32 d3, uint32 d4)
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
	message.data.data32[3] = d3;
	message.data.data32[4] = d4;
	xcb_send_event(fConnection, 0, fScreen->root,
		XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
		reinterpret_cast<const char*>(&message));
}

void X11Backend::SetWorkspaces(DisplayWindow* displayWindow, uint32 workspaces)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	window->workspaces = workspaces;
	if (workspaces == B_ALL_WORKSPACES) {
		_SetDesktopProperty(window);
		// A mapped window is moved by asking the window manager.
		if (window->mapped)
			_SendRootMessage(window->id, fAtoms[kNetWMDesktop], kAllDesktops, 1);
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

void X11Backend::_Ungrab(X11Window* window)
{
	if (window->popUp && window->mapped) {
		xcb_ungrab_pointer(fConnection, XCB_CURRENT_TIME);
		xcb_ungrab_keyboard(fConnection, XCB_CURRENT_TIME);
	}
}

void X11Backend::Map(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	xcb_map_window(fConnection, window->id);
	window->mapped = true;
	if (window->popUp || window->toolTip) {
		uint32 stack[] = {XCB_STACK_MODE_ABOVE};
		xcb_configure_window(fConnection, window->id, XCB_CONFIG_WINDOW_STACK_MODE, stack);
	}
	if (window->popUp)
		_Grab(window);
	if (window->workspaces == B_ALL_WORKSPACES)
		_SendRootMessage(window->id, fAtoms[kNetWMDesktop], kAllDesktops, 1);
	xcb_flush(fConnection);
}

void X11Backend::Unmap(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	_Ungrab(window);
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

}  // namespace BPrivate

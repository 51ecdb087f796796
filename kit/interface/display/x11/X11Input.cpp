// What comes back from the X server: the event thread reads the first
// connection and hands each event to the handler for its type (one small
// function each, found in sEventHandlers), which turns it into a
// DisplayEvent for the owning window. Presents' replies never arrive here:
// they go over the second connection (X11Present.cpp).
//
// A press on the edge of a window without handles becomes the window
// manager's resize (_NET_WM_MOVERESIZE): the press's implicit grab is given
// up first, since the window manager can take the pointer only then.
//
// Keys go through xkbcommon-x11: the key code and the server's modifier
// state give a keysym, which becomes the bytes KeyDown gets. The keymap is
// rebuilt when the server says it changed (xdotool remaps a keycode to type
// characters the layout lacks).
//
// A key acts in the window it went down in. The server repeats a key held
// down, as further presses (detectable auto-repeat), to whichever window has
// the focus at the time; a window that closes on a press (an alert's Enter)
// hands the focus to another while the key is still down, and that window
// must not take the repeats for presses of its own, or one Return would
// press its default button again and again. So repeats reach only the window
// of the press, and the release goes there too. A key released while none of
// the program's windows had the focus is seen up in the key map the server
// sends when one gets it again (KeymapNotify). Events another program sends
// (XSendEvent) are no key of the server's and are never repeated: each goes
// where it was sent.

#include "X11Backend.h"

#include "XkbKeys.h"

#include <pthread.h>

#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdio>
#include <cstdlib>

#include "AppDefs.h"
#include "Application.h"
#include "OS.h"

namespace BPrivate {

namespace {

const bigtime_t kDoubleClickTime = 400000;
// How far (screen pixels) a press may be from the last to count as its next click.
const int32 kDoubleClickSlop = 4;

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

// The wheel comes as presses of buttons 4 and 5 (up, down), 6 and 7 (left,
// right); false for the other buttons.
bool wheel_steps(xcb_button_t detail, float* x, float* y)
{
	*x = 0;
	*y = 0;
	switch (detail) {
		case 4:
			*y = -1;
			return true;
		case 5:
			*y = 1;
			return true;
		case 6:
			*x = -1;
			return true;
		case 7:
			*x = 1;
			return true;
		default:
			return false;
	}
}

DisplayEvent new_event(DisplayEventType type)
{
	DisplayEvent display;
	display.type = type;
	display.when = system_time();
	return display;
}

// The pointer fields that button, motion and crossing events share.
template <typename PointerEvent> void set_pointer(const PointerEvent* event, DisplayEvent* display)
{
	display->where = BPoint(event->event_x, event->event_y);
	display->screenWhere = BPoint(event->root_x, event->root_y);
	display->modifiers = be_modifiers(event->state);
	display->buttons = be_buttons(event->state);
}

}  // namespace

const std::array<X11Backend::EventHandler, 128> X11Backend::sEventHandlers = [] {
	std::array<EventHandler, 128> table{};
	table[XCB_EXPOSE] = &X11Backend::_HandleExpose;
	table[XCB_CONFIGURE_NOTIFY] = &X11Backend::_HandleConfigure;
	table[XCB_BUTTON_PRESS] = &X11Backend::_HandleButton;
	table[XCB_BUTTON_RELEASE] = &X11Backend::_HandleButton;
	table[XCB_MOTION_NOTIFY] = &X11Backend::_HandleMotion;
	table[XCB_ENTER_NOTIFY] = &X11Backend::_HandleCrossing;
	table[XCB_LEAVE_NOTIFY] = &X11Backend::_HandleCrossing;
	table[XCB_KEY_PRESS] = &X11Backend::_HandleKey;
	table[XCB_KEY_RELEASE] = &X11Backend::_HandleKey;
	table[XCB_FOCUS_IN] = &X11Backend::_HandleFocus;
	table[XCB_FOCUS_OUT] = &X11Backend::_HandleFocus;
	table[XCB_KEYMAP_NOTIFY] = &X11Backend::_HandleKeymapNotify;
	table[XCB_CLIENT_MESSAGE] = &X11Backend::_HandleClientMessage;
	table[XCB_MAPPING_NOTIFY] = &X11Backend::_HandleMappingNotify;
	table[XCB_SELECTION_REQUEST] = &X11Backend::_HandleSelectionRequest;
	table[XCB_SELECTION_CLEAR] = &X11Backend::_HandleSelectionClear;
	table[XCB_SELECTION_NOTIFY] = &X11Backend::_HandleSelectionNotify;
	return table;
}();

// #pragma mark - the event thread

void X11Backend::_EventLoop()
{
	// A std::thread is no kit thread, so rename_thread cannot name it: the
	// name that ps and /proc show is set here.
	pthread_setname_np(pthread_self(), "x11 events");
	while (xcb_generic_event_t* event = xcb_wait_for_event(fConnection)) {
		uint8 type = event->response_type & 0x7f;
		// The XKB events' code is the extension's, known only at run time.
		if (fXkbContext != nullptr && type == fXkbEventBase)
			_HandleXkbEvent(event);
		else if (EventHandler handler = sEventHandlers[type])
			(this->*handler)(event);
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

// #pragma mark - window events

void X11Backend::_HandleExpose(xcb_generic_event_t* event)
{
	auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
	DisplayEvent display = new_event(DisplayEventType::Exposed);
	display.x = expose->x;
	display.y = expose->y;
	display.width = expose->width;
	display.height = expose->height;
	_Deliver(expose->window, display);
}

void X11Backend::_HandleConfigure(xcb_generic_event_t* event)
{
	auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
	DisplayEvent display = new_event(DisplayEventType::Configured);
	display.x = configure->x;
	display.y = configure->y;
	display.width = configure->width;
	display.height = configure->height;
	if ((event->response_type & 0x80) == 0) {
		// A real event counts from the window manager's frame (one the window
		// manager sends itself gives the screen position): ask the server.
		xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(fConnection,
			xcb_translate_coordinates(fConnection, configure->window, fScreen->root, 0, 0),
			nullptr);
		if (reply != nullptr) {
			display.x = reply->dst_x;
			display.y = reply->dst_y;
			free(reply);
		}
	}
	_Deliver(configure->window, display);
}

void X11Backend::_HandleFocus(xcb_generic_event_t* event)
{
	auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
	if (focus->detail == XCB_NOTIFY_DETAIL_POINTER)
		return;
	bool in = (event->response_type & 0x7f) == XCB_FOCUS_IN;
	_Deliver(focus->event,
		new_event(in ? DisplayEventType::Activated : DisplayEventType::Deactivated));
}

void X11Backend::_HandleClientMessage(xcb_generic_event_t* event)
{
	auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
	if (client->type == fAtoms[kWMProtocols] && client->format == 32
		&& client->data.data32[0] == fAtoms[kWMDeleteWindow]) {
		_Deliver(client->window, new_event(DisplayEventType::CloseRequested));
	}
}

// #pragma mark - the pointer

void X11Backend::_HandleButton(xcb_generic_event_t* event)
{
	auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
	bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
	DisplayEvent wheel = new_event(DisplayEventType::MouseWheel);
	if (wheel_steps(button->detail, &wheel.wheelX, &wheel.wheelY)) {
		// Each step is a press and a release; the press is the step.
		if (press) {
			set_pointer(button, &wheel);
			_Deliver(button->event, wheel);
		}
		return;
	}
	uint32 which = be_button(button->detail);
	if (which == 0)
		return;
	DisplayEvent display =
		new_event(press ? DisplayEventType::MouseDown : DisplayEventType::MouseUp);
	set_pointer(button, &display);
	// The buttons held after the event: the state is from before it.
	display.buttons = press ? (display.buttons | which) : (display.buttons & ~which);
	if (press)
		display.clicks = _CountClick(button->detail, button->root_x, button->root_y, display.when);
	_Deliver(button->event, display);
}

int32 X11Backend::_CountClick(xcb_button_t button, int16 rootX, int16 rootY, bigtime_t when)
{
	bool again = button == fLastPressButton && when - fLastPressTime < kDoubleClickTime
				 && std::abs(rootX - fLastPressX) <= kDoubleClickSlop
				 && std::abs(rootY - fLastPressY) <= kDoubleClickSlop;
	fClicks = again ? fClicks + 1 : 1;
	fLastPressTime = when;
	fLastPressButton = button;
	fLastPressX = rootX;
	fLastPressY = rootY;
	return fClicks;
}

void X11Backend::_HandleMotion(xcb_generic_event_t* event)
{
	auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
	DisplayEvent display = new_event(DisplayEventType::MouseMoved);
	set_pointer(motion, &display);
	_Deliver(motion->event, display);
}

void X11Backend::_HandleCrossing(xcb_generic_event_t* event)
{
	auto* crossing = reinterpret_cast<xcb_enter_notify_event_t*>(event);
	// Crossings that a grab or its end causes (a pop-up menu opening or
	// closing) are no movement of the pointer.
	if (crossing->mode != XCB_NOTIFY_MODE_NORMAL)
		return;
	bool enter = (event->response_type & 0x7f) == XCB_ENTER_NOTIFY;
	DisplayEvent display =
		new_event(enter ? DisplayEventType::MouseMoved : DisplayEventType::MouseExited);
	set_pointer(crossing, &display);
	_Deliver(crossing->event, display);
}

// The window manager's directions are the edges in DisplayEdge's order.
static_assert(uint32(DisplayEdge::TopLeft) == 0 && uint32(DisplayEdge::Top) == 1
			  && uint32(DisplayEdge::TopRight) == 2 && uint32(DisplayEdge::Right) == 3
			  && uint32(DisplayEdge::BottomRight) == 4 && uint32(DisplayEdge::Bottom) == 5
			  && uint32(DisplayEdge::BottomLeft) == 6 && uint32(DisplayEdge::Left) == 7);

void X11Backend::BeginResize(DisplayWindow* displayWindow, DisplayEdge edge, uint32 button)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	xcb_button_t detail = button == B_SECONDARY_MOUSE_BUTTON  ? 3
						  : button == B_TERTIARY_MOUSE_BUTTON ? 2
															  : 1;
	// Where the pointer is now and whether the button is still down: the
	// press waited in the window's queue, and a resize begun after the
	// release would follow the pointer until the next click.
	xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(fConnection,
		xcb_query_pointer(fConnection, fScreen->root), nullptr);
	if (pointer == nullptr)
		return;
	bool held = (pointer->mask & (XCB_BUTTON_MASK_1 << (detail - 1))) != 0;
	int16 x = pointer->root_x;
	int16 y = pointer->root_y;
	free(pointer);
	if (!held)
		return;
	xcb_ungrab_pointer(fConnection, XCB_CURRENT_TIME);
	// The last field says a program asks, not a pager.
	_SendRootMessage(window->id, fInputAtoms[kNetWMMoveResize], uint32(x), uint32(y), uint32(edge),
		detail, 1);
	xcb_flush(fConnection);
}

// #pragma mark - the keyboard

void X11Backend::_OpenKeyboard()
{
	if (!xkb_x11_setup_xkb_extension(fConnection, XKB_X11_MIN_MAJOR_XKB_VERSION,
			XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
			&fXkbEventBase, nullptr)) {
		return;
	}
	fXkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	fKeyboardDevice = xkb_x11_get_core_keyboard_device_id(fConnection);
	if (fXkbContext == nullptr || fKeyboardDevice < 0 || !_LoadKeymap())
		return;
	uint16 events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
					| XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
	uint16 mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
					  | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
					  | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
					  | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
	xcb_xkb_select_events(fConnection, uint16(fKeyboardDevice), events, 0, events, mapParts,
		mapParts, nullptr);
	// Without it a held key comes as releases and presses in turn, and each
	// press would look like a new one.
	free(xcb_xkb_per_client_flags_reply(fConnection,
		xcb_xkb_per_client_flags(fConnection, uint16(fKeyboardDevice),
			XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
			XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
		nullptr));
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

void X11Backend::_HandleMappingNotify(xcb_generic_event_t*)
{
	if (fXkbContext != nullptr)
		_LoadKeymap();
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

bool X11Backend::_KeyForWindow(const xcb_key_press_event_t* key, bool press, xcb_window_t* window)
{
	*window = key->event;
	if ((key->response_type & 0x80) != 0)
		return true;
	xcb_window_t& downIn = fKeyDownIn[key->detail];
	if (press) {
		if (downIn == XCB_WINDOW_NONE) {
			downIn = key->event;
			return true;
		}
		// Held down already: a repeat, for the window of the press only.
		return downIn == key->event;
	}
	*window = downIn;
	downIn = XCB_WINDOW_NONE;
	// Down before any of the program's windows had the focus.
	return *window != XCB_WINDOW_NONE;
}

void X11Backend::_HandleKeymapNotify(xcb_generic_event_t* event)
{
	// The keys held down now, from key code 8 on (the first byte, codes 0
	// to 7, is left out).
	auto* keymap = reinterpret_cast<xcb_keymap_notify_event_t*>(event);
	for (size_t code = 8; code < fKeyDownIn.size(); code++) {
		if ((keymap->keys[code / 8 - 1] & (1 << (code % 8))) == 0)
			fKeyDownIn[code] = XCB_WINDOW_NONE;
	}
}

void X11Backend::_HandleKey(xcb_generic_event_t* event)
{
	auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
	bool press = (event->response_type & 0x7f) == XCB_KEY_PRESS;
	xcb_window_t window;
	if (!_KeyForWindow(key, press, &window))
		return;
	DisplayEvent display = new_event(press ? DisplayEventType::KeyDown : DisplayEventType::KeyUp);
	display.key = key->detail;
	display.modifiers = be_modifiers(key->state);
	xkb_keysym_t sym = XKB_KEY_NoSymbol;
	if (fKeyState != nullptr)
		sym = xkb_state_key_get_one_sym(fKeyState, key->detail);
	describe_key(sym, &display);
	// A key without a character (a modifier alone) is not the view's business.
	if (display.bytes.empty())
		return;
	_Deliver(window, display);
}

}  // namespace BPrivate

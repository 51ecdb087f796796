// The seat's pointer: where it is, its buttons and wheel as DisplayEvents
// for the window under it, the cursor from the cursor theme, and the
// border's gestures.
//
// A press on a window's edge reaches BeginResize through the kit, and a
// primary press with Alt held is a move, as a window manager's Alt-drag is
// under X11. The compositor moves and resizes an xdg_toplevel itself
// (xdg_toplevel.move and .resize with the press's serial); a layer surface
// it does not, so the backend follows the pointer until the release,
// setting the new margins and size and telling the window of its new frame
// as a window manager would (Configured). The pointer's surface
// coordinates count from where the surface was last committed.

#include "WaylandBackend.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "DeviceGeometry.h"

namespace BPrivate {

namespace {

const bigtime_t kDoubleClickTime = 400000;
// How far (compositor units) a press may be from the last to count as its
// next click.
const int32 kDoubleClickSlop = 4;
// The length of one wheel step in an axis event, where the compositor gives
// no discrete steps.
const double kAxisStep = 10;

uint32 be_button(uint32 button)
{
	switch (button) {
		case BTN_LEFT:
			return B_PRIMARY_MOUSE_BUTTON;
		case BTN_RIGHT:
			return B_SECONDARY_MOUSE_BUTTON;
		case BTN_MIDDLE:
			return B_TERTIARY_MOUSE_BUTTON;
		default:
			return 0;
	}
}

void pointer_enter(void* data, wl_pointer*, uint32 serial, wl_surface* surface, wl_fixed_t x,
	wl_fixed_t y)
{
	static_cast<WaylandBackend*>(data)->_HandlePointerEnter(serial, surface, x, y);
}

void pointer_leave(void* data, wl_pointer*, uint32 serial, wl_surface* surface)
{
	static_cast<WaylandBackend*>(data)->_HandlePointerLeave(serial, surface);
}

void pointer_motion(void* data, wl_pointer*, uint32 time, wl_fixed_t x, wl_fixed_t y)
{
	static_cast<WaylandBackend*>(data)->_HandlePointerMotion(time, x, y);
}

void pointer_button(void* data, wl_pointer*, uint32 serial, uint32 time, uint32 button,
	uint32 state)
{
	static_cast<WaylandBackend*>(data)->_HandlePointerButton(serial, time, button, state);
}

void pointer_axis(void* data, wl_pointer*, uint32 time, uint32 axis, wl_fixed_t value)
{
	static_cast<WaylandBackend*>(data)->_HandlePointerAxis(time, axis, value);
}

void pointer_frame(void*, wl_pointer*) {}
void pointer_axis_source(void*, wl_pointer*, uint32) {}
void pointer_axis_stop(void*, wl_pointer*, uint32, uint32) {}

void pointer_axis_discrete(void* data, wl_pointer*, uint32 axis, int32 discrete)
{
	static_cast<WaylandBackend*>(data)->_HandlePointerAxisDiscrete(axis, discrete);
}

void pointer_axis_value120(void*, wl_pointer*, uint32, int32) {}

const wl_pointer_listener kPointerListener = {pointer_enter, pointer_leave, pointer_motion,
	pointer_button, pointer_axis, pointer_frame, pointer_axis_source, pointer_axis_stop,
	pointer_axis_discrete, pointer_axis_value120};

// The directions of xdg_toplevel.resize, by DisplayEdge.
uint32 resize_edge(DisplayEdge edge)
{
	switch (edge) {
		case DisplayEdge::TopLeft:
			return XDG_TOPLEVEL_RESIZE_EDGE_TOP_LEFT;
		case DisplayEdge::Top:
			return XDG_TOPLEVEL_RESIZE_EDGE_TOP;
		case DisplayEdge::TopRight:
			return XDG_TOPLEVEL_RESIZE_EDGE_TOP_RIGHT;
		case DisplayEdge::Right:
			return XDG_TOPLEVEL_RESIZE_EDGE_RIGHT;
		case DisplayEdge::BottomRight:
			return XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_RIGHT;
		case DisplayEdge::Bottom:
			return XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM;
		case DisplayEdge::BottomLeft:
			return XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_LEFT;
		case DisplayEdge::Left:
			return XDG_TOPLEVEL_RESIZE_EDGE_LEFT;
	}
	return XDG_TOPLEVEL_RESIZE_EDGE_NONE;
}

bool moves_left(DisplayEdge edge)
{
	return edge == DisplayEdge::TopLeft || edge == DisplayEdge::Left
		   || edge == DisplayEdge::BottomLeft;
}

bool moves_right(DisplayEdge edge)
{
	return edge == DisplayEdge::TopRight || edge == DisplayEdge::Right
		   || edge == DisplayEdge::BottomRight;
}

bool moves_top(DisplayEdge edge)
{
	return edge == DisplayEdge::TopLeft || edge == DisplayEdge::Top
		   || edge == DisplayEdge::TopRight;
}

bool moves_bottom(DisplayEdge edge)
{
	return edge == DisplayEdge::BottomLeft || edge == DisplayEdge::Bottom
		   || edge == DisplayEdge::BottomRight;
}

}  // namespace

void WaylandBackend::_HandleSeatCapabilities(uint32 capabilities)
{
	bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
	bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
	if (pointer && fPointer == nullptr) {
		fPointer = wl_seat_get_pointer(fSeat);
		wl_pointer_add_listener(fPointer, &kPointerListener, this);
	} else if (!pointer && fPointer != nullptr) {
		wl_pointer_release(fPointer);
		fPointer = nullptr;
		fPointerWindow = nullptr;
	}
	if (keyboard && fKeyboard == nullptr)
		_OpenKeyboard();
	else if (!keyboard && fKeyboard != nullptr) {
		wl_keyboard_release(fKeyboard);
		fKeyboard = nullptr;
		fKeyboardWindow = nullptr;
		fRepeatKey = 0;
	}
	_OpenSelections();
}

// #pragma mark - the cursor

void WaylandBackend::_SetCursor(uint32 serial)
{
	int32 size = int32(std::lround(24 * fScale));
	if (fCursorTheme == nullptr)
		fCursorTheme = wl_cursor_theme_load(getenv("XCURSOR_THEME"), size, fShm);
	if (fCursorTheme == nullptr)
		return;
	wl_cursor* cursor = wl_cursor_theme_get_cursor(fCursorTheme, "left_ptr");
	if (cursor == nullptr)
		cursor = wl_cursor_theme_get_cursor(fCursorTheme, "default");
	if (cursor == nullptr || cursor->image_count == 0)
		return;
	wl_cursor_image* image = cursor->images[0];
	wl_buffer* buffer = wl_cursor_image_get_buffer(image);
	if (buffer == nullptr)
		return;
	if (fCursorSurface == nullptr)
		fCursorSurface = wl_compositor_create_surface(fCompositor);
	// The theme's pictures are drawn at the size asked for: a whole scale
	// maps them pixel for pixel.
	int32 bufferScale = std::max(1, int32(std::lround(fScale)));
	wl_surface_set_buffer_scale(fCursorSurface, bufferScale);
	wl_surface_attach(fCursorSurface, buffer, 0, 0);
	wl_surface_damage_buffer(fCursorSurface, 0, 0, int32(image->width), int32(image->height));
	wl_surface_commit(fCursorSurface);
	wl_pointer_set_cursor(fPointer, serial, fCursorSurface, int32(image->hotspot_x) / bufferScale,
		int32(image->hotspot_y) / bufferScale);
}

// #pragma mark - the pointer

// An open menu holds the pointer, as under X11: what the pointer does over
// the program's other windows goes to the menu, in its coordinates (a press
// outside it dismisses it). The compositor keeps a press's pointer on the
// window pressed until the release, grab or no grab.
WaylandWindow* WaylandBackend::_PointerHolder() const
{
	for (WaylandWindow* window : fWindows) {
		if (window->role == WaylandRole::Popup && window->configured)
			return window;
	}
	return nullptr;
}

void WaylandBackend::_DeliverPointer(DisplayEventType type, uint32 buttons, int32 clicks)
{
	WaylandWindow* window = fPointerWindow;
	if (window == nullptr)
		return;
	DisplayEvent event;
	event.type = type;
	event.when = system_time();
	// On the compositor's space, then in device pixels of the window the
	// event goes to, which may work at another scale than the one under
	// the pointer.
	double screenX = window->hints.x / window->scale + fPointerX;
	double screenY = window->hints.y / window->scale + fPointerY;
	WaylandWindow* holder = type != DisplayEventType::MouseExited ? _PointerHolder() : nullptr;
	if (holder != nullptr)
		window = holder;
	event.screenWhere = BPoint(float(screenX * window->scale), float(screenY * window->scale));
	event.where =
		BPoint(event.screenWhere.x - window->hints.x, event.screenWhere.y - window->hints.y);
	event.buttons = buttons;
	event.clicks = clicks;
	event.modifiers = _Modifiers();
	_Deliver(window, event);
}

void WaylandBackend::_HandlePointerEnter(uint32 serial, wl_surface* surface, wl_fixed_t x,
	wl_fixed_t y)
{
	fEnterSerial = serial;
	fPointerWindow = _WindowOf(surface);
	fPointerX = wl_fixed_to_double(x);
	fPointerY = wl_fixed_to_double(y);
	_SetCursor(serial);
	_DeliverPointer(DisplayEventType::MouseMoved, fButtons, 1);
}

void WaylandBackend::_HandlePointerLeave(uint32, wl_surface* surface)
{
	WaylandWindow* window = _WindowOf(surface);
	if (window != nullptr && window == fPointerWindow)
		_DeliverPointer(DisplayEventType::MouseExited, fButtons, 1);
	fPointerWindow = nullptr;
}

void WaylandBackend::_HandlePointerMotion(uint32, wl_fixed_t x, wl_fixed_t y)
{
	fPointerX = wl_fixed_to_double(x);
	fPointerY = wl_fixed_to_double(y);
	if (fDragWindow != nullptr) {
		_DragTo(fPointerX, fPointerY);
		return;
	}
	_DeliverPointer(DisplayEventType::MouseMoved, fButtons, 1);
}

void WaylandBackend::_HandlePointerButton(uint32 serial, uint32, uint32 button, uint32 state)
{
	fInputSerial = serial;
	uint32 which = be_button(button);
	if (which == 0)
		return;
	bool press = state == WL_POINTER_BUTTON_STATE_PRESSED;
	if (press) {
		fPressSerial = serial;
		fButtons |= which;
		if (fPointerWindow != nullptr) {
			fPressX = fPointerWindow->committedX + fPointerX;
			fPressY = fPointerWindow->committedY + fPointerY;
		}
	} else
		fButtons &= ~which;
	if (fDragWindow != nullptr) {
		if (!press && (fButtons & B_PRIMARY_MOUSE_BUTTON) == 0)
			_EndDrag();
		return;
	}
	if (press && which == B_PRIMARY_MOUSE_BUTTON && (_Modifiers() & B_COMMAND_KEY) != 0
		&& fPointerWindow != nullptr && _BeginMove(fPointerWindow, serial)) {
		return;
	}
	int32 clicks = 1;
	if (press) {
		clicks = _CountClick(button, int32(std::lround(fPointerX)), int32(std::lround(fPointerY)),
			system_time());
	}
	_DeliverPointer(press ? DisplayEventType::MouseDown : DisplayEventType::MouseUp, fButtons,
		clicks);
}

int32 WaylandBackend::_CountClick(uint32 button, int32 x, int32 y, bigtime_t when)
{
	bool again = button == fLastPressButton && when - fLastPressTime < kDoubleClickTime
				 && std::abs(x - fLastPressX) <= kDoubleClickSlop
				 && std::abs(y - fLastPressY) <= kDoubleClickSlop;
	fClicks = again ? fClicks + 1 : 1;
	fLastPressTime = when;
	fLastPressButton = button;
	fLastPressX = x;
	fLastPressY = y;
	return fClicks;
}

void WaylandBackend::_HandlePointerAxisDiscrete(uint32 axis, int32 discrete)
{
	if (axis > 1)
		return;
	fWheelDiscrete[axis] = float(discrete);
	fWheelDiscreteSeen[axis] = true;
}

void WaylandBackend::_HandlePointerAxis(uint32, uint32 axis, wl_fixed_t value)
{
	if (axis > 1 || fPointerWindow == nullptr)
		return;
	// A wheel's clicks come as discrete steps before the axis event; a
	// touchpad's scrolling only as its length.
	float steps = fWheelDiscreteSeen[axis] ? fWheelDiscrete[axis]
										   : float(wl_fixed_to_double(value) / kAxisStep);
	fWheelDiscreteSeen[axis] = false;
	DisplayEvent event;
	event.type = DisplayEventType::MouseWheel;
	event.when = system_time();
	event.where =
		BPoint(float(fPointerX * fPointerWindow->scale), float(fPointerY * fPointerWindow->scale));
	event.screenWhere = BPoint(float(fPointerWindow->hints.x + event.where.x),
		float(fPointerWindow->hints.y + event.where.y));
	event.buttons = fButtons;
	event.modifiers = _Modifiers();
	if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL)
		event.wheelY = steps;
	else
		event.wheelX = steps;
	_Deliver(fPointerWindow, event);
}

// #pragma mark - moving and resizing

void WaylandBackend::BeginResize(DisplayWindow* displayWindow, DisplayEdge edge, uint32 button)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	// The press waited in the window's queue: a resize begun after the
	// release would follow the pointer until the next click.
	if ((fButtons & button) == 0 || fPointerWindow != window)
		return;
	if (window->toplevel != nullptr && fSeat != nullptr) {
		xdg_toplevel_resize(window->toplevel, fSeat, fPressSerial, resize_edge(edge));
		wl_display_flush(fDisplay);
		return;
	}
	if (window->layer == nullptr)
		return;
	fDragWindow = window;
	fDragResize = true;
	fDragEdge = edge;
	fDragStartX = fPressX;
	fDragStartY = fPressY;
	fDragFrameX = _CompositorX(window);
	fDragFrameY = _CompositorY(window);
	fDragFrameWidth = logical_length(window->hints.width, window->scale);
	fDragFrameHeight = logical_length(window->hints.height, window->scale);
	// The pointer may have moved on while the press waited in the window's
	// queue.
	_DragTo(fPointerX, fPointerY);
	wl_display_flush(fDisplay);
}

bool WaylandBackend::_BeginMove(WaylandWindow* window, uint32 serial)
{
	if (window->toplevel != nullptr && fSeat != nullptr) {
		xdg_toplevel_move(window->toplevel, fSeat, serial);
		wl_display_flush(fDisplay);
		return true;
	}
	if (window->layer == nullptr)
		return false;
	fDragWindow = window;
	fDragResize = false;
	fDragStartX = window->committedX + fPointerX;
	fDragStartY = window->committedY + fPointerY;
	fDragFrameX = _CompositorX(window);
	fDragFrameY = _CompositorY(window);
	fDragFrameWidth = logical_length(window->hints.width, window->scale);
	fDragFrameHeight = logical_length(window->hints.height, window->scale);
	return true;
}

void WaylandBackend::_DragTo(double x, double y)
{
	WaylandWindow* window = fDragWindow;
	int32 dx = int32(std::lround(window->committedX + x - fDragStartX));
	int32 dy = int32(std::lround(window->committedY + y - fDragStartY));
	int32 left = fDragFrameX, top = fDragFrameY;
	int32 width = fDragFrameWidth, height = fDragFrameHeight;
	if (!fDragResize) {
		left += dx;
		top += dy;
	} else {
		auto units = [window](int32 device) {
			return std::max<int32>(1, int32(std::lround(device / window->scale)));
		};
		int32 minWidth = units(window->hints.minWidth), maxWidth = units(window->hints.maxWidth);
		int32 minHeight = units(window->hints.minHeight);
		int32 maxHeight = units(window->hints.maxHeight);
		if (moves_right(fDragEdge))
			width = std::clamp(fDragFrameWidth + dx, minWidth, maxWidth);
		if (moves_left(fDragEdge)) {
			width = std::clamp(fDragFrameWidth - dx, minWidth, maxWidth);
			left = fDragFrameX + fDragFrameWidth - width;
		}
		if (moves_bottom(fDragEdge))
			height = std::clamp(fDragFrameHeight + dy, minHeight, maxHeight);
		if (moves_top(fDragEdge)) {
			height = std::clamp(fDragFrameHeight - dy, minHeight, maxHeight);
			top = fDragFrameY + fDragFrameHeight - height;
		}
	}
	int32 deviceX = int32(std::lround(left * window->scale));
	int32 deviceY = int32(std::lround(top * window->scale));
	int32 deviceWidth = device_length(width, window->scale);
	int32 deviceHeight = device_length(height, window->scale);
	if (deviceX == window->hints.x && deviceY == window->hints.y
		&& deviceWidth == window->hints.width && deviceHeight == window->hints.height) {
		return;
	}
	bool resized = deviceWidth != window->hints.width || deviceHeight != window->hints.height;
	window->hints.x = deviceX;
	window->hints.y = deviceY;
	window->hints.width = deviceWidth;
	window->hints.height = deviceHeight;
	_SetLayerMargins(window);
	if (resized) {
		// The size and the margins go with the buffer of the new size,
		// which the window draws once it hears of it.
		zwlr_layer_surface_v1_set_size(window->layer, uint32(width), uint32(height));
	} else
		_CommitState(window);
	_DeliverConfigured(window);
}

void WaylandBackend::_EndDrag()
{
	WaylandWindow* window = fDragWindow;
	fDragWindow = nullptr;
	// Dropped over another output: shown there, at its scale.
	_FollowOutput(window);
	wl_display_flush(fDisplay);
}

}  // namespace BPrivate

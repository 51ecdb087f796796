// The windows on a Wayland compositor. A window is a wl_surface from its
// creation; Map gives it its role and Unmap takes the role away again, since
// Wayland has no role without a mapped surface:
//
// - A bare desktop gadget (a border and no title bar, of normal feel: the
//   ticker) becomes a layer surface where the compositor has the layer
//   shell: anchored top-left on the output its frame overlaps most, its
//   margins the frame's origin there, on the layer "bottom", or "top" when
//   it shows on all workspaces. The program moves and resizes it itself
//   (the border's gestures, WaylandInput.cpp), as it does the frame it
//   stores.
// - A pop-up menu becomes an xdg_popup of the window the pointer pressed,
//   at the press, holding the seat's grab; the compositor's dismissal (a
//   click outside) reaches the menu as a close request.
// - Every other window is an xdg_toplevel with the title and the app id
//   "org.newsvane.Newsvane": an alert is set the parent of the window last
//   focused, a bare window declines the server's decorations. The
//   compositor places it; its sizes arrive in configures.
//
// Positions cross the seam in device pixels of the screen, the
// compositor's units times the scale. The first configure of a role makes
// the window show itself whole; until then presents wait (WaylandPresent.cpp).

#include "WaylandBackend.h"

#include <algorithm>
#include <cmath>

#include "DeviceGeometry.h"
#include "DisplayScale.h"

namespace BPrivate {

namespace {

const char kAppId[] = "org.newsvane.Newsvane";

void xdg_surface_configure(void* data, xdg_surface*, uint32 serial)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandleXdgSurfaceConfigure(window, serial);
}

const xdg_surface_listener kXdgSurfaceListener = {xdg_surface_configure};

void toplevel_configure(void* data, xdg_toplevel*, int32 width, int32 height, wl_array*)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandleToplevelConfigure(window, width, height);
}

void toplevel_close(void* data, xdg_toplevel*)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandleToplevelClose(window);
}

void toplevel_configure_bounds(void*, xdg_toplevel*, int32, int32) {}
void toplevel_wm_capabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {toplevel_configure, toplevel_close,
	toplevel_configure_bounds, toplevel_wm_capabilities};

void layer_configure(void* data, zwlr_layer_surface_v1*, uint32 serial, uint32 width, uint32 height)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandleLayerConfigure(window, serial, width, height);
}

void layer_closed(void* data, zwlr_layer_surface_v1*)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandleLayerClosed(window);
}

const zwlr_layer_surface_v1_listener kLayerListener = {layer_configure, layer_closed};

void popup_configure(void* data, xdg_popup*, int32 x, int32 y, int32 width, int32 height)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandlePopupConfigure(window, x, y, width, height);
}

void popup_done(void* data, xdg_popup*)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandlePopupDone(window);
}

void popup_repositioned(void*, xdg_popup*, uint32) {}

const xdg_popup_listener kPopupListener = {popup_configure, popup_done, popup_repositioned};

void surface_enter(void* data, wl_surface*, wl_output* output)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandleSurfaceEnter(window, output);
}

void surface_leave(void* data, wl_surface*, wl_output* output)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandleSurfaceLeave(window, output);
}

const wl_surface_listener kSurfaceListener = {surface_enter, surface_leave};

void preferred_scale(void* data, wp_fractional_scale_v1*, uint32 scale)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandlePreferredScale(window, scale);
}

const wp_fractional_scale_v1_listener kFractionalScaleListener = {preferred_scale};

bool is_modal(window_feel feel)
{
	return feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL
		   || feel == B_MODAL_SUBSET_WINDOW_FEEL;
}

bool is_bare(window_look look)
{
	return look == B_MODAL_WINDOW_LOOK || look == B_BORDERED_WINDOW_LOOK
		   || look == B_NO_BORDER_WINDOW_LOOK;
}

DisplayEvent new_event(DisplayEventType type)
{
	DisplayEvent event;
	event.type = type;
	event.when = system_time();
	return event;
}

}  // namespace

int32 WaylandBackend::_CompositorX(const WaylandWindow* window) const
{
	return int32(std::lround(window->hints.x / window->scale));
}

int32 WaylandBackend::_CompositorY(const WaylandWindow* window) const
{
	return int32(std::lround(window->hints.y / window->scale));
}

DisplayWindow* WaylandBackend::CreateWindow(BWindow* owner, const DisplayWindowHints& hints)
{
	auto* window = new WaylandWindow;
	window->backend = this;
	window->owner = owner;
	window->hints = hints;
	// The kit made the window at the scale new windows take.
	window->scale = display_scale();
	window->askedScale = window->scale;
	window->bufferScale = window->scale;
	std::lock_guard<std::mutex> guard(fLock);
	window->surface = wl_compositor_create_surface(fCompositor);
	wl_surface_add_listener(window->surface, &kSurfaceListener, window);
	if (fViewporter != nullptr) {
		window->viewport = wp_viewporter_get_viewport(fViewporter, window->surface);
		// The compositor's preferred scale is only of use where a viewport
		// maps any buffer onto the surface.
		if (fFractionalScale != nullptr) {
			window->fractional =
				wp_fractional_scale_manager_v1_get_fractional_scale(fFractionalScale,
					window->surface);
			wp_fractional_scale_v1_add_listener(window->fractional, &kFractionalScaleListener,
				window);
		}
	} else
		wl_surface_set_buffer_scale(window->surface, int32(window->scale));
	fWindows.push_back(window);
	return window;
}

void WaylandBackend::DestroyWindow(DisplayWindow* displayWindow)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	{
		std::lock_guard<std::mutex> guard(fLock);
		fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
		for (WaylandWindow* other : fWindows) {
			if (other->parent == window)
				other->parent = nullptr;
		}
		for (WaylandWindow** held :
			{&fPointerWindow, &fKeyboardWindow, &fFocusedToplevel, &fDragWindow}) {
			if (*held == window)
				*held = nullptr;
		}
		for (auto it = fTokens.begin(); it != fTokens.end();) {
			if (it->second == window) {
				xdg_activation_token_v1_destroy(it->first);
				it = fTokens.erase(it);
			} else
				++it;
		}
		_DropRole(window);
		if (window->fractional != nullptr)
			wp_fractional_scale_v1_destroy(window->fractional);
		if (window->viewport != nullptr)
			wp_viewport_destroy(window->viewport);
		wl_surface_destroy(window->surface);
		_FreeBuffers(window);
		fCounter.Forget(window);
	}
	wl_display_flush(fDisplay);
	delete window;
}

// #pragma mark - roles

bool WaylandBackend::_WantsLayer(const WaylandWindow* window) const
{
	const DisplayWindowHints& hints = window->hints;
	return fLayerShell != nullptr && !hints.popUp
		   && (hints.look == B_MODAL_WINDOW_LOOK || hints.look == B_BORDERED_WINDOW_LOOK)
		   && hints.feel == B_NORMAL_WINDOW_FEEL;
}

void WaylandBackend::Map(DisplayWindow* displayWindow)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (window->mapped)
			return;
		window->mapped = true;
		window->configured = false;
		if (window->hints.popUp)
			_MakePopup(window);
		else if (_WantsLayer(window))
			_MakeLayer(window);
		else
			_MakeToplevel(window);
		// Without a buffer: the compositor answers with the first configure.
		_CommitState(window);
	}
	wl_display_flush(fDisplay);
}

void WaylandBackend::Unmap(DisplayWindow* displayWindow)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (!window->mapped)
			return;
		window->mapped = false;
		_DropRole(window);
		wl_surface_attach(window->surface, nullptr, 0, 0);
		wl_surface_commit(window->surface);
	}
	wl_display_flush(fDisplay);
}

void WaylandBackend::_DropRole(WaylandWindow* window)
{
	if (fDragWindow == window)
		fDragWindow = nullptr;
	if (window->frame != nullptr) {
		wl_callback_destroy(window->frame);
		window->frame = nullptr;
	}
	if (window->decoration != nullptr)
		zxdg_toplevel_decoration_v1_destroy(window->decoration);
	if (window->toplevel != nullptr)
		xdg_toplevel_destroy(window->toplevel);
	if (window->popup != nullptr)
		xdg_popup_destroy(window->popup);
	if (window->xdgSurface != nullptr)
		xdg_surface_destroy(window->xdgSurface);
	if (window->layer != nullptr)
		zwlr_layer_surface_v1_destroy(window->layer);
	window->decoration = nullptr;
	window->toplevel = nullptr;
	window->popup = nullptr;
	window->xdgSurface = nullptr;
	window->layer = nullptr;
	window->role = WaylandRole::None;
	window->configured = false;
	window->ackSerial = 0;
	window->damage.clear();
	// Without its role the surface shows nowhere, and a compositor need not
	// say that it left: where it shows again, it says.
	window->outputs.clear();
}

void WaylandBackend::_MakeToplevel(WaylandWindow* window)
{
	const DisplayWindowHints& hints = window->hints;
	window->role = WaylandRole::Toplevel;
	window->xdgSurface = xdg_wm_base_get_xdg_surface(fWmBase, window->surface);
	xdg_surface_add_listener(window->xdgSurface, &kXdgSurfaceListener, window);
	window->toplevel = xdg_surface_get_toplevel(window->xdgSurface);
	xdg_toplevel_add_listener(window->toplevel, &kToplevelListener, window);
	xdg_toplevel_set_title(window->toplevel, hints.title.c_str());
	xdg_toplevel_set_app_id(window->toplevel, kAppId);
	// An alert belongs to the window the user was in.
	window->parent = nullptr;
	if (is_modal(hints.feel) && fFocusedToplevel != nullptr && fFocusedToplevel != window
		&& fFocusedToplevel->toplevel != nullptr) {
		window->parent = fFocusedToplevel;
		xdg_toplevel_set_parent(window->toplevel, fFocusedToplevel->toplevel);
	}
	_SetToplevelLimits(window);
	if (fDecorationManager != nullptr) {
		window->decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(fDecorationManager,
			window->toplevel);
		// A bare window keeps its own border; a titled one gets the
		// compositor's title bar, as the kit draws none.
		zxdg_toplevel_decoration_v1_set_mode(window->decoration,
			is_bare(hints.look) ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE
								: ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
	}
}

void WaylandBackend::_SetToplevelLimits(WaylandWindow* window)
{
	if (window->toplevel == nullptr)
		return;
	const DisplayWindowHints& hints = window->hints;
	auto units = [window](int32 device) {
		return std::max<int32>(1, int32(std::lround(device / window->scale)));
	};
	if ((hints.flags & B_NOT_RESIZABLE) != 0) {
		xdg_toplevel_set_min_size(window->toplevel, units(hints.width), units(hints.height));
		xdg_toplevel_set_max_size(window->toplevel, units(hints.width), units(hints.height));
		return;
	}
	xdg_toplevel_set_min_size(window->toplevel, units(hints.minWidth), units(hints.minHeight));
	// The largest a compositor understands as a limit at all.
	int32 maxWidth = hints.maxWidth >= 32767 ? 0 : units(hints.maxWidth);
	int32 maxHeight = hints.maxHeight >= 32767 ? 0 : units(hints.maxHeight);
	xdg_toplevel_set_max_size(window->toplevel, maxWidth, maxHeight);
}

void WaylandBackend::_MakeLayer(WaylandWindow* window)
{
	window->role = WaylandRole::Layer;
	window->output = _OutputFor(window);
	// Drawn at the output's scale from its first frame on.
	_UpdateScale(window);
	uint32 layer = window->hints.workspaces == B_ALL_WORKSPACES ? ZWLR_LAYER_SHELL_V1_LAYER_TOP
																: ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
	window->layer = zwlr_layer_shell_v1_get_layer_surface(fLayerShell, window->surface,
		window->output != nullptr ? window->output->output : nullptr, layer, "newsvane");
	zwlr_layer_surface_v1_add_listener(window->layer, &kLayerListener, window);
	zwlr_layer_surface_v1_set_anchor(window->layer,
		ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
	// At the stored place, whatever panels reserve.
	zwlr_layer_surface_v1_set_exclusive_zone(window->layer, -1);
	if (fLayerShellVersion >= 4) {
		zwlr_layer_surface_v1_set_keyboard_interactivity(window->layer,
			ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND);
	}
	zwlr_layer_surface_v1_set_size(window->layer,
		uint32(logical_length(window->hints.width, window->scale)),
		uint32(logical_length(window->hints.height, window->scale)));
	_SetLayerMargins(window);
}

void WaylandBackend::_SetLayerMargins(WaylandWindow* window)
{
	if (window->layer == nullptr)
		return;
	int32 outputX = window->output != nullptr ? window->output->x : 0;
	int32 outputY = window->output != nullptr ? window->output->y : 0;
	int32 x = _CompositorX(window);
	int32 y = _CompositorY(window);
	zwlr_layer_surface_v1_set_margin(window->layer, y - outputY, 0, 0, x - outputX);
	window->marginX = x;
	window->marginY = y;
}

void WaylandBackend::_CommitState(WaylandWindow* window)
{
	wl_surface_commit(window->surface);
	window->committedX = window->marginX;
	window->committedY = window->marginY;
}

void WaylandBackend::_MakePopup(WaylandWindow* window)
{
	// The menu belongs to the window the pointer pressed (the ticker, for
	// its menu), else to the one with the keyboard.
	WaylandWindow* parent = fPointerWindow != nullptr ? fPointerWindow : fKeyboardWindow;
	if (parent == nullptr || parent == window || parent->role == WaylandRole::None) {
		parent = nullptr;
		for (WaylandWindow* candidate : fWindows) {
			if (candidate != window && candidate->mapped && candidate->role != WaylandRole::None)
				parent = candidate;
		}
	}
	if (parent == nullptr || parent->role == WaylandRole::Popup) {
		// Nothing to hang it on: a window of its own.
		_MakeToplevel(window);
		return;
	}
	window->role = WaylandRole::Popup;
	window->parent = parent;
	xdg_positioner* positioner = xdg_wm_base_create_positioner(fWmBase);
	xdg_positioner_set_size(positioner, logical_length(window->hints.width, window->scale),
		logical_length(window->hints.height, window->scale));
	xdg_positioner_set_anchor_rect(positioner, _CompositorX(window) - _CompositorX(parent),
		_CompositorY(window) - _CompositorY(parent), 1, 1);
	xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
	xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
	xdg_positioner_set_constraint_adjustment(positioner,
		XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y
			| XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X
			| XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
	window->xdgSurface = xdg_wm_base_get_xdg_surface(fWmBase, window->surface);
	xdg_surface_add_listener(window->xdgSurface, &kXdgSurfaceListener, window);
	window->popup = xdg_surface_get_popup(window->xdgSurface,
		parent->role == WaylandRole::Layer ? nullptr : parent->xdgSurface, positioner);
	xdg_positioner_destroy(positioner);
	xdg_popup_add_listener(window->popup, &kPopupListener, window);
	if (parent->role == WaylandRole::Layer)
		zwlr_layer_surface_v1_get_popup(parent->layer, window->popup);
	// The menu holds the seat, so a click outside it dismisses it. The
	// compositor grants the grab only while the press that opened it is
	// held; a menu opened after the release still hears of the presses on
	// the program's other windows (WaylandInput.cpp).
	if (fSeat != nullptr && fPressSerial != 0 && fButtons != 0)
		xdg_popup_grab(window->popup, fSeat, fPressSerial);
}

// #pragma mark - configures

void WaylandBackend::_HandleToplevelConfigure(WaylandWindow* window, int32 width, int32 height)
{
	window->configureWidth = width;
	window->configureHeight = height;
}

void WaylandBackend::_HandleXdgSurfaceConfigure(WaylandWindow* window, uint32 serial)
{
	window->ackSerial = serial;
	bool first = !window->configured;
	window->configured = true;
	bool resized = false;
	if (window->role == WaylandRole::Toplevel && window->configureWidth > 0
		&& window->configureHeight > 0) {
		int32 width = int32(std::lround(window->configureWidth * window->scale));
		int32 height = int32(std::lround(window->configureHeight * window->scale));
		if (width != window->hints.width || height != window->hints.height) {
			window->hints.width = width;
			window->hints.height = height;
			_DeliverConfigured(window);
			resized = true;
		}
	}
	if (first)
		_AskToPresent(window);
	else if (!resized)
		_AckNow(window);
}

// A configure that changes nothing the window draws (its activation, a
// state) is answered at once: the compositor may hold the window back until
// it is, and no present may come to carry it.
void WaylandBackend::_AckNow(WaylandWindow* window)
{
	if (window->ackSerial == 0)
		return;
	if (window->layer != nullptr)
		zwlr_layer_surface_v1_ack_configure(window->layer, window->ackSerial);
	else if (window->xdgSurface != nullptr)
		xdg_surface_ack_configure(window->xdgSurface, window->ackSerial);
	window->ackSerial = 0;
	_CommitState(window);
}

void WaylandBackend::_HandleToplevelClose(WaylandWindow* window)
{
	_Deliver(window, new_event(DisplayEventType::CloseRequested));
}

void WaylandBackend::_HandleLayerConfigure(WaylandWindow* window, uint32 serial, uint32 width,
	uint32 height)
{
	window->ackSerial = serial;
	bool first = !window->configured;
	window->configured = true;
	if (width > 0 && height > 0) {
		int32 deviceWidth = device_length(int32(width), window->scale);
		int32 deviceHeight = device_length(int32(height), window->scale);
		if (logical_length(window->hints.width, window->scale) != int32(width)
			|| logical_length(window->hints.height, window->scale) != int32(height)) {
			window->hints.width = deviceWidth;
			window->hints.height = deviceHeight;
			_DeliverConfigured(window);
			return;
		}
	}
	if (first)
		_AskToPresent(window);
	else
		_AckNow(window);
}

void WaylandBackend::_HandleLayerClosed(WaylandWindow* window)
{
	// Its output went: the window is shown again on another one.
	_DropRole(window);
	window->output = nullptr;
	if (window->mapped && fLayerShell != nullptr) {
		_MakeLayer(window);
		_CommitState(window);
	}
}

void WaylandBackend::_HandlePopupConfigure(WaylandWindow* window, int32 x, int32 y, int32, int32)
{
	if (window->parent == nullptr)
		return;
	// Where the compositor put it, perhaps slid onto the output.
	int32 screenX = int32(std::lround((_CompositorX(window->parent) + x) * window->scale));
	int32 screenY = int32(std::lround((_CompositorY(window->parent) + y) * window->scale));
	if (screenX != window->hints.x || screenY != window->hints.y) {
		window->hints.x = screenX;
		window->hints.y = screenY;
		_DeliverConfigured(window);
	}
}

void WaylandBackend::_HandlePopupDone(WaylandWindow* window)
{
	_Deliver(window, new_event(DisplayEventType::CloseRequested));
}

void WaylandBackend::_DeliverConfigured(WaylandWindow* window)
{
	DisplayEvent event = new_event(DisplayEventType::Configured);
	event.x = window->hints.x;
	event.y = window->hints.y;
	event.width = window->hints.width;
	event.height = window->hints.height;
	_Deliver(window, event);
}

// #pragma mark - attributes

void WaylandBackend::SetTitle(DisplayWindow* displayWindow, const char* title)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	window->hints.title = title;
	if (window->toplevel != nullptr) {
		xdg_toplevel_set_title(window->toplevel, title);
		wl_display_flush(fDisplay);
	}
}

void WaylandBackend::SetWorkspaces(DisplayWindow* displayWindow, uint32 workspaces)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	window->hints.workspaces = workspaces;
	if (window->layer != nullptr && fLayerShellVersion >= 2) {
		zwlr_layer_surface_v1_set_layer(window->layer, workspaces == B_ALL_WORKSPACES
														   ? ZWLR_LAYER_SHELL_V1_LAYER_TOP
														   : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM);
		_CommitState(window);
		wl_display_flush(fDisplay);
	}
}

void WaylandBackend::SetSizeLimits(DisplayWindow* displayWindow, const DisplayWindowHints& hints)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	window->hints.minWidth = hints.minWidth;
	window->hints.minHeight = hints.minHeight;
	window->hints.maxWidth = hints.maxWidth;
	window->hints.maxHeight = hints.maxHeight;
	_SetToplevelLimits(window);
	wl_display_flush(fDisplay);
}

void WaylandBackend::MoveTo(DisplayWindow* displayWindow, int32 x, int32 y)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	window->hints.x = x;
	window->hints.y = y;
	// Only a layer surface is placed by the program; the compositor places
	// the others.
	if (window->layer != nullptr) {
		_SetLayerMargins(window);
		_CommitState(window);
		if (fDragWindow != window)
			_FollowOutput(window);
		wl_display_flush(fDisplay);
	}
}

void WaylandBackend::_FollowOutput(WaylandWindow* window)
{
	if (window == nullptr || window->layer == nullptr)
		return;
	WaylandOutput* output = _OutputFor(window);
	if (output == nullptr || output == window->output)
		return;
	// A layer surface stays on the output it was made for: a new one on
	// the other, from a surface without a buffer, as at Map.
	_DropRole(window);
	wl_surface_attach(window->surface, nullptr, 0, 0);
	wl_surface_commit(window->surface);
	_MakeLayer(window);
	_CommitState(window);
}

// #pragma mark - scale

void WaylandBackend::_HandleSurfaceEnter(WaylandWindow* window, wl_output* output)
{
	for (WaylandOutput* each : fOutputs) {
		if (each->output == output
			&& std::find(window->outputs.begin(), window->outputs.end(), each)
				   == window->outputs.end()) {
			window->outputs.push_back(each);
		}
	}
	_UpdateScale(window);
}

void WaylandBackend::_HandleSurfaceLeave(WaylandWindow* window, wl_output* output)
{
	window->outputs.erase(std::remove_if(window->outputs.begin(), window->outputs.end(),
							  [output](
								  const WaylandOutput* each) { return each->output == output; }),
		window->outputs.end());
	_UpdateScale(window);
}

void WaylandBackend::_HandlePreferredScale(WaylandWindow* window, uint32 scale)
{
	// In 120ths.
	window->preferredScale = float(scale) / 120;
	_UpdateScale(window);
}

// The compositor's preferred scale where it tells one; else the largest of
// the outputs the surface is on, so that it is sharp on the one that asks
// the most; else, before it shows anywhere, a layer surface's output's. A
// window the compositor has not yet put anywhere keeps what it has.
float WaylandBackend::_WantedScale(const WaylandWindow* window) const
{
	if (fFixedScale)
		return fScale;
	if (window->preferredScale > 0)
		return kit_scale(window->preferredScale, fViewporter != nullptr);
	float scale = 0;
	for (const WaylandOutput* output : window->outputs)
		scale = std::max(scale, _ScaleOf(output));
	if (scale == 0 && window->role == WaylandRole::Layer && window->output != nullptr)
		scale = _ScaleOf(window->output);
	return scale > 0 ? scale : window->askedScale;
}

void WaylandBackend::_UpdateScale(WaylandWindow* window)
{
	float scale = _WantedScale(window);
	if (scale == window->askedScale)
		return;
	window->askedScale = scale;
	DisplayEvent event = new_event(DisplayEventType::ScaleChanged);
	event.scale = scale;
	_Deliver(window, event);
}

void WaylandBackend::SetWindowScale(DisplayWindow* displayWindow, float scale)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	window->scale = scale;
}

void WaylandBackend::ResizeTo(DisplayWindow* displayWindow, int32 width, int32 height)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	window->hints.width = std::max(1, width);
	window->hints.height = std::max(1, height);
	// The new size goes with the buffer of that size, at the next commit.
	if (window->layer != nullptr) {
		zwlr_layer_surface_v1_set_size(window->layer,
			uint32(logical_length(window->hints.width, window->scale)),
			uint32(logical_length(window->hints.height, window->scale)));
	}
}

// #pragma mark - activation

namespace {

void token_done(void* data, xdg_activation_token_v1* token, const char* text)
{
	static_cast<WaylandBackend*>(data)->_HandleActivationToken(token, text);
}

const xdg_activation_token_v1_listener kTokenListener = {token_done};

}  // namespace

void WaylandBackend::Activate(DisplayWindow* displayWindow)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	// A layer surface stays on its layer, above the windows or below them;
	// a window is raised where the compositor lets a program ask.
	if (fActivation == nullptr || window->role != WaylandRole::Toplevel)
		return;
	xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(fActivation);
	xdg_activation_token_v1_add_listener(token, &kTokenListener, this);
	// The token is asked for by the window the user is in, with the last
	// input there: a compositor refuses one from a window without the
	// focus. Without any, it is a plain request, which the compositor may
	// show as one instead of raising the window.
	if (fKeyboardWindow != nullptr && fSeat != nullptr && fInputSerial != 0) {
		xdg_activation_token_v1_set_serial(token, fInputSerial, fSeat);
		xdg_activation_token_v1_set_surface(token, fKeyboardWindow->surface);
	}
	xdg_activation_token_v1_set_app_id(token, kAppId);
	xdg_activation_token_v1_commit(token);
	fTokens[token] = window;
	wl_display_flush(fDisplay);
}

void WaylandBackend::_HandleActivationToken(xdg_activation_token_v1* token, const char* text)
{
	auto found = fTokens.find(token);
	if (found == fTokens.end())
		return;
	WaylandWindow* window = found->second;
	fTokens.erase(found);
	if (window->surface != nullptr)
		xdg_activation_v1_activate(fActivation, text, window->surface);
	xdg_activation_token_v1_destroy(token);
}

}  // namespace BPrivate

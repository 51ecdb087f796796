// The Wayland display backend: the connection to the compositor that
// WAYLAND_DISPLAY names, the globals it offers, the outputs, and the event
// thread that runs every listener.
//
// The compositor is asked for what it has and the backend makes do with
// what it finds: wl_compositor, wl_shm and xdg_wm_base are needed; the layer
// shell (the ticker stays where the program puts it), xdg-decoration,
// the viewporter, xdg-output, xdg-activation, the data device and the
// primary selection are used where offered.
//
// The scale is NEWSVANE_SCALE when set, for every window. Else a window is
// made at the largest scale of the outputs (fractional where xdg_output
// shows it) and then follows the outputs it is on (WaylandWindows.cpp): the
// largest of theirs, or what wp_fractional_scale_v1 prefers for it where
// offered. The compositor is told how the buffer maps onto the surface (a
// viewport, or the integer buffer scale), so a window is as large as on a
// 96 dpi desktop and sharp on the output it is on.

#include "WaylandBackend.h"

#include <pthread.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "AppDefs.h"
#include "Application.h"
#include "DeviceGeometry.h"
#include "DisplayScale.h"
#include "OS.h"

namespace BPrivate {

namespace {

void registry_global(void* data, wl_registry* registry, uint32 name, const char* interface,
	uint32 version)
{
	static_cast<WaylandBackend*>(data)->_HandleGlobal(registry, name, interface, version);
}

void registry_global_remove(void* data, wl_registry*, uint32 name)
{
	static_cast<WaylandBackend*>(data)->_HandleGlobalRemove(name);
}

const wl_registry_listener kRegistryListener = {registry_global, registry_global_remove};

void wm_base_ping(void*, xdg_wm_base* base, uint32 serial)
{
	xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {wm_base_ping};

// wl_output: the mode and the scale; the place where xdg_output is missing.
void output_geometry(void* data, wl_output*, int32 x, int32 y, int32, int32, int32, const char*,
	const char*, int32)
{
	auto* output = static_cast<WaylandOutput*>(data);
	if (!output->logicalKnown) {
		output->x = x;
		output->y = y;
	}
}

void output_mode(void* data, wl_output*, uint32 flags, int32 width, int32 height, int32)
{
	auto* output = static_cast<WaylandOutput*>(data);
	if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
		output->modeWidth = width;
		output->modeHeight = height;
	}
}

void output_done(void* data, wl_output*)
{
	auto* output = static_cast<WaylandOutput*>(data);
	output->backend->_OutputChanged();
}

void output_scale(void* data, wl_output*, int32 factor)
{
	static_cast<WaylandOutput*>(data)->scale = std::max(1, factor);
}

void output_name(void*, wl_output*, const char*) {}
void output_description(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {output_geometry, output_mode, output_done, output_scale,
	output_name, output_description};

void xdg_output_position(void* data, zxdg_output_v1*, int32 x, int32 y)
{
	auto* output = static_cast<WaylandOutput*>(data);
	output->x = x;
	output->y = y;
	output->logicalKnown = true;
}

void xdg_output_size(void* data, zxdg_output_v1*, int32 width, int32 height)
{
	auto* output = static_cast<WaylandOutput*>(data);
	output->width = width;
	output->height = height;
	output->logicalKnown = true;
}

void xdg_output_done(void*, zxdg_output_v1*) {}
void xdg_output_name(void*, zxdg_output_v1*, const char*) {}
void xdg_output_description(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {xdg_output_position, xdg_output_size,
	xdg_output_done, xdg_output_name, xdg_output_description};

void sync_done(void* data, wl_callback* callback, uint32)
{
	static_cast<WaylandBackend*>(data)->_HandleSyncDone(callback);
}

const wl_callback_listener kSyncListener = {sync_done};

template <typename Interface>
Interface* bind(wl_registry* registry, uint32 name, const wl_interface* interface, uint32 offered,
	uint32 wanted)
{
	return static_cast<Interface*>(
		wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

// What an output asks for. Where xdg_output tells the output's size in the
// compositor's units, its mode's pixels over that size: a fractional scale
// (1.5: a mode 1920 wide shown 1280 units wide), which wl_output's whole
// scale rounds up and a buffer of that many pixels a unit shows sharp
// through a viewport. Else, and without a viewport, wl_output's scale.
float output_scale(const WaylandOutput* output, bool viewport)
{
	int32 units = std::max(output->width, output->height);
	int32 pixels = std::max(output->modeWidth, output->modeHeight);
	if (!viewport || !output->logicalKnown || units <= 0 || pixels <= 0)
		return float(output->scale);
	return float(pixels) / float(units);
}

}  // namespace

float kit_scale(float scale, bool viewport)
{
	scale = desktop_scale(std::to_string(scale).c_str(), nullptr, nullptr);
	return viewport ? scale : std::max(1.0f, std::round(scale));
}

DisplayBackend* create_wayland_backend(std::string* error)
{
	WaylandBackend* backend = new WaylandBackend;
	if (!backend->Open(error)) {
		delete backend;
		return nullptr;
	}
	return backend;
}

bool WaylandBackend::Open(std::string* error)
{
	if (!_Connect(error))
		return false;
	_DecideScale();
	std::thread(&WaylandBackend::_EventLoop, this).detach();
	return true;
}

bool WaylandBackend::_Connect(std::string* error)
{
	const char* name = getenv("WAYLAND_DISPLAY");
	fDisplay = wl_display_connect(nullptr);
	if (fDisplay == nullptr) {
		*error = std::string("newsvane: cannot open the Wayland display \"")
				 + (name != nullptr && name[0] != '\0' ? name : "wayland-0") + "\"";
		return false;
	}
	fRegistry = wl_display_get_registry(fDisplay);
	wl_registry_add_listener(fRegistry, &kRegistryListener, this);
	// The globals, then what the first listeners asked for (the outputs'
	// modes and places, the seat's capabilities and keymap).
	wl_display_roundtrip(fDisplay);
	wl_display_roundtrip(fDisplay);
	// NEWSVANE_NO_LAYER_SHELL=1 shows the ticker as on a compositor without
	// the layer shell.
	const char* noLayerShell = getenv("NEWSVANE_NO_LAYER_SHELL");
	if (noLayerShell != nullptr && noLayerShell[0] != '\0' && strcmp(noLayerShell, "0") != 0)
		fLayerShell = nullptr;
	const char* missing = fCompositor == nullptr ? "wl_compositor"
						  : fShm == nullptr      ? "wl_shm"
						  : fWmBase == nullptr   ? "xdg_wm_base"
												 : nullptr;
	if (missing != nullptr) {
		*error = std::string("newsvane: the Wayland compositor offers no ") + missing;
		wl_display_disconnect(fDisplay);
		fDisplay = nullptr;
		return false;
	}
	return true;
}

void WaylandBackend::_HandleGlobal(wl_registry* registry, uint32 name, const char* interface,
	uint32 version)
{
	std::string which = interface;
	if (which == wl_compositor_interface.name)
		fCompositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
	else if (which == wl_shm_interface.name)
		fShm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
	else if (which == xdg_wm_base_interface.name) {
		fWmBase = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
		xdg_wm_base_add_listener(fWmBase, &kWmBaseListener, this);
	} else if (which == zwlr_layer_shell_v1_interface.name) {
		fLayerShellVersion = std::min<uint32>(version, 4);
		fLayerShell =
			bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
	} else if (which == zxdg_decoration_manager_v1_interface.name) {
		fDecorationManager = bind<zxdg_decoration_manager_v1>(registry, name,
			&zxdg_decoration_manager_v1_interface, version, 1);
	} else if (which == wp_viewporter_interface.name)
		fViewporter = bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
	else if (which == wp_fractional_scale_manager_v1_interface.name) {
		fFractionalScale = bind<wp_fractional_scale_manager_v1>(registry, name,
			&wp_fractional_scale_manager_v1_interface, version, 1);
	} else if (which == xdg_activation_v1_interface.name)
		fActivation =
			bind<xdg_activation_v1>(registry, name, &xdg_activation_v1_interface, version, 1);
	else if (which == zxdg_output_manager_v1_interface.name) {
		fOutputManager = bind<zxdg_output_manager_v1>(registry, name,
			&zxdg_output_manager_v1_interface, version, 2);
		for (WaylandOutput* output : fOutputs) {
			if (output->xdgOutput == nullptr) {
				output->xdgOutput =
					zxdg_output_manager_v1_get_xdg_output(fOutputManager, output->output);
				zxdg_output_v1_add_listener(output->xdgOutput, &kXdgOutputListener, output);
			}
		}
	} else if (which == wl_output_interface.name) {
		auto* output = new WaylandOutput;
		output->backend = this;
		output->name = name;
		output->output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
		wl_output_add_listener(output->output, &kOutputListener, output);
		if (fOutputManager != nullptr) {
			output->xdgOutput =
				zxdg_output_manager_v1_get_xdg_output(fOutputManager, output->output);
			zxdg_output_v1_add_listener(output->xdgOutput, &kXdgOutputListener, output);
		}
		fOutputs.push_back(output);
	} else if (which == wl_seat_interface.name && fSeat == nullptr) {
		fSeat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
		static const wl_seat_listener kSeatListener = {
			[](void* data, wl_seat*, uint32 capabilities) {
				static_cast<WaylandBackend*>(data)->_HandleSeatCapabilities(capabilities);
			},
			[](void*, wl_seat*, const char*) {},
		};
		wl_seat_add_listener(fSeat, &kSeatListener, this);
	} else if (which == wl_data_device_manager_interface.name) {
		fDataManager = bind<wl_data_device_manager>(registry, name,
			&wl_data_device_manager_interface, version, 3);
	} else if (which == zwp_primary_selection_device_manager_v1_interface.name) {
		fPrimaryManager = bind<zwp_primary_selection_device_manager_v1>(registry, name,
			&zwp_primary_selection_device_manager_v1_interface, version, 1);
	}
}

void WaylandBackend::_HandleGlobalRemove(uint32 name)
{
	for (auto it = fOutputs.begin(); it != fOutputs.end(); ++it) {
		WaylandOutput* output = *it;
		if (output->name != name)
			continue;
		for (WaylandWindow* window : fWindows) {
			if (window->output == output)
				window->output = nullptr;
			window->outputs.erase(std::remove(window->outputs.begin(), window->outputs.end(),
									  output),
				window->outputs.end());
			_UpdateScale(window);
		}
		if (output->xdgOutput != nullptr)
			zxdg_output_v1_destroy(output->xdgOutput);
		wl_output_destroy(output->output);
		delete output;
		fOutputs.erase(it);
		return;
	}
}

void WaylandBackend::_OutputChanged()
{
	// An output's scale may have changed under the windows on it.
	for (WaylandWindow* window : fWindows)
		_UpdateScale(window);
	fChanged.notify_all();
}

float WaylandBackend::_ScaleOf(const WaylandOutput* output) const
{
	return kit_scale(output_scale(output, fViewporter != nullptr), fViewporter != nullptr);
}

void WaylandBackend::_DecideScale()
{
	const char* override = getenv("NEWSVANE_SCALE");
	fFixedScale = override != nullptr && override[0] != '\0';
	float scale = desktop_scale(override, nullptr, nullptr);
	if (!fFixedScale) {
		scale = 1;
		for (const WaylandOutput* output : fOutputs)
			scale = std::max(scale, _ScaleOf(output));
	}
	fScale = kit_scale(scale, fViewporter != nullptr);
}

// #pragma mark - the screen

BRect WaylandBackend::_OutputFrame(const WaylandOutput* output) const
{
	// The compositor's units times the kit's scale are the device pixels.
	int32 width = output->width;
	int32 height = output->height;
	if (!output->logicalKnown || width <= 0 || height <= 0) {
		width = output->modeWidth / output->scale;
		height = output->modeHeight / output->scale;
	}
	float left = std::round(output->x * fScale);
	float top = std::round(output->y * fScale);
	return BRect(left, top, left + std::round(width * fScale) - 1,
		top + std::round(height * fScale) - 1);
}

BRect WaylandBackend::ScreenFrame()
{
	std::lock_guard<std::mutex> guard(fLock);
	BRect frame;
	for (const WaylandOutput* output : fOutputs)
		frame = frame.IsValid() ? frame | _OutputFrame(output) : _OutputFrame(output);
	return frame.IsValid() ? frame : BRect(0, 0, 1279, 799);
}

std::vector<BRect> WaylandBackend::MonitorFrames()
{
	std::vector<BRect> frames;
	{
		std::lock_guard<std::mutex> guard(fLock);
		for (const WaylandOutput* output : fOutputs)
			frames.push_back(_OutputFrame(output));
	}
	if (frames.empty())
		frames.push_back(ScreenFrame());
	return frames;
}

// The output the window's frame overlaps most, on the compositor's space;
// the first one when it overlaps none.
WaylandOutput* WaylandBackend::_OutputFor(const WaylandWindow* window)
{
	WaylandOutput* best = fOutputs.empty() ? nullptr : fOutputs.front();
	int64 bestArea = 0;
	int32 left = int32(std::lround(window->hints.x / window->scale));
	int32 top = int32(std::lround(window->hints.y / window->scale));
	BRect frame(left, top, left + logical_length(window->hints.width, window->scale) - 1,
		top + logical_length(window->hints.height, window->scale) - 1);
	for (WaylandOutput* output : fOutputs) {
		int32 width = output->width, height = output->height;
		if (!output->logicalKnown || width <= 0 || height <= 0) {
			width = output->modeWidth / output->scale;
			height = output->modeHeight / output->scale;
		}
		BRect common =
			frame & BRect(output->x, output->y, output->x + width - 1, output->y + height - 1);
		if (!common.IsValid())
			continue;
		int64 area = int64(common.Width() + 1) * int64(common.Height() + 1);
		if (area > bestArea) {
			bestArea = area;
			best = output;
		}
	}
	return best;
}

// #pragma mark - the event thread

void WaylandBackend::_EventLoop()
{
	// A std::thread is no kit thread: rename_thread cannot name it.
	pthread_setname_np(pthread_self(), "wayland events");
	int fd = wl_display_get_fd(fDisplay);
	for (;;) {
		std::unique_lock<std::mutex> lock(fLock);
		while (wl_display_prepare_read(fDisplay) != 0) {
			if (wl_display_dispatch_pending(fDisplay) < 0)
				break;
		}
		if (wl_display_get_error(fDisplay) != 0) {
			lock.unlock();
			break;
		}
		bigtime_t timeout = _RepeatTimeout();
		lock.unlock();
		wl_display_flush(fDisplay);
		pollfd poller = {fd, POLLIN, 0};
		int waitMs = timeout < 0 ? -1 : int((timeout + 999) / 1000);
		int ready = poll(&poller, 1, waitMs);
		if (ready < 0 && errno != EINTR) {
			wl_display_cancel_read(fDisplay);
			break;
		}
		if (ready > 0 && (poller.revents & (POLLERR | POLLHUP)) != 0
			&& (poller.revents & POLLIN) == 0) {
			wl_display_cancel_read(fDisplay);
			break;
		}
		if (ready > 0) {
			if (wl_display_read_events(fDisplay) < 0)
				break;
		} else
			wl_display_cancel_read(fDisplay);
		lock.lock();
		if (wl_display_dispatch_pending(fDisplay) < 0) {
			lock.unlock();
			break;
		}
		_Repeat();
	}
	_Lost();
}

// The compositor went away: nothing can be shown any more, so the
// application is asked to quit (and saves what it keeps), and whoever waits
// for the compositor stops waiting.
void WaylandBackend::_Lost()
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fLost = true;
	}
	fChanged.notify_all();
	fprintf(stderr, "newsvane: lost the connection to the display\n");
	if (be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
}

WaylandWindow* WaylandBackend::_WindowOf(wl_surface* surface) const
{
	if (surface == nullptr)
		return nullptr;
	for (WaylandWindow* window : fWindows) {
		if (window->surface == surface)
			return window;
	}
	return nullptr;
}

void WaylandBackend::_Deliver(WaylandWindow* window, const DisplayEvent& event)
{
	if (window != nullptr)
		deliver_display_event(window->owner, event);
}

void WaylandBackend::Flush()
{
	wl_display_flush(fDisplay);
}

void WaylandBackend::_HandleSyncDone(wl_callback* callback)
{
	fSyncs.erase(std::remove(fSyncs.begin(), fSyncs.end(), callback), fSyncs.end());
	wl_callback_destroy(callback);
	fChanged.notify_all();
}

void WaylandBackend::Sync()
{
	std::unique_lock<std::mutex> lock(fLock);
	if (fLost)
		return;
	wl_callback* callback = wl_display_sync(fDisplay);
	wl_callback_add_listener(callback, &kSyncListener, this);
	fSyncs.push_back(callback);
	_Wait(lock, 2000000,
		[&] { return std::find(fSyncs.begin(), fSyncs.end(), callback) == fSyncs.end(); });
}

}  // namespace BPrivate

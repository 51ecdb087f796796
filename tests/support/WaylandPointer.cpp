/*
 * Moves, clicks and scrolls a virtual pointer for a test over a Wayland connection of its own.
 * Open gets the manager through the registry callback, creates the pointer and notes the
 * compositor's logical size, which MoveTo uses as its extent. The actions queue their events and
 * finish with _Frame, which waits for the compositor. They need an Open that returned true.
 */
#include "WaylandPointer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <wayland-client.h>

#include "OS.h"
#include "WaylandCompositor.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

void registry_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
	uint32_t version)
{
	static_cast<WaylandPointer*>(data)->_Global(registry, name, interface, version);
}

void registry_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {registry_global, registry_global_remove};

}  // namespace

WaylandPointer::~WaylandPointer()
{
	if (fDisplay == nullptr)
		return;
	if (fPointer != nullptr)
		zwlr_virtual_pointer_v1_destroy(fPointer);
	if (fManager != nullptr)
		zwlr_virtual_pointer_manager_v1_destroy(fManager);
	if (fSeat != nullptr)
		wl_seat_destroy(fSeat);
	wl_registry_destroy(fRegistry);
	// Sends the destroy requests still queued and waits for them before the connection closes.
	wl_display_roundtrip(fDisplay);
	wl_display_disconnect(fDisplay);
}

void WaylandPointer::_Global(wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
	std::string which = interface;
	if (which == wl_seat_interface.name && fSeat == nullptr)
		fSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
	else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
		fManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
			wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
	}
}

bool WaylandPointer::Open(const WaylandCompositor& compositor)
{
	std::string path = compositor.RuntimeDirectory() + "/" + compositor.Socket();
	fDisplay = wl_display_connect(path.c_str());
	if (fDisplay == nullptr)
		return false;
	fRegistry = wl_display_get_registry(fDisplay);
	wl_registry_add_listener(fRegistry, &kRegistryListener, this);
	wl_display_roundtrip(fDisplay);
	// Only the manager is required: the protocol allows a pointer to be created without a seat.
	if (fManager == nullptr)
		return false;
	fPointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(fManager, fSeat);
	// Read once, so the compositor must have been started with its final options before Open.
	fWidth = compositor.LogicalWidth();
	fHeight = compositor.LogicalHeight();
	wl_display_roundtrip(fDisplay);
	return true;
}

uint32_t WaylandPointer::_Time()
{
	// system_time counts microseconds, while the protocol wants milliseconds.
	return uint32_t(system_time() / 1000);
}

void WaylandPointer::_Frame()
{
	// A frame marks the events queued before it as one group that belongs together. Without it the
	// compositor may hold them back.
	zwlr_virtual_pointer_v1_frame(fPointer);
	wl_display_roundtrip(fDisplay);
}

void WaylandPointer::MoveTo(double x, double y)
{
	// Absolute places count in steps of the extent: a tenth of a unit.
	uint32_t steps = 10;
	// Places are held between 0 and the last whole unit, so they stay inside the extent. At a
	// width of 1280, x = 100.5 becomes step 1005 of 12800, and x = 5000 is cut to 1279, step
	// 12790.
	zwlr_virtual_pointer_v1_motion_absolute(fPointer, _Time(),
		uint32_t(std::lround(std::clamp(x, 0.0, double(fWidth - 1)) * steps)),
		uint32_t(std::lround(std::clamp(y, 0.0, double(fHeight - 1)) * steps)),
		uint32_t(fWidth) * steps, uint32_t(fHeight) * steps);
	_Frame();
}

void WaylandPointer::Press(uint32_t button)
{
	zwlr_virtual_pointer_v1_button(fPointer, _Time(), button, WL_POINTER_BUTTON_STATE_PRESSED);
	_Frame();
}

void WaylandPointer::Release(uint32_t button)
{
	zwlr_virtual_pointer_v1_button(fPointer, _Time(), button, WL_POINTER_BUTTON_STATE_RELEASED);
	_Frame();
}

void WaylandPointer::Click(uint32_t button)
{
	Press(button);
	Release(button);
}

void WaylandPointer::Scroll(int steps)
{
	// Source, distance and step count share one frame, as from a real wheel: steps = 3 sends a
	// distance of 30 with 3 wheel clicks. Positive steps scroll down, negative ones up.
	zwlr_virtual_pointer_v1_axis_source(fPointer, WL_POINTER_AXIS_SOURCE_WHEEL);
	zwlr_virtual_pointer_v1_axis_discrete(fPointer, _Time(), WL_POINTER_AXIS_VERTICAL_SCROLL,
		wl_fixed_from_int(10 * steps), steps);
	_Frame();
}

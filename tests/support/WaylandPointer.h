#pragma once

// A pointer a test moves through a wlroots compositor (headless sway has no
// input devices of its own): a virtual pointer of the seat, whose moves are
// places on the output in the compositor's units. Each call returns once the
// compositor has handled it.
//
//     WaylandPointer pointer;
//     ASSERT_TRUE(pointer.Open(compositor)) << "no virtual pointer";
//     pointer.MoveTo(300, 200);
//     pointer.Click(BTN_RIGHT);

#include <linux/input-event-codes.h>

#include <cstdint>

class WaylandCompositor;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

class WaylandPointer {
public:
	WaylandPointer() = default;
	~WaylandPointer();

	WaylandPointer(const WaylandPointer&) = delete;
	WaylandPointer& operator=(const WaylandPointer&) = delete;

	bool Open(const WaylandCompositor& compositor);

	void MoveTo(double x, double y);
	// Buttons by the kernel's codes (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE).
	void Press(uint32_t button);
	void Release(uint32_t button);
	void Click(uint32_t button);
	// Whole wheel steps, down positive.
	void Scroll(int steps);

	// The registry's listener.
	void _Global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

private:
	void _Frame();
	uint32_t _Time();

	wl_display* fDisplay = nullptr;
	wl_registry* fRegistry = nullptr;
	wl_seat* fSeat = nullptr;
	zwlr_virtual_pointer_manager_v1* fManager = nullptr;
	zwlr_virtual_pointer_v1* fPointer = nullptr;
	int fWidth = 0;
	int fHeight = 0;
};

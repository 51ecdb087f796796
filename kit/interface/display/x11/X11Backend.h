#pragma once

// The X11 display backend, declared once for the three files that carry it:
//
// - X11Backend.cpp: the connection, the screen, the atoms, and the windows
//   (creating them with their window-manager hints, mapping, moving, the
//   pointer grab of a pop-up menu).
// - X11Present.cpp: the pixels and how they reach the server: MIT-SHM
//   segments, plain put_image without it, and the second connection that
//   carries the presents and their replies.
// - X11Input.cpp: the event thread, one small handler per X event type, and
//   the keyboard through xkbcommon.
//
// Threads: the windows' own threads call the DisplayBackend methods; the
// event thread ("x11 events") reads the first connection and delivers events
// under fWindowsLock; the thread that draws into a window reads the replies
// to its presents on the second connection.

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DisplayBackend.h"
#include "PresentCounter.h"

namespace BPrivate {

// One pixel buffer of a window: a shared segment, or plain memory without
// SHM; and the reply that proves the server has copied its last present.
struct X11Buffer {
	uint32* bits = nullptr;
	xcb_shm_seg_t segment = 0;
	void* shmAddress = nullptr;
	std::vector<uint32> plain;
	bool pending = false;
	xcb_get_input_focus_cookie_t cookie = {0};
};

struct X11Window : DisplayWindow {
	BWindow* owner = nullptr;
	xcb_window_t id = 0;
	xcb_gcontext_t gc = 0;
	bool popUp = false;
	bool mapped = false;
	uint32 workspaces = 0;
	int32 width = 0;
	int32 height = 0;
	// The buffer the kit draws into and presents from, and with SHM the
	// other one: they take turns at NextBuffer when the server is still
	// reading the drawn one. The other is made when the window is first
	// drawn again after a present; otherFailed when it could not be.
	X11Buffer drawn;
	X11Buffer other;
	bool otherFailed = false;
	// What the other buffer lacks: what the presents from drawn showed since
	// the other one was last brought up to date; and the pixels presented
	// since the last NextBuffer.
	std::vector<xcb_rectangle_t> shown;
	int64 presentedSinceNext = 0;
	// Held while the buffers change hands or a present is sent.
	std::mutex presentLock;
	// The rectangles of the present being sent; whether the GC clips to
	// them.
	std::vector<xcb_rectangle_t> clip;
	bool clipped = false;
};

// The atoms the backend uses, interned once at start (kAtomNames in
// X11Backend.cpp holds their names in this order).
enum X11Atom {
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
	void Present(DisplayWindow* window, const PresentRect* rects, int32 count) override;
	uint32* NextBuffer(DisplayWindow* window) override;
	void WaitPresented(DisplayWindow* window) override;
	void Flush() override;
	void Sync() override;
	PresentCounts TakePresentCounts() override { return fCounter.Take(); }

private:
	// An X event's handler; the table holds one per core event type.
	using EventHandler = void (X11Backend::*)(xcb_generic_event_t* event);
	static const std::array<EventHandler, 128> sEventHandlers;

	// The connection and the windows (X11Backend.cpp).
	bool _Connect(std::string* error);
	void _InternAtoms();
	void _SetWindowProperties(X11Window* window, const DisplayWindowHints& hints);
	void _SetDecorations(X11Window* window, const DisplayWindowHints& hints);
	void _SetWindowType(X11Window* window, const DisplayWindowHints& hints);
	void _SetNormalHints(X11Window* window, const DisplayWindowHints& hints, bool position);
	void _SetDesktopProperty(X11Window* window);
	void _SendRootMessage(xcb_window_t window, xcb_atom_t type, uint32 d0, uint32 d1 = 0,
		uint32 d2 = 0);
	void _Grab(X11Window* window);
	void _Ungrab(X11Window* window);

	// Presenting (X11Present.cpp).
	void _OpenPresenter();
	bool _AttachSegment(X11Buffer* buffer, size_t size);
	void _FreeBuffer(X11Buffer* buffer);
	// Both buffers; the window's presents are collected.
	void _FreeBuffers(X11Window* window);
	void _Collect(X11Buffer* buffer);
	bool _Poll(X11Buffer* buffer);
	void _DropEvents();
	bool _MakeOther(X11Window* window);
	void _CatchUp(X11Window* window);
	void _PutImage(X11Window* window, int32 x, int32 y, int32 width, int32 height);
	void _ShmPut(X11Window* window, int32 x, int32 y, int32 width, int32 height);

	// Events and keys (X11Input.cpp).
	void _OpenKeyboard();
	bool _LoadKeymap();
	void _EventLoop();
	void _Deliver(xcb_window_t id, const DisplayEvent& event);
	void _HandleExpose(xcb_generic_event_t* event);
	void _HandleConfigure(xcb_generic_event_t* event);
	void _HandleButton(xcb_generic_event_t* event);
	void _HandleMotion(xcb_generic_event_t* event);
	void _HandleCrossing(xcb_generic_event_t* event);
	void _HandleKey(xcb_generic_event_t* event);
	void _HandleFocus(xcb_generic_event_t* event);
	void _HandleClientMessage(xcb_generic_event_t* event);
	void _HandleMappingNotify(xcb_generic_event_t* event);
	void _HandleXkbEvent(xcb_generic_event_t* event);
	int32 _CountClick(xcb_button_t button, int16 rootX, int16 rootY, bigtime_t when);

	xcb_connection_t* fConnection = nullptr;
	// Presents, their replies and the shared segments; the first connection
	// when a second one could not be opened.
	xcb_connection_t* fPresenter = nullptr;
	xcb_screen_t* fScreen = nullptr;
	xcb_atom_t fAtoms[kAtomCount] = {};
	// Cleared by whichever window's thread first finds that a segment cannot
	// be attached (a remote display); read by every later allocation.
	std::atomic<bool> fHaveShm = false;
	uint32 fMaxRequestBytes = 0;
	PresentCounter fCounter;

	// Keyboard state: event thread only, once Open has returned.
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

}  // namespace BPrivate

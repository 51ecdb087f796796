#pragma once

// The X11 display backend, declared once for the five files that carry it:
//
// - X11Backend.cpp: the connection, the screen, the atoms, and the windows
//   (creating them with their window-manager hints, mapping, moving, the
//   pointer grab of a pop-up menu).
// - X11Present.cpp: the pixels and how they reach the server: MIT-SHM
//   segments, plain put_image without it, and the second connection that
//   carries the presents and the proofs of their copies.
// - X11Input.cpp: the event thread, one small handler per X event type, the
//   keyboard through xkbcommon, and the pointer handed to the window manager
//   for a resize.
// - X11Selection.cpp: the clipboard and the primary selection: offering this
//   program's text to others and asking others for theirs.
// - X11Monitors.cpp: the monitors the screen is made of, through RandR.
//
// Threads: the windows' own threads call the DisplayBackend methods; the
// event thread ("x11 events") reads the first connection and delivers events
// under fWindowsLock; the thread that draws into a window reads the proofs
// of its presents' copies (a ticket in shared memory, or a reply on the
// second connection).

#include <sys/uio.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DisplayBackend.h"
#include "PresentCounter.h"

namespace BPrivate {

// Waits until the server has handled every request sent on the connection
// before it.
inline void round_trip(xcb_connection_t* connection)
{
	free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// What proves that the server has copied a buffer's last present (pending
// until then): the ticket the server writes into the shared ticket pixel, or
// where there is none the reply to a cheap request sent after the put.
struct X11CopyProof {
	bool pending = false;
	uint32 ticket = 0;
	xcb_get_input_focus_cookie_t cookie = {0};
};

// One pixel buffer of a window: a shared segment, or plain memory without
// SHM; and the proof of its last present's copy.
struct X11Buffer {
	uint32* bits = nullptr;
	xcb_shm_seg_t segment = 0;
	void* shmAddress = nullptr;
	std::vector<uint32> plain;
	X11CopyProof proof;
};

struct X11Window : DisplayWindow {
	BWindow* owner = nullptr;
	xcb_window_t id = 0;
	xcb_gcontext_t gc = 0;
	bool popUp = false;
	bool toolTip = false;
	bool mapped = false;
	uint32 workspaces = 0;
	int32 width = 0;
	int32 height = 0;
	// The buffer the kit draws into and presents from, and with SHM a
	// spare: they take turns at NextBuffer when the server is still reading
	// the current one. The spare is made when the window is first drawn
	// again after a present; spareFailed when it could not be.
	X11Buffer current;
	X11Buffer spare;
	bool spareFailed = false;
	// What the spare lacks: what the presents from the current buffer
	// showed since the spare was last brought up to date; and the pixels
	// presented since the last NextBuffer.
	std::vector<xcb_rectangle_t> spareLacks;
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
	kNetWMIcon,
	kNetWMWindowTypeTooltip,
	kAtomCount,
};

// The atoms of the selections and of the pointer's move-resize, interned by
// _OpenSelections (kInputAtomNames in X11Selection.cpp, in this order).
enum X11InputAtom {
	kClipboard,
	kTargets,
	kIncr,
	kSelectionProperty,
	kNetWMMoveResize,
	kInputAtomCount,
};

// What the selections hold and the one request for another program's text
// that may be under way; under lock.
struct X11Selections {
	std::mutex lock;
	// This program's text, by DisplaySelection, while it holds the selection.
	std::string offered[2];
	bool offering[2] = {};
	// The request: its selection and target, and what came back.
	bool pending = false;
	xcb_atom_t selection = 0;
	xcb_atom_t target = 0;
	bool answered = false;
	bool gotText = false;
	std::string text;
	std::condition_variable answer;
	// One request at a time.
	std::mutex requestLock;
};

class X11Backend : public DisplayBackend {
public:
	X11Backend() = default;
	bool Open(std::string* error);

	const char* Name() const override { return "x11"; }
	BRect ScreenFrame() override;
	float Scale() override { return fScale; }
	std::vector<BRect> MonitorFrames() override;
	// Override-redirect windows of the tooltip type.
	bool ShowsToolTips() const override { return true; }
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
	void SetIcon(const std::vector<uint32>& icon) override;
	uint32* AllocateBuffer(DisplayWindow* window, int32 width, int32 height,
		int32* bytesPerRow) override;
	void Present(DisplayWindow* window, const PresentRect* rects, int32 count) override;
	uint32* NextBuffer(DisplayWindow* window) override;
	void WaitPresented(DisplayWindow* window) override;
	void Flush() override;
	void Sync() override;
	void BeginResize(DisplayWindow* window, DisplayEdge edge, uint32 button) override;
	void SetSelection(DisplaySelection which, const std::string& text) override;
	bool GetSelection(DisplaySelection which, std::string* text) override;
	PresentCounts TakePresentCounts() override { return fCounter.Take(); }

private:
	// An X event's handler; the table holds one per core event type.
	using EventHandler = void (X11Backend::*)(xcb_generic_event_t* event);
	static const std::array<EventHandler, 128> sEventHandlers;

	// The connection and the windows (X11Backend.cpp).
	bool _Connect(std::string* error);
	void _InternAtoms();
	float _DesktopScale();
	void _SetWindowProperties(X11Window* window, const DisplayWindowHints& hints);
	void _SetDecorations(X11Window* window, const DisplayWindowHints& hints);
	void _SetWindowType(X11Window* window, const DisplayWindowHints& hints);
	void _SetNormalHints(X11Window* window, const DisplayWindowHints& hints, bool position);
	void _SetDesktopProperty(X11Window* window);
	void _SetIconProperty(X11Window* window, const std::vector<uint32>& icon);
	void _SendRootMessage(xcb_window_t window, xcb_atom_t type, uint32 d0, uint32 d1 = 0,
		uint32 d2 = 0, uint32 d3 = 0, uint32 d4 = 0);
	void _Grab(X11Window* window);
	void _Ungrab(X11Window* window);

	// Monitors (X11Monitors.cpp).
	bool _AddRandrMonitors(std::vector<BRect>* monitors);
	bool _AddRandrCrtcs(std::vector<BRect>* monitors);

	// Presenting (X11Present.cpp).
	void _OpenPresenter();
	void _OpenTicket();
	void _SendTicket(X11Buffer* buffer);
	bool _TicketSeen(const X11CopyProof& proof) const;
	void _ReadSocket();
	bool _AttachSegment(X11Buffer* buffer, size_t size);
	void _FreeBuffer(X11Buffer* buffer);
	// Both buffers; the window's presents are collected.
	void _FreeBuffers(X11Window* window);
	bool _Proven(X11Buffer* buffer, bool wait);
	void _DropEvents();
	bool _MakeSpare(X11Window* window);
	void _CatchUp(X11Window* window);
	void _PutImage(X11Window* window, int32 x, int32 y, int32 width, int32 height);
	void _ShmPut(X11Window* window, int32 x, int32 y, int32 width, int32 height);
	bool _WriteShmPut(X11Window* window, int32 x, int32 y, int32 width, int32 height);
	bool _WriteRequests(iovec* parts, int count, uint64 requests, bool sync);
	static void _ReturnSocket(void* closure);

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
	bool _KeyForWindow(const xcb_key_press_event_t* key, bool press, xcb_window_t* window);
	void _HandleKeymapNotify(xcb_generic_event_t* event);
	void _HandleFocus(xcb_generic_event_t* event);
	void _HandleClientMessage(xcb_generic_event_t* event);
	void _HandleMappingNotify(xcb_generic_event_t* event);
	void _HandleXkbEvent(xcb_generic_event_t* event);
	int32 _CountClick(xcb_button_t button, int16 rootX, int16 rootY, bigtime_t when);

	// The selections (X11Selection.cpp).
	void _OpenSelections();
	xcb_atom_t _SelectionAtom(DisplaySelection which) const;
	bool _RequestSelection(xcb_atom_t selection, xcb_atom_t target, std::string* text);
	void _HandleSelectionRequest(xcb_generic_event_t* event);
	void _HandleSelectionClear(xcb_generic_event_t* event);
	void _HandleSelectionNotify(xcb_generic_event_t* event);
	bool _AnswerRequest(const xcb_selection_request_event_t* request, xcb_atom_t property);
	bool _ReadSelection(xcb_atom_t property, std::string* text);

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
	// The longest request without BIG-REQUESTS, in 4-byte units.
	uint32 fPlainRequestUnits = 0;
	// A one-pixel shared pixmap the server writes each present's ticket
	// into once it has copied the present: read without a system call, where
	// a reply would cost one on each side. nullptr when the server has no
	// shared pixmaps; then replies prove the copies.
	const uint32* fTicketPixel = nullptr;
	xcb_pixmap_t fTicketPixmap = 0;
	xcb_gcontext_t fTicketGC = 0;
	// The last ticket sent, and presents since the socket was last read.
	// Taken and sent under the lock, so tickets reach the server in order.
	std::mutex fTicketLock;
	uint32 fTicket = 0;
	uint32 fUnread = 0;
	// The presenting connection's socket while this backend writes a
	// present's requests to it itself (taken from xcb, which asks for it
	// back through _ReturnSocket before it sends anything of its own), and
	// the sequence number of the last request written. Under fWireLock,
	// which is never held across an xcb call that sends a request: xcb asks
	// for the socket back from inside such a call, and _ReturnSocket takes
	// the lock. fWireFailed once the socket could not be had or written.
	std::mutex fWireLock;
	bool fWireOwned = false;
	bool fWireFailed = false;
	uint64 fWireSequence = 0;
	uint8 fShmOpcode = 0;
	// Device pixels per logical unit, read once at Open.
	float fScale = 1;
	PresentCounter fCounter;

	// Keyboard state: event thread only, once Open has returned.
	xkb_context* fXkbContext = nullptr;
	xkb_keymap* fKeymap = nullptr;
	xkb_state* fKeyState = nullptr;
	int32 fKeyboardDevice = -1;
	uint8 fXkbEventBase = 0;
	// By key code, the window each key the server holds down went down in
	// (XCB_WINDOW_NONE while it is up).
	std::array<xcb_window_t, 256> fKeyDownIn{};

	// Windows by X id; held while an event is delivered.
	std::mutex fWindowsLock;
	std::map<xcb_window_t, X11Window*> fWindows;
	// _NET_WM_ICON for every window but the pop-ups; under fWindowsLock.
	std::vector<uint32> fIcon;

	// Click counting: event thread only.
	bigtime_t fLastPressTime = 0;
	xcb_button_t fLastPressButton = 0;
	int32 fLastPressX = 0, fLastPressY = 0;
	int32 fClicks = 0;

	// The selections: an unmapped window of their own owns them and receives
	// what others send.
	xcb_atom_t fInputAtoms[kInputAtomCount] = {};
	xcb_window_t fSelectionWindow = 0;
	X11Selections fSelections;
};

}  // namespace BPrivate

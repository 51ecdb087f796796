#pragma once

// The Wayland display backend, declared once for the files that carry it:
//
// - WaylandBackend.cpp: the connection, the registry and its globals, the
//   outputs (the monitors and the scale), the event thread and the lost
//   compositor.
// - WaylandWindows.cpp: the windows: a surface each, given its role when it
//   is mapped: a layer surface for a bare desktop gadget (the ticker) where
//   the compositor has the layer shell, an xdg_popup for a pop-up menu, an
//   xdg_toplevel for every other window; their configures.
// - WaylandPresent.cpp: the pixels: two wl_shm buffers a window that take
//   turns, damage from the present's rectangles, frame callbacks.
// - WaylandInput.cpp: the seat: the pointer, the border's gestures, the
//   cursor; WaylandKeyboard.cpp: the keys through the compositor's keymap,
//   and their repeat.
// - WaylandSelection.cpp: the clipboard (wl_data_device) and the primary
//   selection.
//
// Threads: the windows' own threads call the DisplayBackend methods; the
// event thread ("wayland events") reads the connection and runs every
// listener, holding fLock, so a listener never meets a window being
// destroyed. Everything of the windows, the seat and the outputs is under
// fLock. A thread that must wait for the compositor (the first configure,
// a buffer's release, a paste) waits on fChanged, which the event thread
// signals; none of them reads the connection itself.

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "DisplayBackend.h"
#include "OS.h"
#include "PresentCounter.h"

#include "fractional-scale-v1-client-protocol.h"
#include "primary-selection-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
// The layer shell names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace BPrivate {

class WaylandBackend;

// A scale as the kit works at it: from 1 to 8 in eighths; without a
// viewport a buffer maps onto its surface only by a whole factor.
float kit_scale(float scale, bool viewport);

// One output: where it lies in the compositor's space (logical units of the
// compositor), and its scale.
struct WaylandOutput {
	WaylandBackend* backend = nullptr;
	uint32 name = 0;
	wl_output* output = nullptr;
	zxdg_output_v1* xdgOutput = nullptr;
	int32 x = 0, y = 0;
	int32 width = 0, height = 0;
	// The mode in pixels and the integer scale wl_output tells; what
	// xdg_output tells wins for the place and size.
	int32 modeWidth = 0, modeHeight = 0;
	int32 scale = 1;
	bool logicalKnown = false;
};

// One shared-memory buffer of a window, and whether the compositor may
// still read it (from its commit until its release).
struct WaylandBuffer {
	wl_buffer* buffer = nullptr;
	uint32* bits = nullptr;
	size_t size = 0;
	bool busy = false;
};

// How a window is shown: the role its surface was given at Map.
enum class WaylandRole {
	None,
	Toplevel,
	Layer,
	Popup,
};

struct WaylandWindow : DisplayWindow {
	WaylandBackend* backend = nullptr;
	BWindow* owner = nullptr;
	// The hints as last set: the frame the kit thinks the window has, in
	// device pixels of the screen, and what the window is.
	DisplayWindowHints hints;
	wl_surface* surface = nullptr;
	wp_viewport* viewport = nullptr;
	// The viewport's destination as last set (compositor units; 0: none).
	int32 viewportWidth = 0, viewportHeight = 0;
	// The device pixels a compositor unit the kit's window works at (its
	// hints and events are in those), and the scale last asked of it, which
	// it takes when it handles the ask (SetWindowScale).
	float scale = 1;
	float askedScale = 1;
	// The outputs the surface is on (wl_surface.enter, .leave), and the
	// scale the compositor prefers for it (wp_fractional_scale_v1; 0: none
	// told), which wins over theirs.
	std::vector<WaylandOutput*> outputs;
	wp_fractional_scale_v1* fractional = nullptr;
	float preferredScale = 0;
	WaylandRole role = WaylandRole::None;
	xdg_surface* xdgSurface = nullptr;
	xdg_toplevel* toplevel = nullptr;
	xdg_popup* popup = nullptr;
	zwlr_layer_surface_v1* layer = nullptr;
	zxdg_toplevel_decoration_v1* decoration = nullptr;
	// The window a pop-up or an alert belongs to (nullptr: none).
	WaylandWindow* parent = nullptr;
	// The output a layer surface is on; its margins are counted from there.
	WaylandOutput* output = nullptr;
	bool mapped = false;
	// A configure came since the role was given; the serial to acknowledge
	// with the next commit (0: none).
	bool configured = false;
	uint32 ackSerial = 0;
	// What an xdg_toplevel's configure asked for, until its xdg_surface's
	// configure says it is whole (compositor units; 0: the window's own).
	int32 configureWidth = 0, configureHeight = 0;

	// The pixels: the buffer the kit draws into and the other one, and the
	// scale they were made at, which maps them onto the surface.
	int32 width = 0, height = 0;
	float bufferScale = 1;
	WaylandBuffer drawn;
	WaylandBuffer other;
	// What the commits from drawn showed since the other one last held what
	// the window shows.
	std::vector<PresentRect> shown;
	// Presented but not committed yet: the compositor has not asked for a
	// frame since the last commit, or has not configured the surface.
	std::vector<PresentRect> damage;
	// The frame callback of the last commit, until the compositor says it
	// may take the next one.
	wl_callback* frame = nullptr;
	// Whether the kit may be writing into drawn (from NextBuffer to the
	// next present): then the event thread must not commit it.
	bool kitWriting = true;
	// A layer surface's origin as set for the next commit, and as last
	// committed (compositor units), which the pointer's surface
	// coordinates count from.
	int32 marginX = 0, marginY = 0;
	int32 committedX = 0, committedY = 0;
};

// A selection: what this program offers, and what the compositor says
// another program offers.
struct WaylandSelectionState {
	// This program's text and its source while it holds the selection.
	std::string text;
	void* source = nullptr;
	// The offer of the holder (another program or this one), its types.
	void* offer = nullptr;
	std::map<void*, std::vector<std::string>> offerTypes;
};

class WaylandBackend : public DisplayBackend {
public:
	WaylandBackend() = default;
	bool Open(std::string* error);

	const char* Name() const override { return "wayland"; }
	BRect ScreenFrame() override;
	float Scale() override { return fScale; }
	std::vector<BRect> MonitorFrames() override;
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
	void SetWindowScale(DisplayWindow* window, float scale) override;
	void BeginResize(DisplayWindow* window, DisplayEdge edge, uint32 button) override;
	void SetSelection(DisplaySelection which, const std::string& text) override;
	bool GetSelection(DisplaySelection which, std::string* text) override;
	PresentCounts TakePresentCounts() override { return fCounter.Take(); }

	// The listeners' entries (static trampolines in the files call these).
	void _HandleGlobal(wl_registry* registry, uint32 name, const char* interface, uint32 version);
	void _HandleGlobalRemove(uint32 name);
	void _OutputChanged();
	void _HandleXdgSurfaceConfigure(WaylandWindow* window, uint32 serial);
	void _HandleToplevelConfigure(WaylandWindow* window, int32 width, int32 height);
	void _HandleToplevelClose(WaylandWindow* window);
	void _HandleLayerConfigure(WaylandWindow* window, uint32 serial, uint32 width, uint32 height);
	void _HandleLayerClosed(WaylandWindow* window);
	void _HandlePopupConfigure(WaylandWindow* window, int32 x, int32 y, int32 width, int32 height);
	void _HandlePopupDone(WaylandWindow* window);
	void _HandleFrameDone(WaylandWindow* window);
	void _HandleSurfaceEnter(WaylandWindow* window, wl_output* output);
	void _HandleSurfaceLeave(WaylandWindow* window, wl_output* output);
	void _HandlePreferredScale(WaylandWindow* window, uint32 scale);
	void _HandleRelease(wl_buffer* buffer);
	void _HandleSyncDone(wl_callback* callback);

	// The seat (WaylandInput.cpp, WaylandKeyboard.cpp, WaylandSelection.cpp).
	void _HandleSeatCapabilities(uint32 capabilities);
	void _HandlePointerEnter(uint32 serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
	void _HandlePointerLeave(uint32 serial, wl_surface* surface);
	void _HandlePointerMotion(uint32 time, wl_fixed_t x, wl_fixed_t y);
	void _HandlePointerButton(uint32 serial, uint32 time, uint32 button, uint32 state);
	void _HandlePointerAxis(uint32 time, uint32 axis, wl_fixed_t value);
	void _HandlePointerAxisDiscrete(uint32 axis, int32 discrete);
	void _HandleKeymap(uint32 format, int32 fd, uint32 size);
	void _HandleKeyboardEnter(uint32 serial, wl_surface* surface);
	void _HandleKeyboardLeave(uint32 serial, wl_surface* surface);
	void _HandleKey(uint32 serial, uint32 time, uint32 key, uint32 state);
	void _HandleModifiers(uint32 serial, uint32 depressed, uint32 latched, uint32 locked,
		uint32 group);
	void _HandleRepeatInfo(int32 rate, int32 delay);
	void _HandleDataOffer(void* offer, bool primary);
	void _HandleOfferType(void* offer, const char* type);
	void _HandleSelection(void* offer, bool primary);
	void _HandleSourceSend(void* source, const char* type, int32 fd, bool primary);
	void _HandleSourceCancelled(void* source, bool primary);
	void _HandleActivationToken(xdg_activation_token_v1* token, const char* text);

private:
	// The connection and the event thread (WaylandBackend.cpp).
	bool _Connect(std::string* error);
	void _EventLoop();
	void _Lost();
	// Waits on fChanged (holding lock) until done() or the timeout; false
	// when the time ran out or the compositor was lost first.
	template <typename Done>
	bool _Wait(std::unique_lock<std::mutex>& lock, bigtime_t timeout, Done done)
	{
		wl_display_flush(fDisplay);
		bool met = fChanged.wait_for(lock, std::chrono::microseconds(timeout),
			[&] { return fLost || done(); });
		return met && !fLost;
	}
	void _DecideScale();
	// What an output asks for, as the kit works at it (DisplayScale.h).
	float _ScaleOf(const WaylandOutput* output) const;
	WaylandOutput* _OutputFor(const WaylandWindow* window);
	BRect _OutputFrame(const WaylandOutput* output) const;
	WaylandWindow* _WindowOf(wl_surface* surface) const;
	void _Deliver(WaylandWindow* window, const DisplayEvent& event);

	// The windows (WaylandWindows.cpp).
	bool _WantsLayer(const WaylandWindow* window) const;
	void _MakeToplevel(WaylandWindow* window);
	void _MakeLayer(WaylandWindow* window);
	void _MakePopup(WaylandWindow* window);
	void _DropRole(WaylandWindow* window);
	void _SetLayerMargins(WaylandWindow* window);
	// A layer surface whose frame went over onto another output most is
	// shown on that one.
	void _FollowOutput(WaylandWindow* window);
	// The scale the window's outputs ask for; a ScaleChanged when it is
	// not the one last asked of the window.
	float _WantedScale(const WaylandWindow* window) const;
	void _UpdateScale(WaylandWindow* window);
	// Commits what changed of the surface's state without a new buffer.
	void _CommitState(WaylandWindow* window);
	void _SetToplevelLimits(WaylandWindow* window);
	void _SetViewport(WaylandWindow* window);
	void _DeliverConfigured(WaylandWindow* window);
	void _AckNow(WaylandWindow* window);
	// The window's place on the compositor's space (its units).
	int32 _CompositorX(const WaylandWindow* window) const;
	int32 _CompositorY(const WaylandWindow* window) const;

	// The pixels (WaylandPresent.cpp).
	bool _MakeBuffer(WaylandBuffer* buffer, int32 width, int32 height);
	void _FreeBuffer(WaylandBuffer* buffer);
	void _FreeBuffers(WaylandWindow* window);
	void _Commit(WaylandWindow* window);
	void _CatchUp(WaylandWindow* window);
	bool _CanCommit(const WaylandWindow* window) const;
	void _AskToPresent(WaylandWindow* window);

	// The pointer and the border's gestures (WaylandInput.cpp).
	void _SetCursor(uint32 serial);
	bool _BeginMove(WaylandWindow* window, uint32 serial);
	void _DragTo(double x, double y);
	void _EndDrag();
	WaylandWindow* _PointerHolder() const;
	int32 _CountClick(uint32 button, int32 x, int32 y, bigtime_t when);
	void _DeliverPointer(DisplayEventType type, uint32 buttons, int32 clicks);

	// The keyboard (WaylandKeyboard.cpp).
	void _OpenKeyboard();
	uint32 _Modifiers() const;
	void _DeliverKey(uint32 key, bool down);
	bigtime_t _RepeatTimeout() const;
	void _Repeat();

	// The selections (WaylandSelection.cpp).
	void _OpenSelections();
	WaylandSelectionState& _Selection(DisplaySelection which);
	bool _Receive(DisplaySelection which, void* offer, const std::string& type,
		std::unique_lock<std::mutex>& lock, std::string* text);

	wl_display* fDisplay = nullptr;
	wl_registry* fRegistry = nullptr;
	wl_compositor* fCompositor = nullptr;
	wl_shm* fShm = nullptr;
	xdg_wm_base* fWmBase = nullptr;
	zwlr_layer_shell_v1* fLayerShell = nullptr;
	uint32 fLayerShellVersion = 0;
	zxdg_decoration_manager_v1* fDecorationManager = nullptr;
	wp_viewporter* fViewporter = nullptr;
	wp_fractional_scale_manager_v1* fFractionalScale = nullptr;
	xdg_activation_v1* fActivation = nullptr;
	zxdg_output_manager_v1* fOutputManager = nullptr;
	wl_seat* fSeat = nullptr;
	wl_pointer* fPointer = nullptr;
	wl_keyboard* fKeyboard = nullptr;
	wl_data_device_manager* fDataManager = nullptr;
	wl_data_device* fDataDevice = nullptr;
	zwp_primary_selection_device_manager_v1* fPrimaryManager = nullptr;
	zwp_primary_selection_device_v1* fPrimaryDevice = nullptr;

	// Device pixels per logical unit, decided once at Open: the scale new
	// windows are made at, the screen's frame's; each window then follows
	// the outputs it is on, unless NEWSVANE_SCALE fixes the scale
	// (fFixedScale). Buffers are mapped to the surface by a viewport (any
	// scale) where offered, else by the integer buffer scale.
	float fScale = 1;
	bool fFixedScale = false;
	PresentCounter fCounter;

	// Everything below, and every window's fields, under fLock.
	mutable std::mutex fLock;
	std::condition_variable fChanged;
	bool fLost = false;
	std::vector<WaylandOutput*> fOutputs;
	std::vector<WaylandWindow*> fWindows;
	// The window last focused by the keyboard: an alert's parent.
	WaylandWindow* fFocusedToplevel = nullptr;
	// Sync callbacks under way.
	std::vector<wl_callback*> fSyncs;
	// A commit's damage as sent, kept from one commit to the next so that
	// a frame allocates nothing for it.
	std::vector<PresentRect> fBands;

	// The pointer: the window it is over, where (compositor units), the
	// buttons held, the serial of the last press and of the last input.
	WaylandWindow* fPointerWindow = nullptr;
	double fPointerX = 0, fPointerY = 0;
	uint32 fButtons = 0;
	// Where the last press was, on the compositor's space: a resize the
	// window asks for after it counts from there.
	double fPressX = 0, fPressY = 0;
	uint32 fPressSerial = 0;
	uint32 fInputSerial = 0;
	uint32 fEnterSerial = 0;
	float fWheelDiscrete[2] = {0, 0};
	bool fWheelDiscreteSeen[2] = {false, false};
	bigtime_t fLastPressTime = 0;
	uint32 fLastPressButton = 0;
	int32 fLastPressX = 0, fLastPressY = 0;
	int32 fClicks = 0;
	wl_cursor_theme* fCursorTheme = nullptr;
	wl_surface* fCursorSurface = nullptr;
	// A move or resize the program does itself (a layer surface, which the
	// compositor neither moves nor resizes): the window, the edge (or none
	// for a move), and where the pointer and the frame were at the press
	// (compositor units).
	WaylandWindow* fDragWindow = nullptr;
	bool fDragResize = false;
	DisplayEdge fDragEdge = DisplayEdge::Right;
	double fDragStartX = 0, fDragStartY = 0;
	int32 fDragFrameX = 0, fDragFrameY = 0, fDragFrameWidth = 0, fDragFrameHeight = 0;

	// The keyboard.
	xkb_context* fXkbContext = nullptr;
	xkb_keymap* fKeymap = nullptr;
	xkb_state* fKeyState = nullptr;
	WaylandWindow* fKeyboardWindow = nullptr;
	int32 fRepeatRate = 25;
	int32 fRepeatDelay = 600;
	uint32 fRepeatKey = 0;
	bigtime_t fRepeatNext = 0;

	// The selections, by DisplaySelection.
	WaylandSelectionState fSelections[2];

	// Activation: the token asked for a window, while it comes.
	std::map<xdg_activation_token_v1*, WaylandWindow*> fTokens;
};

}  // namespace BPrivate

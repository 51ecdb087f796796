#pragma once

// The headless display: windows live in memory. Present copies the window's
// buffer into a second one, the "screen", which tests read; injected input is
// delivered as the X11 backend delivers real input. Its scale is
// NEWSVANE_SCALE's, or 1, until a test sets another (SetScale).

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "DisplayBackend.h"
#include "PresentCounter.h"

namespace BPrivate {

class HeadlessBackend : public DisplayBackend {
public:
	struct Window : DisplayWindow {
		BWindow* owner = nullptr;
		DisplayWindowHints hints;
		bool mapped = false;
		int64 mapSerial = 0;
		int32 width = 0;
		int32 height = 0;
		std::vector<uint32> buffer;
		std::vector<uint32> screen;
		int64 presents = 0;
		// Every edge a resize was begun from, in order.
		std::vector<DisplayEdge> resizeEdges;
	};

	static HeadlessBackend* Get();

	const char* Name() const override { return "headless"; }
	BRect ScreenFrame() override;
	float Scale() override;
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
	uint32* AllocateBuffer(DisplayWindow* window, int32 width, int32 height,
		int32* bytesPerRow) override;
	void Present(DisplayWindow* window, const PresentRect* rects, int32 count) override;
	// Present copies at once: one buffer serves.
	uint32* NextBuffer(DisplayWindow* window) override;
	void WaitPresented(DisplayWindow*) override {}
	void Flush() override {}
	void Sync() override {}
	void BeginResize(DisplayWindow* window, DisplayEdge edge, uint32 button) override;
	void SetSelection(DisplaySelection which, const std::string& text) override;
	bool GetSelection(DisplaySelection which, std::string* text) override;
	PresentCounts TakePresentCounts() override { return fCounter.Take(); }

	// For BHeadlessDisplay.
	bool Capture(const BWindow* owner, int32* width, int32* height, std::vector<uint32>* pixels);
	int64 PresentCount(const BWindow* owner);
	std::vector<BWindow*> MappedWindows();
	BWindow* WaitForWindow(const char* title, bigtime_t timeout);
	// Delivers the event to the owner's window if it is still on the display.
	bool Inject(BWindow* owner, const DisplayEvent& event);
	bool WindowFrame(BWindow* owner, BRect* frame);
	std::vector<DisplayEdge> ResizeEdges(const BWindow* owner);
	// Another program takes the selection with text, or (nullptr) nobody holds it.
	void TakeSelection(DisplaySelection which, const char* text);
	// The scale of the windows and bitmaps made from now on.
	void SetScale(float scale);

private:
	Window* _Find(const BWindow* owner);

	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<Window*> fWindows;
	int64 fNextSerial = 1;
	// The clipboard and the primary selection, by DisplaySelection.
	std::string fSelections[2];
	bool fSelectionHeld[2] = {};
	float fScale = 1;
	PresentCounter fCounter;
};

}  // namespace BPrivate

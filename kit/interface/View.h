#pragma once

#include <memory>
#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Rect.h"

class BBitmap;
class BMessage;
class BWindow;

namespace BPrivate {
class TextRenderer;
}

// A rectangle of a window (or of a bitmap) that draws itself and takes input.
//
// Views form a tree: each has a frame in its parent's coordinates and bounds in
// its own (the bounds start at (0, 0) unless scrolled). A view added to a
// window, directly or below another view, is attached: AttachedToWindow runs
// for it and then AllAttached, parents first; it is removed from the window's
// handlers and DetachedFromWindow runs when it leaves. All calls on an
// attached view need its window locked (the window's thread holds the lock
// while it calls the hooks).
//
// Drawing goes straight into the pixels of the window (or the bitmap), clipped
// to the view. Every coordinate, size and pen width is in logical units; at a
// scale above 1 the pixels drawn are that many times as many (Window.h).
// Drawing done inside Draw is shown when the update ends; drawing done
// elsewhere (another thread holding the window lock) is shown by
// BWindow::Unlock, Flush or Sync. In a bitmap, drawing changes the bitmap's
// bits at once.
class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	~BView() override;

	// Hooks.
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	virtual void Draw(BRect updateRect);
	virtual void DrawAfterChildren(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	// transit is one of B_ENTERED_VIEW, B_INSIDE_VIEW, B_EXITED_VIEW,
	// B_OUTSIDE_VIEW (AppDefs.h). After a MouseDown the view keeps the pointer
	// until the last button is released: it gets the moves (B_OUTSIDE_VIEW
	// while outside) and the MouseUp.
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void MakeFocus(bool focus = true);
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void Pulse();
	virtual void WindowActivated(bool active);
	virtual void GetPreferredSize(float* width, float* height);
	void MessageReceived(BMessage* message) override;

	// The tree.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	// Removes the view from its parent or from the window; false when it has none.
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	// Searches the whole subtree below this view (not the view itself).
	BView* FindView(const char* name) const;
	// nullptr for a view added directly to a window or bitmap.
	BView* Parent() const;
	// The window the view is attached to; for a view in a bitmap, the bitmap's
	// offscreen window.
	BWindow* Window() const;

	// Geometry.
	BRect Bounds() const;
	BRect Frame() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);
	void ScrollTo(BPoint where);
	void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
	BPoint LeftTop() const;

	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;
	void ConvertToParent(BPoint* point) const;
	BPoint ConvertToParent(BPoint point) const;
	void ConvertToParent(BRect* rect) const;
	BRect ConvertToParent(BRect rect) const;
	void ConvertFromParent(BPoint* point) const;
	BPoint ConvertFromParent(BPoint point) const;
	void ConvertFromParent(BRect* rect) const;
	BRect ConvertFromParent(BRect rect) const;

	virtual void SetFlags(uint32 flags);
	uint32 Flags() const;
	uint32 ResizingMode() const;

	// Hide and Show nest: a view hidden twice needs two Shows.
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	bool IsHidden(const BView* lookingFrom) const;

	bool IsFocus() const;

	// B_POINTER_EVENTS: the view gets every pointer event of its window, also
	// outside its frame: with SetEventMask until the view leaves the window,
	// with SetMouseEventMask until the buttons are released.
	status_t SetEventMask(uint32 mask, uint32 options = 0);
	uint32 EventMask() const;
	status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
	// Where the pointer was last seen in the window (view coordinates) and the
	// buttons then held.
	void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

	// State.
	virtual void SetViewColor(rgb_color color);
	void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color ViewColor() const;
	virtual void SetHighColor(rgb_color color);
	void SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color HighColor() const;
	virtual void SetLowColor(rgb_color color);
	void SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color LowColor() const;
	virtual void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const;
	virtual void SetPenSize(float size);
	float PenSize() const;
	void MovePenTo(BPoint where);
	void MovePenTo(float x, float y);
	BPoint PenLocation() const;
	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	// Saves and restores colours, pen, drawing mode and font.
	void PushState();
	void PopState();

	// Drawing. Points and rectangles are in the view's coordinates; as on the
	// original platform a rectangle's right and bottom edges are inside it.
	// DrawString without a point draws at the pen and moves the pen to the end
	// of the text.
	void DrawString(const char* string, BPoint where, escapement_delta* delta = nullptr);
	void DrawString(const char* string, escapement_delta* delta = nullptr);
	void DrawString(const char* string, int32 length, BPoint where,
		escapement_delta* delta = nullptr);
	void DrawString(const char* string, int32 length, escapement_delta* delta = nullptr);

	void StrokeLine(BPoint start, BPoint end, pattern fill = B_SOLID_HIGH);
	// From the pen to end; the pen moves to end.
	void StrokeLine(BPoint end, pattern fill = B_SOLID_HIGH);
	void StrokeRect(BRect rect, pattern fill = B_SOLID_HIGH);
	void FillRect(BRect rect, pattern fill = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, pattern fill = B_SOLID_HIGH);
	void StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern fill = B_SOLID_HIGH);
	void FillEllipse(BRect rect, pattern fill = B_SOLID_HIGH);
	void FillEllipse(BPoint center, float xRadius, float yRadius, pattern fill = B_SOLID_HIGH);
	// Lines in one batch, each with its own colour.
	void BeginLineArray(int32 count);
	void AddLine(BPoint start, BPoint end, rgb_color color);
	void EndLineArray();

	// Copies the bitmap's pixels: its bounds with their left-top at where (the
	// pen without where), or the source rectangle scaled into the destination.
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap);
	void DrawBitmap(const BBitmap* bitmap, BRect destination);
	void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);

	// Asks for Draw of the whole view (or the rectangle) in the window's thread.
	void Invalidate();
	void Invalidate(BRect rect);
	// Show what has been drawn; Sync also waits until the display has it.
	void Flush() const;
	void Sync() const;

private:
	friend class BBitmap;
	friend class BWindow;
	struct State {
		rgb_color high;
		rgb_color low;
		drawing_mode mode;
		float penSize;
		BPoint pen;
		BFont font;
	};

	void _Attach(BWindow* window);
	void _Detach();
	void _CallAttached();
	void _CallAllAttached();
	void _CallDetached();
	void _CallAllDetached();
	void _ParentResized(float dx, float dy);
	void _MoveResize(BRect newFrame);
	// The view's left-top in its window's (or bitmap's) pixels, and the part of
	// the window the view may draw into.
	BPoint _Origin() const;
	BRect _VisibleRect() const;
	bool _BeginDrawing(BRect* clip, BPoint* origin);
	void _EndDrawing(BRect drawnInWindow);
	void _FillShape(int shape, BRect rect, const pattern& fill, bool stroke);
	void _DeviceLine(float scale, BPoint* start, BPoint* end, float* pen) const;
	void _DrawText(const char* string, int32 length, BPoint where);
	void _DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
	rgb_color _PatternColor(const pattern& fill) const;

	BWindow* fWindow;
	BView* fParent;
	std::vector<BView*> fChildren;
	BRect fFrame;
	BPoint fScroll;
	uint32 fResizingMode;
	uint32 fFlags;
	int32 fHideLevel;
	uint32 fEventMask;
	rgb_color fViewColor;
	State fState;
	std::vector<State> fStateStack;
	std::vector<std::pair<BPoint, BPoint>> fLineArray;
	std::vector<rgb_color> fLineColors;
	bool fInLineArray;
	std::unique_ptr<BPrivate::TextRenderer> fText;
};

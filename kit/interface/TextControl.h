#pragma once

#include <string>

#include "Control.h"

// A label and a one-line field the user types into. The label sits left of
// the divider, the field right of it. A click into the field takes the focus
// and places the caret; the focused field shows its caret and takes typed
// text (UTF-8), Backspace, Delete, Left, Right, Home and End. Text wider than
// the field scrolls so that the caret stays in view. Enter invokes the
// control, unless the window's default button takes it first.
//
// A part of the text can be selected: by dragging over it, a double click (a
// word) or a triple click (all of it), Shift with Left, Right, Home or End,
// and Ctrl+A (all). The selection shows highlighted while the field has the
// focus, which it needs: losing the focus drops it. Typing, Backspace and
// Delete replace it. Ctrl+C copies it to the display's clipboard, Ctrl+X cuts
// it, Ctrl+V pastes the clipboard over it; whatever is selected is also the
// display's primary selection, which the middle button pastes where it
// clicks. A paste takes only what a line can hold: line breaks and other
// control characters are dropped.
class BTextControl : public BControl {
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
		BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void GetPreferredSize(float* width, float* height) override;
	void FrameResized(float newWidth, float newHeight) override;
	void SetEnabled(bool enabled) override;

	virtual void SetText(const char* text);
	const char* Text() const;

	// The x offset where the field begins; the label is drawn left of it.
	float Divider() const;

	// The caret as a byte offset into Text(), always at a character boundary.
	int32 CaretOffset() const;
	// The selection as byte offsets, start before end; both the caret's when
	// nothing is selected. Select puts the caret at end.
	void GetSelection(int32* start, int32* end) const;
	void Select(int32 start, int32 end);
	void SelectAll();
	// The part of the view the field takes, and where the label's text ends.
	BRect FieldFrame() const;
	float LabelEnd() const;
	// How far the text is scrolled to the left, in pixels.
	float TextScroll() const;
	// The caret's x coordinate in the view.
	float CaretX() const;

private:
	float _FieldHeight() const;
	float _TextLeft() const;
	float _TextRight() const;
	float _Baseline() const;
	float _OffsetX(int32 offset) const;
	int32 _OffsetAt(float x) const;
	int32 _CharacterAt(float x) const;
	uint32 _Modifiers() const;
	void _Press(BPoint where);
	bool _EditKey(unsigned char key, uint32 modifiers);
	bool _Shortcut(char key);
	// Caret movement: the character boundaries next to an offset, and the
	// ends of the run of word, space or punctuation characters around one.
	int32 _PreviousBoundary(int32 offset) const;
	int32 _NextBoundary(int32 offset) const;
	void _RunAround(int32 offset, int32* start, int32* end) const;
	void _MoveCaret(int32 offset, bool extend);
	// The selection.
	bool _HasSelection() const;
	int32 _SelectionStart() const;
	int32 _SelectionEnd() const;
	std::string _SelectedText() const;
	bool _DeleteSelection();
	void _OfferPrimary();
	void _Copy();
	void _Paste(bool primary);
	void _Insert(const char* bytes, int32 numBytes);
	void _DrawText(rgb_color textColor, rgb_color background);
	void _ScrollToCaret();
	void _Changed();

	std::string fText;
	int32 fCaret;
	// The other end of the selection; the caret's own offset when nothing
	// is selected.
	int32 fAnchor;
	// A press is dragging the selection's end.
	bool fSelecting;
	float fScroll;
	float fDivider;
};

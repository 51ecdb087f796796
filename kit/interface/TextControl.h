#pragma once

#include <string>

#include "Control.h"

// A label and a one-line field the user types into. The label sits left of
// the divider, the field right of it. A click into the field takes the focus
// and places the caret; the focused field shows its caret and takes typed
// text (UTF-8), Backspace, Delete, Left, Right, Home and End. Text wider than
// the field scrolls so that the caret stays in view. Enter invokes the
// control, unless the window's default button takes it first.
class BTextControl : public BControl {
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
		BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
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
	int32 _OffsetAt(float x) const;
	bool _EditKey(unsigned char key);
	int32 _PreviousBoundary(int32 offset) const;
	int32 _NextBoundary(int32 offset) const;
	void _Insert(const char* bytes, int32 numBytes);
	void _ScrollToCaret();
	void _Changed();

	std::string fText;
	int32 fCaret;
	float fScroll;
	float fDivider;
};

#pragma once

#include <memory>
#include <string>

#include "View.h"

class BMessage;

enum {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

// A view the user operates: it has a label, an integer value, an enabled
// state, and a message that Invoke posts to its target.
//
// The message and the target work as the platform's invoker does: Invoke
// posts a copy of the message (with "when" and "source" added) to the
// target's looper, addressed to the target. Without a target of its own a
// control targets its window once it is attached. The control owns its
// message; the target is only used and must outlive the control or be reset.
//
// A disabled control draws itself greyed out, takes no input and drops out of
// keyboard navigation. Controls draw with the kit's control font, the
// system's sans-serif face at a size that fits the compact layouts these
// controls are made for; a control whose frame is too low for that font grows
// to the height the font needs, keeping its top, left and width.
class BControl : public BView {
public:
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode, uint32 flags);
	~BControl() override;

	void AttachedToWindow() override;
	void MakeFocus(bool focus = true) override;
	// A press and a release inside the control, or a key that clicks it
	// while it has the focus, is a click (Clicked). While the button is held
	// the control redraws as the pointer leaves and comes back. A disabled
	// control starts no press and takes no key.
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;

	virtual void SetLabel(const char* label);
	const char* Label() const;

	virtual void SetValue(int32 value);
	int32 Value() const;

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;

	// The invoker part.
	virtual status_t SetTarget(BHandler* target);
	BHandler* Target() const;
	// Takes ownership of message (nullptr removes it).
	virtual void SetMessage(BMessage* message);
	BMessage* Message() const;
	uint32 Command() const;
	// Posts message, or the control's own message when nullptr; B_BAD_VALUE
	// without a message, B_BAD_HANDLER when the target has no looper.
	virtual status_t Invoke(BMessage* message = nullptr);

	// The font every control starts with.
	static const BFont& ControlFont();

protected:
	// The height of one line of the view's font, whole pixels.
	float LineHeight() const;
	float Ascent() const;
	// Grows the frame to height when it is lower, keeping top, left and width.
	void GrowToHeight(float height);
	// Colours for the current enabled state.
	rgb_color TextColor() const;
	rgb_color PanelColor() const;
	// A line under a label, in the keyboard navigation colour, that shows
	// which control has the focus.
	void DrawFocusMark(float left, float right, float baseline);

	// What a click means; a control that acts on one says so here. A plain
	// control does nothing, so that one that handles its own input (a text
	// field) and passes the keys it does not know on is never clicked.
	virtual void Clicked();
	// Whether a key, one byte, clicks the control: the space bar.
	virtual bool IsClickKey(char key) const;
	// A press is going on with the pointer inside.
	bool IsPressedInside() const;

	// Check boxes and radio buttons: a mark (a box, a circle) before the
	// label, with room above and below the label for the focus mark.
	void GetMarkedPreferredSize(float* width, float* height);
	// Fills the bounds with the panel and draws the mark's field and border
	// for the enabled and pressed state; returns the mark's frame.
	BRect DrawMarkFrame(bool round);
	// The colour of what a mark that is on shows inside.
	rgb_color MarkColor() const;
	// The label after the mark, and the focus mark under it.
	void DrawMarkLabel(BRect markFrame);

private:
	float _MarkSize() const;

	std::string fLabel;
	int32 fValue;
	bool fEnabled;
	// Whether the control was made navigable; disabling takes B_NAVIGABLE
	// away and enabling gives it back only then.
	bool fWantsNavigation;
	std::unique_ptr<BMessage> fMessage;
	BHandler* fTarget;
	bool fPressed;
	bool fInside;
};

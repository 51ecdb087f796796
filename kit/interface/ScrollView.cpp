/*
 * Wraps a target view in a border, paints that border in the focus colour while the target has the
 * focus, and hands wheel messages to the target. One border width serves both the outer frame and
 * the target's offset inside it, so the two always agree.
 */
#include "ScrollView.h"

#include "AppDefs.h"
#include "Message.h"

namespace {

float border_width(border_style border)
{
	switch (border) {
		case B_FANCY_BORDER:
			return 2;
		case B_PLAIN_BORDER:
			return 1;
		default:
			return 0;
	}
}

BRect frame_around(BView* target, border_style border)
{
	// Without a target just the borders remain: a width of 2 gives (0, 0, 3, 3), four pixels each
	// way.
	if (target == nullptr)
		return BRect(0, 0, 2 * border_width(border) - 1, 2 * border_width(border) - 1);
	float width = border_width(border);
	// A negative inset grows the frame: (10, 10, 109, 59) with width 2 becomes (8, 8, 111, 61).
	return target->Frame().InsetByCopy(-width, -width);
}

}  // namespace

// The border is drawn by the scroll view itself, whatever flags it is given.
BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags, bool,
	bool, border_style border)
	: BView(frame_around(target, border), name, resizingMode, flags | B_WILL_DRAW | B_FRAME_EVENTS),
	  fTarget(target), fBorder(border), fForwardingWheel(false)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	if (target != nullptr) {
		float width = BorderWidth();
		// The target's old frame was already read for the base class, so it can move now. In the
		// example above, 2 inside a view at 8 puts it back at 10 on the parent.
		target->MoveTo(width, width);
		AddChild(target);
	}
}

BScrollView::~BScrollView() = default;

void BScrollView::Draw(BRect)
{
	BRect bounds = Bounds();
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	bool focus = fTarget != nullptr && fTarget->IsFocus();
	rgb_color navigation = ui_color(B_KEYBOARD_NAVIGATION_COLOR);

	if (fBorder == B_PLAIN_BORDER) {
		SetHighColor(focus ? navigation : ui_color(B_CONTROL_BORDER_COLOR));
		StrokeRect(bounds);
	} else if (fBorder == B_FANCY_BORDER) {
		// A sunken edge: light from the top left, so the outer ring is dark
		// above and left and bright below and right, the inner ring darker.
		rgb_color shadow = tint_color(panel, B_DARKEN_2_TINT);
		rgb_color shine = ui_color(B_SHINE_COLOR);
		rgb_color inner = focus ? navigation : tint_color(panel, B_DARKEN_4_TINT);
		rgb_color innerLight = focus ? navigation : panel;
		BeginLineArray(8);
		AddLine(bounds.LeftBottom(), bounds.LeftTop(), shadow);
		AddLine(bounds.LeftTop(), bounds.RightTop(), shadow);
		// Starts one pixel down, and the bottom line ends one pixel in, so the corners shared with
		// the dark lines stay dark.
		AddLine(BPoint(bounds.right, bounds.top + 1), bounds.RightBottom(), shine);
		AddLine(bounds.RightBottom(), BPoint(bounds.left + 1, bounds.bottom), shine);
		BRect in = bounds.InsetByCopy(1, 1);
		AddLine(in.LeftBottom(), in.LeftTop(), inner);
		AddLine(in.LeftTop(), in.RightTop(), inner);
		AddLine(BPoint(in.right, in.top + 1), in.RightBottom(), innerLight);
		AddLine(in.RightBottom(), BPoint(in.left + 1, in.bottom), innerLight);
		EndLineArray();
	}
}

void BScrollView::MessageReceived(BMessage* message)
{
	if (message->what == B_MOUSE_WHEEL_CHANGED && fTarget != nullptr && !fForwardingWheel) {
		// Set only during the call: if the target passes the wheel back up, it takes the base
		// class's path below instead of returning to the target without end.
		fForwardingWheel = true;
		fTarget->MessageReceived(message);
		fForwardingWheel = false;
		return;
	}
	BView::MessageReceived(message);
}

BView* BScrollView::Target() const
{
	return fTarget;
}

border_style BScrollView::Border() const
{
	return fBorder;
}

float BScrollView::BorderWidth() const
{
	return border_width(fBorder);
}

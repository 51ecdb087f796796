// Where the window's input goes.
//
// The mouse: a press goes to the deepest visible view under the pointer, and
// that view holds the pointer until the buttons are up (or for as long as it
// asked for B_POINTER_EVENTS): its moves, the release and the pointer's
// leaving all reach it, with the transit of the pointer over it. Without a
// holder, moves go to the view under the pointer, which hears when the
// pointer enters and leaves it. "where" in each message is rewritten into
// the target view's coordinates; "be:window_where" keeps the window's.
//
// A resizable window with a border and no title bar is resized from its
// edges even where the window manager draws no handles: a primary press in
// its outermost pixels hands the pointer to the window manager (through the
// display), and no view hears of it.
//
// The wheel: to the view under the pointer, as B_MOUSE_WHEEL_CHANGED with
// "be:wheel_delta_x" and "be:wheel_delta_y"; a view that does not handle it
// passes it on to its parent.
//
// The keys: to the focus view, except the quit shortcut (Alt+Q, Ctrl+Q) in
// every window, Tab and Shift-Tab, which move the focus over the B_NAVIGABLE
// views, and Enter, which goes to the default button unless the focus view
// is a button.

#include "Window.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "AppDefs.h"
#include "Application.h"
#include "Button.h"
#include "DisplayBackend.h"
#include "Message.h"
#include "View.h"
#include "WindowPrivate.h"

namespace {

using BPrivate::DisplayEdge;

// How far in from the window's edge a press resizes it, and how far along an
// edge from a corner it takes the corner (window coordinates).
const float kResizeEdge = 4;
const float kCornerReach = 16;

bool is_button(BView* view)
{
	return dynamic_cast<BButton*>(view) != nullptr;
}

// The looks that have a border and no title bar to take hold of.
bool has_bare_border(window_look look)
{
	return look == B_MODAL_WINDOW_LOOK || look == B_BORDERED_WINDOW_LOOK;
}

// -1, 0 or 1: the near end, the middle or the far end of a span of the given
// length, where the ends reach reach in.
int side_of(float position, float length, float reach)
{
	if (position < reach)
		return -1;
	if (position > length - reach)
		return 1;
	return 0;
}

// The edge or corner a press at where takes hold of, false when it lies
// inside the edges. Flags may keep one direction from resizing.
bool edge_at(BPoint where, BRect bounds, uint32 flags, DisplayEdge* edge)
{
	bool horizontal = (flags & B_NOT_H_RESIZABLE) == 0;
	bool vertical = (flags & B_NOT_V_RESIZABLE) == 0;
	int x = horizontal ? side_of(where.x, bounds.Width(), kResizeEdge) : 0;
	int y = vertical ? side_of(where.y, bounds.Height(), kResizeEdge) : 0;
	if (x == 0 && y == 0)
		return false;
	// Near a corner, a press on either of its edges takes the corner.
	if (x != 0 && y == 0 && vertical)
		y = side_of(where.y, bounds.Height(), kCornerReach);
	else if (y != 0 && x == 0 && horizontal)
		x = side_of(where.x, bounds.Width(), kCornerReach);
	// By side across, then side down; the middle is no edge and never read.
	static const DisplayEdge kEdges[3][3] = {
		{DisplayEdge::TopLeft, DisplayEdge::Left, DisplayEdge::BottomLeft},
		{DisplayEdge::Top, DisplayEdge::Top, DisplayEdge::Bottom},
		{DisplayEdge::TopRight, DisplayEdge::Right, DisplayEdge::BottomRight},
	};
	*edge = kEdges[x + 1][y + 1];
	return true;
}

}  // namespace

BView* BWindow::FindView(BPoint point) const
{
	BView* found = nullptr;
	BView* view = fTopView;
	while (view != nullptr) {
		BView* next = nullptr;
		// Later children lie on top of earlier ones.
		for (auto it = view->fChildren.rbegin(); it != view->fChildren.rend(); ++it) {
			BView* child = *it;
			if (child->fHideLevel == 0 && child->_VisibleRect().Contains(point)) {
				next = child;
				break;
			}
		}
		if (next != nullptr)
			found = next;
		view = next;
	}
	return found;
}

void BWindow::_SetMouseOwner(BView* view)
{
	fMouseOwner = view;
	fMouseOwnerInside = view != nullptr && view->_VisibleRect().Contains(fLastMouse);
}

BPoint BWindow::_LastMousePosition() const
{
	return fLastMouse;
}

uint32 BWindow::_LastButtons() const
{
	return fLastButtons;
}

// #pragma mark - the mouse

void BWindow::_HandleMouse(BMessage* message)
{
	BPoint where = message->FindPoint("be:window_where");
	uint32 buttons = uint32(message->FindInt32("buttons"));
	bool exited = message->what == BPrivate::kMsgPointerExited;
	if (exited)
		message->what = B_MOUSE_MOVED;
	else
		fLastMouse = where;
	fLastButtons = buttons;

	switch (message->what) {
		case B_MOUSE_DOWN:
			_HandleMouseDown(message, where);
			break;
		case B_MOUSE_UP:
			_HandleMouseUp(message, where, buttons);
			break;
		case B_MOUSE_MOVED:
			_HandleMouseMoved(message, where, buttons, exited);
			break;
	}
}

void BWindow::_HandleMouseDown(BMessage* message, BPoint where)
{
	if (fMouseOwner == nullptr && _BeginEdgeResize(message, where))
		return;
	BView* target = fMouseOwner != nullptr ? fMouseOwner : FindView(where);
	if (target == nullptr)
		return;
	if (fMouseOwner == nullptr) {
		// The pressed view keeps the pointer until the buttons are up.
		fMouseOwner = target;
		fMouseOwnerInside = true;
	}
	if (fMouseView != target && target->_VisibleRect().Contains(where))
		fMouseView = target;
	BPoint local = where - target->_Origin();
	message->ReplacePoint("where", local);
	target->MouseDown(local);
}

void BWindow::_HandleMouseUp(BMessage* message, BPoint where, uint32 buttons)
{
	BView* target = fMouseOwner != nullptr ? fMouseOwner : FindView(where);
	if (buttons == 0 && fMouseOwner != nullptr
		&& (fMouseOwner->fEventMask & B_POINTER_EVENTS) == 0) {
		fMouseView = fMouseOwner->_VisibleRect().Contains(where) ? fMouseOwner : nullptr;
		fMouseOwner = nullptr;
	}
	if (target == nullptr)
		return;
	BPoint local = where - target->_Origin();
	message->ReplacePoint("where", local);
	target->MouseUp(local);
}

void BWindow::_HandleMouseMoved(BMessage* message, BPoint where, uint32 buttons, bool exited)
{
	BView* view = exited ? nullptr : FindView(where);
	if (fMouseOwner != nullptr && buttons == 0
		&& (fMouseOwner->fEventMask & B_POINTER_EVENTS) == 0) {
		// The release went elsewhere (to a pop-up holding the pointer).
		fMouseView = fMouseOwnerInside ? fMouseOwner : nullptr;
		fMouseOwner = nullptr;
	}
	if (fMouseOwner != nullptr) {
		_MoveOverMouseOwner(message, where, exited);
		return;
	}
	if (view != fMouseView) {
		BView* old = fMouseView;
		fMouseView = view;
		if (old != nullptr)
			_SendMouseMoved(old, message, exited ? fLastMouse : where, B_EXITED_VIEW);
		// The old view's hook may have moved the pointer's view on meanwhile.
		if (view != nullptr && fMouseView == view)
			_SendMouseMoved(view, message, where, B_ENTERED_VIEW);
	} else if (view != nullptr)
		_SendMouseMoved(view, message, where, B_INSIDE_VIEW);
}

// The view holding the pointer hears every move, with whether the pointer
// entered, crossed, left or stayed outside it.
void BWindow::_MoveOverMouseOwner(BMessage* message, BPoint where, bool exited)
{
	BView* owner = fMouseOwner;
	bool inside = !exited && owner->_VisibleRect().Contains(where);
	uint32 transit;
	if (inside)
		transit = fMouseOwnerInside ? B_INSIDE_VIEW : B_ENTERED_VIEW;
	else
		transit = fMouseOwnerInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW;
	fMouseOwnerInside = inside;
	if (exited && transit == B_OUTSIDE_VIEW)
		return;
	_SendMouseMoved(owner, message, exited ? fLastMouse : where, transit);
}

void BWindow::_SendMouseMoved(BView* view, BMessage* message, BPoint windowWhere, uint32 transit)
{
	BPoint where = windowWhere - view->_Origin();
	message->ReplacePoint("where", where);
	message->RemoveName("be:transit");
	message->AddInt32("be:transit", int32(transit));
	view->MouseMoved(where, transit, nullptr);
}

bool BWindow::_BeginEdgeResize(BMessage* message, BPoint where)
{
	uint32 buttons = uint32(message->FindInt32("buttons"));
	DisplayEdge edge;
	if (!has_bare_border(fLook) || (fFlags & B_NOT_RESIZABLE) != 0 || fDisplayWindow == nullptr
		|| buttons != B_PRIMARY_MOUSE_BUTTON || !edge_at(where, Bounds(), fFlags, &edge)) {
		return false;
	}
	BPrivate::display_backend()->BeginResize(fDisplayWindow, edge, B_PRIMARY_MOUSE_BUTTON);
	return true;
}

void BWindow::_HandleWheel(BMessage* message)
{
	BPoint where = message->FindPoint("be:window_where");
	fLastMouse = where;
	BView* target = FindView(where);
	if (target == nullptr)
		return;
	message->ReplacePoint("where", where - target->_Origin());
	target->MessageReceived(message);
}

// #pragma mark - keys

void BWindow::_HandleKey(BMessage* message)
{
	const char* bytes = message->FindString("bytes");
	if (bytes == nullptr)
		bytes = "";
	int32 length = int32(strlen(bytes));
	uint32 modifiers = uint32(message->FindInt32("modifiers"));
	int32 rawChar = message->FindInt32("raw_char");

	if (message->what == B_KEY_UP) {
		if (fFocus != nullptr)
			fFocus->KeyUp(bytes, length);
		return;
	}
	if ((modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) != 0
		&& (rawChar == 'q' || rawChar == 'Q' || strcmp(bytes, "q") == 0
			|| strcmp(bytes, "Q") == 0)) {
		// The platform's quit shortcut, in every window.
		if (be_app != nullptr)
			be_app->PostMessage(B_QUIT_REQUESTED);
		return;
	}
	if (length == 1 && bytes[0] == B_TAB
		&& (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0) {
		_Navigate((modifiers & B_SHIFT_KEY) != 0);
		return;
	}
	if (length == 1 && bytes[0] == B_ENTER && fDefaultButton != nullptr && !is_button(fFocus)) {
		fDefaultButton->KeyDown(bytes, length);
		return;
	}
	if (fFocus != nullptr)
		fFocus->KeyDown(bytes, length);
}

bool BWindow::_Navigate(bool backward)
{
	std::vector<BView*> order;
	// Depth first, children in order.
	std::function<void(BView*)> collect = [&](BView* view) {
		if (view->fHideLevel > 0)
			return;
		if (view != fTopView && (view->Flags() & B_NAVIGABLE) != 0)
			order.push_back(view);
		for (BView* child : view->fChildren)
			collect(child);
	};
	collect(fTopView);
	if (order.empty())
		return false;
	auto current = std::find(order.begin(), order.end(), fFocus);
	size_t next;
	if (current == order.end())
		next = backward ? order.size() - 1 : 0;
	else {
		size_t index = size_t(current - order.begin());
		next = backward ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
	}
	order[next]->MakeFocus(true);
	return true;
}

/*
 * Stacks rows from y = 0 downwards and handles their drawing, selection and scrolling. No row
 * position is stored: drawing, hit testing and scrolling each add up the item heights again, so a
 * changed height takes effect at once but every lookup walks the list. The selected state lives in
 * the items, not in the view, so lists that show the same item also share its selection. Changes
 * to the rows go through fItems first, then refresh sizes or scroll position, invalidate, and
 * report a changed selection last.
 */
#include "ListView.h"

#include <algorithm>
#include <cmath>

#include "AppDefs.h"
#include "Control.h"
#include "ListItem.h"
#include "Message.h"
#include "ScrollView.h"

namespace {

// Rows scrolled by one step of the mouse wheel.
const float kWheelRows = 3;
// The step of a list without rows.
const float kDefaultRowHeight = 16;

}  // namespace

BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags), fType(type), fAnchor(-1)
{
	SetFont(&BControl::ControlFont());
	SetViewColor(ui_color(B_LIST_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_LIST_BACKGROUND_COLOR));
}

BListView::~BListView() = default;

// Only what the update asks for is painted: the rows draw their whole frame
// themselves, the list's background shows below the last one.
void BListView::Draw(BRect updateRect)
{
	BRect bounds = Bounds();
	float top = 0;
	for (int32 i = 0; i < CountItems() && top <= bounds.bottom; i++) {
		BListItem* item = ItemAt(i);
		// BRect edges are inclusive, hence the - 1: rows 16 high cover 0 to 15, then 16 to 31.
		BRect frame(bounds.left, top, bounds.right, top + item->Height() - 1);
		top += item->Height();
		if (frame.Intersects(updateRect)) {
			// The item sets colours on this view while drawing; the saved state keeps them from
			// reaching the next row.
			PushState();
			item->DrawItem(this, frame, true);
			PopState();
		}
	}
	BRect below(bounds.left, top, bounds.right, bounds.bottom);
	if (below.IsValid() && below.Intersects(updateRect)) {
		SetHighColor(ViewColor());
		FillRect(below & updateRect);
	}
}

void BListView::MouseDown(BPoint where)
{
	if ((Flags() & B_NAVIGABLE) != 0)
		MakeFocus(true);
	// A click beside or below the rows gives -1 and leaves the selection as it is.
	int32 index = IndexOf(where);
	if (index >= 0)
		Select(index);
}

void BListView::KeyDown(const char* bytes, int32 numBytes)
{
	int32 count = CountItems();
	if (count == 0 || numBytes != 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	// With several rows selected, the keys move from the topmost one, and Select without extend
	// then drops the others.
	int32 selected = CurrentSelection();
	switch (bytes[0]) {
		case B_UP_ARROW:
			Select(selected <= 0 ? 0 : selected - 1);
			break;
		case B_DOWN_ARROW:
			// Stops at the last row: with 5 rows and row 4 selected, min(5, 4) selects row 4
			// again, which Select ignores.
			Select(selected < 0 ? 0 : std::min(selected + 1, count - 1));
			break;
		case B_HOME:
			Select(0);
			break;
		case B_END:
			Select(count - 1);
			break;
		default:
			BView::KeyDown(bytes, numBytes);
			return;
	}
	// Runs even when the selection did not move, so a key also brings back a row that was scrolled
	// out of view.
	ScrollToSelection();
}

void BListView::MessageReceived(BMessage* message)
{
	if (message->what != B_MOUSE_WHEEL_CHANGED) {
		BView::MessageReceived(message);
		return;
	}
	float steps = message->FindFloat("be:wheel_delta_y");
	// Rows may differ in height, so a step uses their average: 10 rows with 160 in total give 3 *
	// 160 / 10 = 48.
	float step = CountItems() > 0 ? kWheelRows * _ContentHeight() / CountItems()
								  : kWheelRows * kDefaultRowHeight;
	_ScrollToTop(Bounds().top + std::round(steps * step));
}

void BListView::ScrollToSelection()
{
	// Without a selection the index is -1 and ItemFrame returns an invalid rectangle, which ends
	// the method.
	BRect frame = ItemFrame(CurrentSelection());
	if (!frame.IsValid())
		return;
	BRect bounds = Bounds();
	if (frame.top < bounds.top)
		_ScrollToTop(frame.top);
	else if (frame.bottom > bounds.bottom)
		_ScrollToTop(frame.bottom - bounds.Height());
}

void BListView::_ScrollToTop(float top)
{
	// Height() is bottom minus top, one less than the pixels shown. With 160 of content and a
	// Height() of 99, 100 pixels are visible and the lowest top is 60. Content that fits gives 0;
	// the max also keeps the upper bound of clamp from falling below the lower one, which would be
	// undefined.
	float visible = Bounds().Height() + 1;
	float lowest = std::max(0.0f, _ContentHeight() - visible);
	ScrollTo(Bounds().left, std::clamp(top, 0.0f, lowest));
}

float BListView::_ContentHeight() const
{
	float height = 0;
	for (int32 i = 0; i < CountItems(); i++)
		height += ItemAt(i)->Height();
	return height;
}

void BListView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	Invalidate();
	// The frame around the list shows the focus.
	if (BScrollView* scrollView = dynamic_cast<BScrollView*>(Parent()))
		scrollView->Invalidate();
}

void BListView::FrameResized(float newWidth, float newHeight)
{
	BView::FrameResized(newWidth, newHeight);
	// Items take their width from the view. They are updated before the scroll position is
	// checked, because that check adds up their heights.
	for (int32 i = 0; i < CountItems(); i++)
		_UpdateItem(ItemAt(i));
	// Taller, the list may show rows it scrolled past.
	_ScrollToTop(Bounds().top);
	Invalidate();
}

void BListView::AttachedToWindow()
{
	// Items can be added before the view has a window, so their sizes are taken again here.
	BView::AttachedToWindow();
	for (int32 i = 0; i < CountItems(); i++)
		_UpdateItem(ItemAt(i));
}

void BListView::SelectionChanged() {}

bool BListView::AddItem(BListItem* item)
{
	return AddItem(item, CountItems());
}

bool BListView::AddItem(BListItem* item, int32 index)
{
	if (item == nullptr || !fItems.AddItem(item, index))
		return false;
	_UpdateItem(item);
	Invalidate();
	return true;
}

bool BListView::AddList(const BList* list)
{
	return AddList(list, CountItems());
}

bool BListView::AddList(const BList* list, int32 index)
{
	if (list == nullptr || index < 0 || index > CountItems())
		return false;
	// The whole list is checked before anything is inserted, so a null entry leaves the view
	// unchanged. The other methods call ItemAt(i)->Height() without a check and rely on this.
	for (int32 i = 0; i < list->CountItems(); i++) {
		if (list->ItemAt(i) == nullptr)
			return false;
	}
	if (!fItems.AddList(list, index))
		return false;
	for (int32 i = 0; i < list->CountItems(); i++)
		_UpdateItem(static_cast<BListItem*>(list->ItemAt(i)));
	Invalidate();
	return true;
}

bool BListView::RemoveItem(BListItem* item)
{
	int32 index = IndexOf(item);
	return index >= 0 && RemoveItem(index) != nullptr;
}

// Hands the item back to the caller, deselected. The content is now shorter, so the scroll
// position is clamped again, and SelectionChanged comes last so that an override sees the list
// without the item.
BListItem* BListView::RemoveItem(int32 index)
{
	BListItem* item = static_cast<BListItem*>(fItems.RemoveItem(index));
	if (item == nullptr)
		return nullptr;
	bool wasSelected = item->IsSelected();
	item->Deselect();
	_ScrollToTop(Bounds().top);
	Invalidate();
	if (wasSelected)
		SelectionChanged();
	return item;
}

void BListView::MakeEmpty()
{
	// Read before the loop below clears the flags it depends on.
	bool hadSelection = CurrentSelection() >= 0;
	for (int32 i = 0; i < CountItems(); i++)
		ItemAt(i)->Deselect();
	fItems.MakeEmpty();
	fAnchor = -1;
	ScrollTo(Bounds().left, 0);
	Invalidate();
	if (hadSelection)
		SelectionChanged();
}

BListItem* BListView::ItemAt(int32 index) const
{
	return static_cast<BListItem*>(fItems.ItemAt(index));
}

BListItem* BListView::FirstItem() const
{
	return ItemAt(0);
}

BListItem* BListView::LastItem() const
{
	return ItemAt(CountItems() - 1);
}

int32 BListView::IndexOf(const BListItem* item) const
{
	return fItems.IndexOf(const_cast<BListItem*>(item));
}

int32 BListView::IndexOf(BPoint point) const
{
	if (point.x < Bounds().left || point.x > Bounds().right)
		return -1;
	float top = 0;
	for (int32 i = 0; i < CountItems(); i++) {
		float height = ItemAt(i)->Height();
		// The lower edge is exclusive, so fractional positions leave no gap: with rows 16 high, y
		// = 15.5 still hits row 0.
		if (point.y >= top && point.y < top + height)
			return i;
		top += height;
	}
	return -1;
}

bool BListView::HasItem(const BListItem* item) const
{
	return IndexOf(item) >= 0;
}

int32 BListView::CountItems() const
{
	return fItems.CountItems();
}

bool BListView::IsEmpty() const
{
	return fItems.IsEmpty();
}

list_view_type BListView::ListType() const
{
	return fType;
}

// Reports a change just when there is one. In a single-selection list extend has no effect.
void BListView::Select(int32 index, bool extend)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr)
		return;
	if (fType == B_SINGLE_SELECTION_LIST || !extend) {
		// CurrentSelection(1) asks for a second selected row; if there is none, this row is
		// already the whole selection.
		if (item->IsSelected() && CurrentSelection(1) < 0)
			return;
		_SelectOnly(index);
	} else {
		if (item->IsSelected())
			return;
		item->Select();
		InvalidateItem(index);
	}
	fAnchor = index;
	SelectionChanged();
}

// Repaints just the rows whose state flips and leaves the call of SelectionChanged to Select.
void BListView::_SelectOnly(int32 index)
{
	for (int32 i = 0; i < CountItems(); i++) {
		BListItem* item = ItemAt(i);
		bool wanted = i == index;
		if (item->IsSelected() != wanted) {
			if (wanted)
				item->Select();
			else
				item->Deselect();
			InvalidateItem(i);
		}
	}
}

void BListView::Deselect(int32 index)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr || !item->IsSelected())
		return;
	item->Deselect();
	InvalidateItem(index);
	SelectionChanged();
}

int32 BListView::CurrentSelection(int32 index) const
{
	if (index < 0)
		return -1;
	for (int32 i = 0; i < CountItems(); i++) {
		// The count goes down at selected rows only, since && skips it for the others. With rows 1
		// and 4 selected and index 1, row 1 lowers it to 0 and row 4 is returned.
		if (ItemAt(i)->IsSelected() && index-- == 0)
			return i;
	}
	return -1;
}

BRect BListView::ItemFrame(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return BRect();
	float top = 0;
	for (int32 i = 0; i < index; i++)
		top += ItemAt(i)->Height();
	BRect bounds = Bounds();
	return BRect(bounds.left, top, bounds.right, top + ItemAt(index)->Height() - 1);
}

void BListView::InvalidateItem(int32 index)
{
	BRect frame = ItemFrame(index);
	// A bad index or a row of height 0 gives an invalid frame, and nothing is repainted.
	if (frame.IsValid())
		Invalidate(frame);
}

void BListView::_UpdateItem(BListItem* item)
{
	BFont font;
	GetFont(&font);
	item->Update(this, &font);
}

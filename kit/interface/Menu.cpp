/*
 * Keeps an ordered set of items, lays them out in a row or a column, and tracks mouse and keys
 * until one is chosen or the menu is dismissed. Adding or removing an item runs _Layout, which
 * stores the frames that drawing and hit testing use. Mouse and keyboard share one highlighted
 * item, fSelected, and both end in _Finish, which passes the chosen item, or null for none, to the
 * menu window. The menu owns its items: the destructor deletes them, while RemoveItem gives them
 * back to the caller.
 */
#include "Menu.h"

#include <algorithm>
#include <cmath>

#include "AppDefs.h"
#include "MenuItem.h"
#include "MenuWindow.h"
#include "Message.h"

// A menu is a view that lives in a MenuWindow while it is open. The window
// holds the pointer, so the menu sees every click, also those outside it: a
// press outside dismisses, a click on an item chooses it. The release of the
// click that opened the menu is ignored, so a click opens it and leaves it open.

namespace {

// GetPreferredSize and _Layout both build on these, so a change to the sums in one must be made in
// the other too.
const float kBorder = 1;
const float kItemPadding = 3;
const float kLeftMargin = 18;
const float kRightMargin = 14;
// How far the pointer must move before a release counts as a drag-choose.
const float kMoveSlop = 3;

}  // namespace

BMenu::BMenu(const char* name, menu_layout layout)
	: BView(BRect(0, 0, 20, 20), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fLayout(layout),
	  fEnabled(true), fRadioMode(false), fLabelFromMarked(false), fSelected(nullptr),
	  fMenuWindow(nullptr), fPressSeen(false), fMovedSinceOpen(false), fOpenWhere(0, 0)
{
	SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenu::~BMenu()
{
	for (BMenuItem* item : fItems) {
		// Unlinked first, so that an item no longer points at the menu while it is being deleted.
		item->fMenu = nullptr;
		delete item;
	}
	fItems.clear();
}

bool BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
	// An item belongs to one menu at a time, and an index equal to the count appends. When this
	// returns false the caller still owns the item.
	if (item == nullptr || item->fMenu != nullptr || index < 0 || index > CountItems())
		return false;
	fItems.insert(fItems.begin() + index, item);
	item->fMenu = this;
	_Layout();
	return true;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	BMenuItem* item = fItems[index];
	fItems.erase(fItems.begin() + index);
	item->fMenu = nullptr;
	// The caller may delete the item, so the highlight must not keep pointing at it.
	if (fSelected == item)
		fSelected = nullptr;
	_Layout();
	return item;
}

bool BMenu::RemoveItem(BMenuItem* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	RemoveItem(index);
	return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fItems[index];
}

int32 BMenu::CountItems() const
{
	return int32(fItems.size());
}

int32 BMenu::IndexOf(BMenuItem* item) const
{
	auto found = std::find(fItems.begin(), fItems.end(), item);
	return found == fItems.end() ? -1 : int32(found - fItems.begin());
}

status_t BMenu::SetTargetForItems(BHandler* target)
{
	// Reaches the items present now; those added later keep their own target.
	for (BMenuItem* item : fItems)
		item->SetTarget(target);
	return B_OK;
}

void BMenu::SetEnabled(bool enabled)
{
	fEnabled = enabled;
	Invalidate();
}

bool BMenu::IsEnabled() const
{
	return fEnabled;
}

void BMenu::SetRadioMode(bool radioMode)
{
	fRadioMode = radioMode;
}

bool BMenu::IsRadioMode() const
{
	return fRadioMode;
}

void BMenu::SetLabelFromMarked(bool labelFromMarked)
{
	fLabelFromMarked = labelFromMarked;
}

bool BMenu::IsLabelFromMarked() const
{
	return fLabelFromMarked;
}

menu_layout BMenu::Layout() const
{
	return fLayout;
}

void BMenu::GetPreferredSize(float* width, float* height)
{
	float maxWidth = 0, totalHeight = 0, rowHeight = 0;
	for (BMenuItem* item : fItems) {
		float itemWidth, itemHeight;
		item->GetContentSize(&itemWidth, &itemHeight);
		itemWidth += kLeftMargin + kRightMargin;
		itemHeight += 2 * kItemPadding;
		if (fLayout == B_ITEMS_IN_ROW) {
			maxWidth += itemWidth;
			rowHeight = std::max(rowHeight, itemHeight);
		} else {
			maxWidth = std::max(maxWidth, itemWidth);
			totalHeight += itemHeight;
		}
	}
	if (fLayout == B_ITEMS_IN_ROW)
		totalHeight = rowHeight;
	// The - 1 turns a pixel count into a BRect width. One item with content 50 wide gives 50 + 18
	// + 14 = 82, 84 with both borders, so 83. The minimum of 40 by 8 keeps an empty menu visible.
	if (width != nullptr)
		*width = std::ceil(std::max(maxWidth, 40.0f) + 2 * kBorder) - 1;
	if (height != nullptr)
		*height = std::ceil(std::max(totalHeight, 8.0f) + 2 * kBorder) - 1;
}

void BMenu::_Layout()
{
	float width, height;
	// Needed before the loop, because items in a column span the full width and items in a row the
	// full height.
	GetPreferredSize(&width, &height);
	float x = kBorder, y = kBorder;
	for (BMenuItem* item : fItems) {
		float itemWidth, itemHeight;
		item->GetContentSize(&itemWidth, &itemHeight);
		itemHeight = std::ceil(itemHeight + 2 * kItemPadding);
		if (fLayout == B_ITEMS_IN_ROW) {
			itemWidth = std::ceil(itemWidth + kLeftMargin + kRightMargin);
			item->fFrame = BRect(x, kBorder, x + itemWidth - 1, height - kBorder);
			x += itemWidth;
		} else {
			// Two items 18 high get y from 1 to 18 and 19 to 36. As width is the coordinate of the
			// last pixel, width - kBorder ends the item just inside the border.
			item->fFrame = BRect(kBorder, y, width - kBorder, y + itemHeight - 1);
			y += itemHeight;
		}
	}
	ResizeTo(width, height);
	Invalidate();
}

void BMenu::AttachedToWindow()
{
	_Layout();
	// A menu can be opened again, so what the last opening recorded is cleared. The pointer
	// position taken here is what MouseMoved measures from.
	fPressSeen = false;
	fMovedSinceOpen = false;
	GetMouse(&fOpenWhere, nullptr);
	// The menu takes every pointer event of its window and the keys.
	SetEventMask(B_POINTER_EVENTS);
	MakeFocus(true);
	BView::AttachedToWindow();
}

void BMenu::Draw(BRect updateRect)
{
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	SetHighColor(tint_color(background, B_DARKEN_3_TINT));
	StrokeRect(Bounds());
	for (BMenuItem* item : fItems) {
		if (item->fFrame.Intersects(updateRect))
			item->Draw();
	}
}

BMenuItem* BMenu::_ItemAt(BPoint where) const
{
	// Also returns disabled items and separators; the callers sort those out. The border and empty
	// space give null.
	for (BMenuItem* item : fItems) {
		if (item->fFrame.Contains(where))
			return item;
	}
	return nullptr;
}

void BMenu::_Select(BMenuItem* item)
{
	// Over an item that can't be chosen the old highlight goes away instead of staying behind.
	if (item != nullptr && (!item->IsEnabled() || item->_IsSeparator()))
		item = nullptr;
	// Pointer moves within one item end here, without highlighting it again.
	if (item == fSelected)
		return;
	if (fSelected != nullptr)
		fSelected->Highlight(false);
	fSelected = item;
	if (fSelected != nullptr)
		fSelected->Highlight(true);
}

void BMenu::_Finish(BMenuItem* item)
{
	// An unusable item leaves the menu open; null passes through and means dismissal.
	if (item != nullptr && (!item->IsEnabled() || item->_IsSeparator()))
		return;
	if (item != nullptr && fRadioMode)
		item->SetMarked(true);
	// The highlight is cleared and the radio mark set before the window hears of the choice, and
	// nothing here touches the menu after that call.
	_Select(nullptr);
	if (fMenuWindow != nullptr)
		fMenuWindow->Finish(item);
}

void BMenu::MouseDown(BPoint where)
{
	if (!Bounds().Contains(where)) {
		_Finish(nullptr);
		return;
	}
	// A press only highlights. The choice is made on release, so the pointer can still slide to
	// another item.
	fPressSeen = true;
	_Select(_ItemAt(where));
}

void BMenu::MouseUp(BPoint where)
{
	BMenuItem* item = _ItemAt(where);
	// No press inside and no real movement means this release belongs to the click that opened the
	// menu.
	if (!fPressSeen && !fMovedSinceOpen)
		return;
	if (item != nullptr && item->IsEnabled() && !item->_IsSeparator()) {
		_Finish(item);
		return;
	}
	// A drag from the opening click that ends outside dismisses the menu. After a press inside, a
	// release outside leaves it open.
	if (!fPressSeen && !Bounds().Contains(where))
		_Finish(nullptr);
}

void BMenu::MouseMoved(BPoint where, uint32 /*transit*/, const BMessage* /*dragMessage*/)
{
	if (std::fabs(where.x - fOpenWhere.x) > kMoveSlop
		|| std::fabs(where.y - fOpenWhere.y) > kMoveSlop) {
		// Stays set until the menu is next attached, even if the pointer returns. Opened at x =
		// 100, a move to 103 does not count yet, one to 104 does.
		fMovedSinceOpen = true;
	}
	_Select(Bounds().Contains(where) ? _ItemAt(where) : nullptr);
}

void BMenu::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes != 1)
		return;
	switch (bytes[0]) {
		case B_ESCAPE:
			_Finish(nullptr);
			break;
		case B_ENTER:
		case B_SPACE:
			if (fSelected != nullptr)
				_Finish(fSelected);
			break;
		case B_UP_ARROW:
		case B_DOWN_ARROW: {
			int32 count = CountItems();
			if (count == 0)
				break;
			int32 step = bytes[0] == B_DOWN_ARROW ? 1 : -1;
			// Starts one step outside the list, so that the first step lands on the first item for
			// Down and on the last for Up.
			int32 index = fSelected != nullptr ? IndexOf(fSelected) : (step > 0 ? -1 : count);
			// At most one full round, so a menu without a usable item ends the loop with its
			// highlight unchanged.
			for (int32 tries = 0; tries < count; tries++) {
				// Adding count keeps the remainder from going negative: Up from item 0 of 5 gives
				// (0 - 1 + 5) % 5 = 4.
				index = (index + step + count) % count;
				BMenuItem* item = fItems[index];
				if (item->IsEnabled() && !item->_IsSeparator()) {
					_Select(item);
					break;
				}
			}
			break;
		}
		default:
			break;
	}
}

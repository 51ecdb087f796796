#pragma once

#include "List.h"
#include "View.h"

class BListItem;

enum list_view_type {
	B_SINGLE_SELECTION_LIST,
	B_MULTIPLE_SELECTION_LIST,
};

// A column of rows, each a BListItem that draws itself. The list view only
// points at its items: it never deletes them, also not when it goes, so
// several owners can show the same items. An item added to the list is asked
// to Update its size for the view and its font.
//
// A click selects the row under the pointer; Up, Down, Home and End move the
// selection while the list has the focus, and the list scrolls to keep the
// selected row in view. In a single-selection list selecting one row
// deselects the others. Rows that do not fit are scrolled to with the mouse
// wheel (B_MOUSE_WHEEL_CHANGED), three rows a step; the list never scrolls
// past its last row.
class BListView : public BView {
public:
	BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
	~BListView() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void FrameResized(float newWidth, float newHeight) override;
	void AttachedToWindow() override;
	void MessageReceived(BMessage* message) override;

	// Called after the selection changed.
	virtual void SelectionChanged();

	virtual bool AddItem(BListItem* item);
	virtual bool AddItem(BListItem* item, int32 index);
	// Adds the items of list (which holds BListItem pointers) in their order.
	virtual bool AddList(const BList* list);
	virtual bool AddList(const BList* list, int32 index);
	virtual bool RemoveItem(BListItem* item);
	virtual BListItem* RemoveItem(int32 index);
	// Empties the list without deleting the items.
	virtual void MakeEmpty();

	BListItem* ItemAt(int32 index) const;
	BListItem* FirstItem() const;
	BListItem* LastItem() const;
	int32 IndexOf(const BListItem* item) const;
	// The row under point (view coordinates), or -1.
	int32 IndexOf(BPoint point) const;
	bool HasItem(const BListItem* item) const;
	int32 CountItems() const;
	bool IsEmpty() const;

	list_view_type ListType() const;
	void Select(int32 index, bool extend = false);
	void Deselect(int32 index);
	// The index-th selected row, or -1 when there are fewer.
	int32 CurrentSelection(int32 index = 0) const;

	// Where the row is drawn, in view coordinates.
	BRect ItemFrame(int32 index) const;
	void InvalidateItem(int32 index);
	// Scrolls as little as it takes to show the (first) selected row whole.
	void ScrollToSelection();

private:
	void _UpdateItem(BListItem* item);
	void _SelectOnly(int32 index);
	// Scrolls to top, kept between the first row and the last row's end.
	void _ScrollToTop(float top);
	float _ContentHeight() const;

	BList fItems;
	list_view_type fType;
	int32 fAnchor;
};

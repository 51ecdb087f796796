#pragma once

#include <vector>

#include "View.h"

class BMenuItem;

enum menu_layout {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN,
	B_ITEMS_IN_MATRIX,
};

namespace BPrivate {
class MenuWindow;
}

// A list of items shown in a window of its own while it is open (see
// BPopUpMenu). The menu owns its items and deletes them.
class BMenu : public BView {
public:
	explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	~BMenu() override;

	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItem(BMenuItem* item);
	BMenuItem* ItemAt(int32 index) const;
	int32 CountItems() const;
	int32 IndexOf(BMenuItem* item) const;
	status_t SetTargetForItems(BHandler* target);

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	// Radio mode: marking an item unmarks the others; choosing one marks it.
	virtual void SetRadioMode(bool radioMode);
	bool IsRadioMode() const;
	virtual void SetLabelFromMarked(bool labelFromMarked);
	bool IsLabelFromMarked() const;
	menu_layout Layout() const;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void GetPreferredSize(float* width, float* height) override;

protected:
	// Lays the items out and sizes the view to hold them.
	void _Layout();
	BMenuItem* _ItemAt(BPoint where) const;
	void _Select(BMenuItem* item);
	// Ends the tracking with the item (nullptr: dismissed).
	void _Finish(BMenuItem* item);

	std::vector<BMenuItem*> fItems;
	menu_layout fLayout;
	bool fEnabled;
	bool fRadioMode;
	bool fLabelFromMarked;
	BMenuItem* fSelected;
	BPrivate::MenuWindow* fMenuWindow;
	// Tracking state of an open menu (its window's thread).
	bool fPressSeen;
	bool fMovedSinceOpen;
	BPoint fOpenWhere;

private:
	friend class BMenuItem;
	friend class BPrivate::MenuWindow;
};

#pragma once

#include <string>

#include "Archivable.h"
#include "Rect.h"

class BFont;
class BMessage;
class BView;

// A row of a BListView. The item does not know its list; the list view calls
// Update when the item joins it or its font changes, and DrawItem to paint it.
class BListItem : public BArchivable {
public:
	explicit BListItem(uint32 outlineLevel = 0, bool expanded = true);
	explicit BListItem(BMessage* archive);
	~BListItem() override;

	status_t Archive(BMessage* archive, bool deep = true) const override;

	float Height() const;
	float Width() const;
	void SetHeight(float height);
	void SetWidth(float width);

	bool IsSelected() const;
	void Select();
	void Deselect();
	bool IsEnabled() const;
	void SetEnabled(bool enabled);
	bool IsExpanded() const;
	void SetExpanded(bool expanded);
	uint32 OutlineLevel() const;

	virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
	// Takes the width of the owner and the height of one line of the font.
	virtual void Update(BView* owner, const BFont* font);

private:
	float fWidth;
	float fHeight;
	uint32 fLevel;
	bool fSelected;
	bool fEnabled;
	bool fExpanded;
};

// A list row showing one line of text. Its archive holds "_label".
class BStringItem : public BListItem {
public:
	explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
	explicit BStringItem(BMessage* archive);
	~BStringItem() override;

	status_t Archive(BMessage* archive, bool deep = true) const override;
	static BArchivable* Instantiate(BMessage* archive);

	void DrawItem(BView* owner, BRect frame, bool complete = false) override;
	void Update(BView* owner, const BFont* font) override;

	virtual void SetText(const char* text);
	const char* Text() const;

private:
	std::string fText;
	float fBaselineOffset;
};

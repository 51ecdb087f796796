#pragma once

#include <string>

#include "Rect.h"

class BHandler;
class BMenu;
class BMessage;

// One entry of a menu: a label and the message it sends when chosen.
class BMenuItem {
public:
	// Takes ownership of message.
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	virtual ~BMenuItem();

	BMenuItem(const BMenuItem&) = delete;
	BMenuItem& operator=(const BMenuItem&) = delete;

	const char* Label() const;
	virtual void SetLabel(const char* label);
	BMessage* Message() const;
	// Takes ownership of message (nullptr allowed); the old one is deleted.
	void SetMessage(BMessage* message);
	uint32 Command() const;
	// Where Invoke posts the message; without a target it goes to be_app.
	status_t SetTarget(BHandler* target);
	BHandler* Target() const;
	// Posts a copy of message (or of the item's message) with "when", "source"
	// and "index" added. B_BAD_VALUE without a message.
	virtual status_t Invoke(BMessage* message = nullptr);

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	virtual void SetMarked(bool marked);
	bool IsMarked() const;
	char Shortcut(uint32* modifiers = nullptr) const;

	BMenu* Menu() const;
	// The item's rectangle in its menu's coordinates, once the menu has laid out.
	BRect Frame() const;

protected:
	virtual void GetContentSize(float* width, float* height);
	virtual void DrawContent();
	virtual void Draw();
	virtual void Highlight(bool highlighted);
	bool IsSelected() const;

private:
	friend class BMenu;
	virtual bool _IsSeparator() const { return false; }

	std::string fLabel;
	BMessage* fMessage;
	BHandler* fTarget;
	char fShortcut;
	uint32 fModifiers;
	bool fEnabled;
	bool fMarked;
	bool fSelected;
	BMenu* fMenu;
	BRect fFrame;
};

// A thin line between groups of items; cannot be chosen.
class BSeparatorItem : public BMenuItem {
public:
	BSeparatorItem();
	~BSeparatorItem() override;
	void SetEnabled(bool enabled) override;

protected:
	void GetContentSize(float* width, float* height) override;
	void Draw() override;

private:
	bool _IsSeparator() const override { return true; }
};

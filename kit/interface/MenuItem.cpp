/*
 * Keeps a menu entry's label, message and state, paints the entry into its menu's view and turns a
 * choice into a posted message. A new label makes the menu lay out again, while a change of state
 * just invalidates the item's frame. Draw fills the background and then has DrawContent put mark,
 * label and shortcut on it. An item without a menu still works, but has nothing to redraw. The
 * separator replaces measuring and drawing, and stays disabled.
 */
#include "MenuItem.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Application.h"
#include "Looper.h"
#include "Menu.h"
#include "Message.h"
#include "OS.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	: fLabel(label != nullptr ? label : ""), fMessage(message), fTarget(nullptr),
	  fShortcut(shortcut), fModifiers(modifiers), fEnabled(true), fMarked(false), fSelected(false),
	  fMenu(nullptr)
{
}

BMenuItem::~BMenuItem()
{
	delete fMessage;
}

const char* BMenuItem::Label() const
{
	return fLabel.c_str();
}

void BMenuItem::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
	if (fMenu != nullptr)
		fMenu->_Layout();
}

BMessage* BMenuItem::Message() const
{
	return fMessage;
}

void BMenuItem::SetMessage(BMessage* message)
{
	// Setting the message it already has must not delete it, or fMessage would dangle.
	if (message == fMessage)
		return;
	delete fMessage;
	fMessage = message;
}

uint32 BMenuItem::Command() const
{
	return fMessage != nullptr ? fMessage->what : 0;
}

status_t BMenuItem::SetTarget(BHandler* target)
{
	fTarget = target;
	return B_OK;
}

BHandler* BMenuItem::Target() const
{
	return fTarget;
}

status_t BMenuItem::Invoke(BMessage* message)
{
	BMessage* source = message != nullptr ? message : fMessage;
	if (source == nullptr)
		return B_BAD_VALUE;
	// The extra fields go into a copy, so the item's own message doesn't collect another set with
	// each choice, and a message passed in remains the caller's.
	BMessage copy(*source);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	copy.AddInt32("index", fMenu != nullptr ? fMenu->IndexOf(this) : -1);
	BHandler* target = fTarget;
	if (target == nullptr)
		target = be_app;
	if (target == nullptr)
		return B_BAD_HANDLER;
	// A looper as target gets the message itself. Any other handler must belong to a looper, which
	// then receives the message on its behalf; otherwise nothing is posted.
	BLooper* looper = dynamic_cast<BLooper*>(target);
	if (looper != nullptr)
		return looper->PostMessage(&copy);
	looper = target->Looper();
	if (looper == nullptr)
		return B_BAD_HANDLER;
	return looper->PostMessage(&copy, target);
}

void BMenuItem::SetEnabled(bool enabled)
{
	if (fEnabled == enabled)
		return;
	fEnabled = enabled;
	if (fMenu != nullptr)
		fMenu->Invalidate(fFrame);
}

bool BMenuItem::IsEnabled() const
{
	// A disabled menu disables its items without touching their own flags, so they return to their
	// former state with it.
	return fEnabled && (fMenu == nullptr || fMenu->IsEnabled());
}

void BMenuItem::SetMarked(bool marked)
{
	// Runs before the test for no change, so marking an item that is already marked still clears
	// the others.
	if (marked && fMenu != nullptr && fMenu->IsRadioMode()) {
		for (int32 i = 0; i < fMenu->CountItems(); i++) {
			BMenuItem* other = fMenu->ItemAt(i);
			if (other != this && other->fMarked) {
				other->fMarked = false;
				fMenu->Invalidate(other->fFrame);
			}
		}
	}
	if (fMarked == marked)
		return;
	fMarked = marked;
	if (fMenu != nullptr)
		fMenu->Invalidate(fFrame);
}

bool BMenuItem::IsMarked() const
{
	return fMarked;
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

BMenu* BMenuItem::Menu() const
{
	return fMenu;
}

BRect BMenuItem::Frame() const
{
	return fFrame;
}

bool BMenuItem::IsSelected() const
{
	return fSelected;
}

void BMenuItem::GetContentSize(float* width, float* height)
{
	font_height metrics;
	BFont font(be_plain_font);
	if (fMenu != nullptr)
		fMenu->GetFont(&font);
	font.GetHeight(&metrics);
	if (width != nullptr) {
		*width = font.StringWidth(fLabel.c_str());
		if (fShortcut != 0)
			*width += font.StringWidth("Ctrl+W") + 12;
	}
	if (height != nullptr)
		*height = std::ceil(metrics.ascent + metrics.descent + metrics.leading);
}

void BMenuItem::Highlight(bool highlighted)
{
	fSelected = highlighted;
	if (fMenu != nullptr)
		fMenu->Invalidate(fFrame);
}

void BMenuItem::Draw()
{
	if (fMenu == nullptr)
		return;
	// A disabled item keeps the plain background even while selected.
	rgb_color background = ui_color(
		fSelected && IsEnabled() ? B_MENU_SELECTED_BACKGROUND_COLOR : B_MENU_BACKGROUND_COLOR);
	fMenu->SetHighColor(background);
	fMenu->FillRect(fFrame);
	fMenu->SetLowColor(background);
	DrawContent();
}

void BMenuItem::DrawContent()
{
	rgb_color text = ui_color(fSelected ? B_MENU_SELECTED_ITEM_TEXT_COLOR : B_MENU_ITEM_TEXT_COLOR);
	if (!IsEnabled())
		text = tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT);
	font_height metrics;
	fMenu->GetFontHeight(&metrics);
	// Centres the text's ascent plus descent in the frame; the 1 is there because Height() is one
	// less than the rows covered. With top 0, Height() 19, ascent 12 and descent 4 the baseline is
	// 14: the text takes 2 to 18, leaving 2 above and below.
	float baseline =
		std::floor(fFrame.top + (fFrame.Height() + 1 + metrics.ascent - metrics.descent) / 2);
	fMenu->SetHighColor(text);
	if (fMarked) {
		// A check mark in the left margin.
		float x = fFrame.left + 5;
		float y = baseline - metrics.ascent / 2;
		fMenu->SetPenSize(2);
		fMenu->StrokeLine(BPoint(x, y), BPoint(x + 3, y + 3));
		fMenu->StrokeLine(BPoint(x + 3, y + 3), BPoint(x + 8, y - 4));
		// The pen belongs to the menu's view, which the items share, so its size is put back.
		fMenu->SetPenSize(1);
	}
	fMenu->DrawString(fLabel.c_str(), BPoint(fFrame.left + 18, baseline));
	if (fShortcut != 0) {
		char text[16];
		snprintf(text, sizeof(text), "Alt+%c", fShortcut);
		fMenu->DrawString(text, BPoint(fFrame.right - 8 - fMenu->StringWidth(text), baseline));
	}
}

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
	// Names the base version because this class's own SetEnabled does nothing.
	BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() {}

void BSeparatorItem::SetEnabled(bool) {}

void BSeparatorItem::GetContentSize(float* width, float* height)
{
	if (width != nullptr)
		*width = 0;
	if (height != nullptr)
		*height = 4;
}

void BSeparatorItem::Draw()
{
	BMenu* menu = Menu();
	if (menu == nullptr)
		return;
	BRect frame = Frame();
	menu->SetHighColor(ui_color(B_MENU_BACKGROUND_COLOR));
	menu->FillRect(frame);
	// Rounded down to a whole pixel: top 10 and Height() 3 give 11.5, so the line lies at 11.
	float y = std::floor(frame.top + frame.Height() / 2);
	menu->SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_2_TINT));
	menu->StrokeLine(BPoint(frame.left + 4, y), BPoint(frame.right - 4, y));
}

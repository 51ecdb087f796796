#include "ListItem.h"

#include <cmath>

#include "Font.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "View.h"

// Archive fields of the base item; each is written only when it differs from
// the state a new item starts with.
namespace {

const char* const kSelectedField = "_sel";
const char* const kDisabledField = "_disable";
const char* const kLevelField = "_level";
const char* const kCollapsedField = "_collapsed";
const char* const kLabelField = "_label";

// Where a string item's text starts, and how far each outline level moves it.
const float kTextIndent = 4.0f;
const float kLevelIndent = 10.0f;

}  // namespace

BListItem::BListItem(uint32 outlineLevel, bool expanded)
	: fWidth(0), fHeight(0), fLevel(outlineLevel), fSelected(false), fEnabled(true),
	  fExpanded(expanded)
{
}

BListItem::BListItem(BMessage* archive)
	: BArchivable(archive), fWidth(0), fHeight(0), fLevel(0), fSelected(false), fEnabled(true),
	  fExpanded(true)
{
	if (archive == nullptr)
		return;
	fSelected = archive->FindBool(kSelectedField);
	fEnabled = !archive->FindBool(kDisabledField);
	fExpanded = !archive->FindBool(kCollapsedField);
	int32 level = archive->FindInt32(kLevelField);
	fLevel = level > 0 ? uint32(level) : 0;
}

BListItem::~BListItem() = default;

status_t BListItem::Archive(BMessage* archive, bool deep) const
{
	if (archive == nullptr)
		return B_BAD_VALUE;
	status_t status = BArchivable::Archive(archive, deep);
	if (status == B_OK && fSelected)
		status = archive->AddBool(kSelectedField, true);
	if (status == B_OK && !fEnabled)
		status = archive->AddBool(kDisabledField, true);
	if (status == B_OK && !fExpanded)
		status = archive->AddBool(kCollapsedField, true);
	if (status == B_OK && fLevel != 0)
		status = archive->AddInt32(kLevelField, int32(fLevel));
	return status;
}

float BListItem::Height() const
{
	return fHeight;
}

float BListItem::Width() const
{
	return fWidth;
}

// The sizes and the text are written only when they change: one item can be
// shown by the lists of several windows, each of which updates it for its
// own, equal font and width from its own thread while another draws it.
void BListItem::SetHeight(float height)
{
	if (fHeight != height)
		fHeight = height;
}

void BListItem::SetWidth(float width)
{
	if (fWidth != width)
		fWidth = width;
}

bool BListItem::IsSelected() const
{
	return fSelected;
}

void BListItem::Select()
{
	fSelected = true;
}

void BListItem::Deselect()
{
	fSelected = false;
}

bool BListItem::IsEnabled() const
{
	return fEnabled;
}

void BListItem::SetEnabled(bool enabled)
{
	fEnabled = enabled;
}

bool BListItem::IsExpanded() const
{
	return fExpanded;
}

void BListItem::SetExpanded(bool expanded)
{
	fExpanded = expanded;
}

uint32 BListItem::OutlineLevel() const
{
	return fLevel;
}

void BListItem::Update(BView* owner, const BFont* font)
{
	BFont ownerFont;
	if (font == nullptr && owner != nullptr) {
		owner->GetFont(&ownerFont);
		font = &ownerFont;
	}
	if (owner != nullptr)
		SetWidth(owner->Bounds().Width());
	if (font != nullptr) {
		font_height height;
		font->GetHeight(&height);
		SetHeight(std::ceil(height.ascent + height.descent + height.leading));
	}
}

// #pragma mark - BStringItem

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
	: BListItem(outlineLevel, expanded), fText(text != nullptr ? text : ""), fBaselineOffset(0)
{
}

BStringItem::BStringItem(BMessage* archive) : BListItem(archive), fBaselineOffset(0)
{
	if (archive == nullptr)
		return;
	if (const char* label = archive->FindString(kLabelField))
		fText = label;
}

BStringItem::~BStringItem() = default;

// A derived class that archived itself first has written its own "class";
// the item then only adds its fields, so that the first "class" keeps naming
// the class that rebuilds the object.
status_t BStringItem::Archive(BMessage* archive, bool deep) const
{
	if (archive == nullptr)
		return B_BAD_VALUE;
	status_t status = BListItem::Archive(archive, deep);
	if (status == B_OK && !archive->HasString("class"))
		status = archive->AddString("class", "BStringItem");
	if (status == B_OK)
		status = archive->AddString(kLabelField, fText);
	return status;
}

BArchivable* BStringItem::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BStringItem"))
		return nullptr;
	return new BStringItem(archive);
}

void BStringItem::DrawItem(BView* owner, BRect frame, bool complete)
{
	if (owner == nullptr)
		return;
	rgb_color background = owner->ViewColor();
	if (background == B_TRANSPARENT_COLOR)
		background = ui_color(B_LIST_BACKGROUND_COLOR);
	rgb_color text = ui_color(B_LIST_ITEM_TEXT_COLOR);
	if (IsSelected()) {
		background = ui_color(B_LIST_SELECTED_BACKGROUND_COLOR);
		text = ui_color(B_LIST_SELECTED_ITEM_TEXT_COLOR);
	}
	if (!IsEnabled())
		text = tint_color(background, B_DISABLED_LABEL_TINT);

	if (IsSelected() || complete) {
		owner->SetHighColor(background);
		owner->FillRect(frame);
	}
	owner->SetHighColor(text);
	owner->SetLowColor(background);
	float indent = kTextIndent + OutlineLevel() * kLevelIndent;
	owner->DrawString(fText.c_str(), BPoint(frame.left + indent, frame.top + fBaselineOffset));
}

// One line of the font with a pixel of air above and below.
void BStringItem::Update(BView* owner, const BFont* font)
{
	BListItem::Update(owner, font);
	BFont ownerFont;
	if (font == nullptr && owner != nullptr) {
		owner->GetFont(&ownerFont);
		font = &ownerFont;
	}
	if (font == nullptr)
		return;
	font_height height;
	font->GetHeight(&height);
	SetHeight(std::ceil(height.ascent + height.descent + height.leading) + 2);
	float baselineOffset = 1 + std::ceil(height.ascent + height.leading / 2);
	if (fBaselineOffset != baselineOffset)
		fBaselineOffset = baselineOffset;
}

void BStringItem::SetText(const char* text)
{
	if (text == nullptr)
		text = "";
	if (fText != text)
		fText = text;
}

const char* BStringItem::Text() const
{
	return fText.c_str();
}

namespace {

const bool sStringItemRegistered =
	register_instantiation_func("BStringItem", &BStringItem::Instantiate);

}  // namespace

// BTextControl's selection: how the mouse, Shift and Ctrl+A make it, and how
// it travels through the display's clipboard and primary selection (Ctrl+C,
// X, V and the middle button). The text, its caret and its drawing are in
// TextControl.cpp.

#include "TextControl.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "AppDefs.h"
#include "DisplayBackend.h"
#include "Message.h"
#include "UTF8.h"
#include "Window.h"

using BPrivate::DisplaySelection;

namespace {

// Double clicks select runs of one kind: words (letters, digits, "_" and
// everything beyond ASCII), white space, or punctuation.
int character_kind(char byte)
{
	unsigned char value = static_cast<unsigned char>(byte);
	if (value == ' ' || value == '\t')
		return 0;
	if (value >= 0x80 || std::isalnum(value) || value == '_')
		return 1;
	return 2;
}

}  // namespace

void BTextControl::GetSelection(int32* start, int32* end) const
{
	if (start != nullptr)
		*start = _SelectionStart();
	if (end != nullptr)
		*end = _SelectionEnd();
}

void BTextControl::Select(int32 start, int32 end)
{
	int32 length = int32(fText.size());
	start = std::clamp(start, 0, length);
	end = std::clamp(end, start, length);
	// Only whole characters are selected.
	while (start > 0 && utf8_is_continuation(fText[start]))
		start--;
	while (end < length && utf8_is_continuation(fText[end]))
		end++;
	fAnchor = start;
	fCaret = end;
	_Changed();
	_OfferPrimary();
}

void BTextControl::SelectAll()
{
	Select(0, int32(fText.size()));
}

// A press in the field: the primary button places the caret (Shift: moves
// the selection's end there) and starts a drag, or selects a word (double
// click) or everything (triple click); the middle button pastes the primary
// selection where it clicks.
void BTextControl::_Press(BPoint where)
{
	int32 buttons = B_PRIMARY_MOUSE_BUTTON;
	int32 clicks = 1;
	if (BMessage* message = Window()->CurrentMessage()) {
		message->FindInt32("buttons", &buttons);
		message->FindInt32("clicks", &clicks);
	}
	if ((buttons & B_TERTIARY_MOUSE_BUTTON) != 0 && (buttons & B_PRIMARY_MOUSE_BUTTON) == 0) {
		_MoveCaret(_OffsetAt(where.x), false);
		_Paste(true);
		return;
	}
	if ((buttons & B_PRIMARY_MOUSE_BUTTON) == 0 || clicks <= 1) {
		_MoveCaret(_OffsetAt(where.x), (_Modifiers() & B_SHIFT_KEY) != 0);
		fSelecting = (buttons & B_PRIMARY_MOUSE_BUTTON) != 0;
		_ScrollToCaret();
		return;
	}
	if (clicks == 2) {
		int32 start;
		int32 end;
		_RunAround(_CharacterAt(where.x), &start, &end);
		Select(start, end);
	} else
		SelectAll();
}

void BTextControl::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	BControl::MouseMoved(where, transit, dragMessage);
	if (!fSelecting)
		return;
	int32 buttons = 0;
	if (BMessage* message = Window()->CurrentMessage())
		message->FindInt32("buttons", &buttons);
	if ((buttons & B_PRIMARY_MOUSE_BUTTON) == 0) {
		// The release went elsewhere: the drag is over all the same.
		MouseUp(where);
		return;
	}
	fCaret = _OffsetAt(where.x);
	_Changed();
}

void BTextControl::MouseUp(BPoint where)
{
	BControl::MouseUp(where);
	if (!fSelecting)
		return;
	fSelecting = false;
	_OfferPrimary();
}

// Ctrl+A, C, X and V; false for every other key.
bool BTextControl::_Shortcut(char key)
{
	switch (std::tolower(static_cast<unsigned char>(key))) {
		case 'a':
			SelectAll();
			return true;
		case 'c':
			_Copy();
			return true;
		case 'x':
			_Copy();
			if (_DeleteSelection())
				_Changed();
			return true;
		case 'v':
			_Paste(false);
			return true;
		default:
			return false;
	}
}

// The run of characters of one kind that holds the character at offset:
// both ends are searched from the same character.
void BTextControl::_RunAround(int32 offset, int32* start, int32* end) const
{
	*start = 0;
	*end = 0;
	int32 length = int32(fText.size());
	if (length == 0)
		return;
	offset = std::min(offset, _PreviousBoundary(length));
	int kind = character_kind(fText[offset]);
	int32 first = offset;
	while (first > 0) {
		int32 previous = _PreviousBoundary(first);
		if (character_kind(fText[previous]) != kind)
			break;
		first = previous;
	}
	int32 last = offset;
	while (last < length && character_kind(fText[last]) == kind)
		last = _NextBoundary(last);
	*start = first;
	*end = last;
}

// #pragma mark - the selection

bool BTextControl::_HasSelection() const
{
	return fAnchor != fCaret;
}

int32 BTextControl::_SelectionStart() const
{
	return std::min(fAnchor, fCaret);
}

int32 BTextControl::_SelectionEnd() const
{
	return std::max(fAnchor, fCaret);
}

std::string BTextControl::_SelectedText() const
{
	return fText.substr(size_t(_SelectionStart()), size_t(_SelectionEnd() - _SelectionStart()));
}

// Removes the selected text; false when nothing was selected.
bool BTextControl::_DeleteSelection()
{
	if (!_HasSelection())
		return false;
	int32 start = _SelectionStart();
	fText.erase(size_t(start), size_t(_SelectionEnd() - start));
	_MoveCaret(start, false);
	return true;
}

// What is selected becomes the display's primary selection.
void BTextControl::_OfferPrimary()
{
	BPrivate::DisplayBackend* display = BPrivate::display_backend();
	if (_HasSelection() && display != nullptr)
		display->SetSelection(DisplaySelection::Primary, _SelectedText());
}

void BTextControl::_Copy()
{
	BPrivate::DisplayBackend* display = BPrivate::display_backend();
	if (_HasSelection() && display != nullptr)
		display->SetSelection(DisplaySelection::Clipboard, _SelectedText());
}

void BTextControl::_Paste(bool primary)
{
	BPrivate::DisplayBackend* display = BPrivate::display_backend();
	std::string text;
	if (display != nullptr
		&& display->GetSelection(primary ? DisplaySelection::Primary : DisplaySelection::Clipboard,
			&text)) {
		_Insert(text.data(), int32(std::min<size_t>(text.size(), INT32_MAX)));
	}
}

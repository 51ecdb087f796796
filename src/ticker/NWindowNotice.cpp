// What the ticker says besides its headlines: why it shows none, centred
// where they would rise, and between cycles, where the update indicator
// stands, how many services failed in the last. The application hands the
// texts over through the share when they change; the animation thread lays
// them out only then and draws them every frame, after everything else, so
// that no erase of a moving text leaves a hole in them.

#include "ticker/NWindow.h"

#include <algorithm>
#include <cmath>

#include "GraphicsDefs.h"

#include "headlines/TickerShare.h"
#include "settings/NewsvaneSettings.h"
#include "ticker/OffView.h"

namespace {

// The info texts' size and colours: a source's for what is said, a date's
// for why.
const float kNoticeFontSize = 15;
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kNoticeColor = {255, 200, 200, 255};
const rgb_color kReasonColor = {240, 60, 60, 255};
const float kLineStep = 20;
// From the window's edges, as the source stands from the left one.
const float kMargin = 10;
// Half the height of a capital at the notice's size: a line whose baseline
// is this far below the middle is centred on it.
const float kHalfCapHeight = 5;

// The words of text in lines no wider than width, as the view measures
// them; a word wider than width has a line of its own.
std::vector<std::string> Wrapped(BView* view, const std::string& text, float width)
{
	std::vector<std::string> lines;
	std::string line;
	size_t start = 0;
	while (start <= text.size()) {
		size_t space = text.find(' ', start);
		std::string word =
			text.substr(start, space == std::string::npos ? std::string::npos : space - start);
		std::string longer = line.empty() ? word : line + " " + word;
		if (!line.empty() && view->StringWidth(longer.c_str()) > width) {
			lines.push_back(line);
			line = word;
		} else
			line = longer;
		if (space == std::string::npos)
			break;
		start = space + 1;
	}
	if (!line.empty())
		lines.push_back(line);
	return lines;
}

}  // namespace

void NWindow::_DrawNotice(const Geometry& geometry)
{
	if (fShare->NoticeVersion() != fNoticeVersion) {
		fNoticeVersion = fShare->GetNotice(&fNoticeLines, &fNote);
		fNoteStale = false;
		fNoticeBounds = BRect();
	}
	if (fNoticeBounds != Bounds())
		_PlaceNotice(geometry);

	offView->SetFontSize(kNoticeFontSize);
	// It goes as soon as a headline is there, and comes back when the last
	// has left an empty list.
	if (!fEntries.empty()) {
		if (fNoticeDrawn)
			_DrawTexts(fNoticeTexts, &kBlack);
		fNoticeDrawn = false;
	} else {
		_DrawTexts(fNoticeTexts);
		fNoticeDrawn = true;
	}
	_DrawNote(geometry);
}

void NWindow::_PlaceNotice(const Geometry& geometry)
{
	offView->SetFontSize(kNoticeFontSize);
	if (fNoticeDrawn)
		_DrawTexts(fNoticeTexts, &kBlack);
	fNoticeDrawn = false;
	_DrawTexts(fNoteTexts, &kBlack);
	fNoteTexts.clear();
	fNoticeBounds = Bounds();

	float width = std::max(geometry.right - 2 * kMargin, 1.0f);
	std::vector<NoticeText> texts;
	for (size_t i = 0; i < fNoticeLines.size(); i++) {
		for (const std::string& line : Wrapped(offView, fNoticeLines[i], width))
			texts.push_back(NoticeText{line, BPoint(), i > 0});
	}
	// The block is centred on the middle of the span, where a headline is at
	// its largest.
	// (The middle row, a whole pixel like every headline's row.)
	int32 middleRow = geometry.top + geometry.span / 2;
	float middle = (float)middleRow;
	float baseline =
		std::floor(middle - (float)(texts.size() - 1) * kLineStep / 2 + kHalfCapHeight);
	for (NoticeText& text : texts) {
		float textWidth = offView->StringWidth(text.text.c_str());
		text.where =
			BPoint(std::max(kMargin, std::floor((geometry.right - textWidth) / 2)), baseline);
		baseline += kLineStep;
	}
	fNoticeTexts = std::move(texts);
}

void NWindow::_DrawNote(const Geometry& geometry)
{
	bool shown = !fNote.empty() && !fNoteStale && !fEntries.empty() && !settings->updating;
	std::string text = shown ? fNote : "";
	if (fNoteTexts.empty()
			? text.empty()
			: fNoteTexts.front().text == text && fNoteTexts.front().where == geometry.updatePoint) {
		_DrawTexts(fNoteTexts);
		return;
	}
	_DrawTexts(fNoteTexts, &kBlack);
	fNoteTexts.clear();
	if (!text.empty())
		fNoteTexts.push_back(NoticeText{text, geometry.updatePoint, false});
	_DrawTexts(fNoteTexts);
}

// In their colours, or all in black to erase them.
void NWindow::_DrawTexts(const std::vector<NoticeText>& texts, const rgb_color* color)
{
	for (const NoticeText& text : texts) {
		offView->SetHighColor(color != nullptr ? *color : text.date ? kReasonColor : kNoticeColor);
		offView->DrawString(text.text.c_str(), text.where);
	}
}

// The tooltip's window: ShowAt and Hide post to it, and its thread lays the
// text out for the monitor under the pointer (render/TextWrap.h), sizes and
// places the window and has its one view draw the lines.

#include "ToolTip.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DisplayBackend.h"
#include "Font.h"
#include "Message.h"
#include "Screen.h"
#include "TextWrap.h"
#include "View.h"
#include "Window.h"
#include "WindowPrivate.h"

namespace {

enum {
	kMsgShowTip = '_TTS',
	kMsgHideTip = '_TTH',
};

// Between the tooltip and the edges of its monitor.
const float kMargin = 8;
// Between the border and the text.
const float kPadding = 5;
// The pointer's picture hangs below its hot spot: the tooltip starts below
// it, or ends a little above the hot spot where there is no room below.
const float kBelowPointer = 20;
const float kAbovePointer = 4;
// Between the text and its detail.
const float kDetailGap = 3;

const rgb_color kBackground = {255, 250, 215, 255};
const rgb_color kBorder = {96, 96, 96, 255};
const rgb_color kText = {16, 16, 16, 255};
const rgb_color kDetail = {96, 96, 96, 255};

const char kEllipsis[] = "\xe2\x80\xa6";

struct TipLine {
	std::string text;
	BPoint where;
	bool detail;
};

class ToolTipView : public BView {
public:
	ToolTipView() : BView(BRect(0, 0, 9, 9), "tooltip", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(kBackground);
		SetLowColor(kBackground);
	}

	void SetLines(std::vector<TipLine> lines, const BFont& text, const BFont& detail)
	{
		fLines = std::move(lines);
		fTextFont = text;
		fDetailFont = detail;
		Invalidate();
	}

	void Draw(BRect) override
	{
		SetHighColor(kBorder);
		StrokeRect(Bounds());
		for (const TipLine& line : fLines) {
			SetFont(line.detail ? &fDetailFont : &fTextFont);
			SetHighColor(line.detail ? kDetail : kText);
			DrawString(line.text.c_str(), line.where);
		}
	}

private:
	std::vector<TipLine> fLines;
	BFont fTextFont;
	BFont fDetailFont;
};

// A paragraph's lines as they are drawn, each with its width.
struct LaidOutLine {
	std::string text;
	float width;
	bool rtl;
	bool detail;
};

class ToolTipWindow : public BWindow {
public:
	ToolTipWindow()
		: BWindow(BRect(0, 0, 9, 9), "Tooltip", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
			B_NOT_MOVABLE | B_NOT_CLOSABLE | B_AVOID_FOCUS | BPrivate::kToolTipWindowFlag),
		  fView(new ToolTipView)
	{
		fTextFont = *be_plain_font;
		fTextFont.SetSize(be_plain_font->Size() + 2);
		fDetailFont = *be_plain_font;
		fView->ResizeTo(Bounds().Width(), Bounds().Height());
		AddChild(fView);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kMsgShowTip:
				_Show(message->FindPoint("where"), message->FindString("text"),
					message->FindString("detail"));
				break;
			case kMsgHideTip:
				if (!IsHidden())
					Hide();
				break;
			default:
				BWindow::MessageReceived(message);
				break;
		}
	}

private:
	void _Show(BPoint pointer, const char* text, const char* detail);
	void _AddParagraphs(const char* text, bool detail, float width, float height,
		std::vector<LaidOutLine>* lines) const;
	BRect _Place(BPoint pointer, float width, float height, BRect monitor) const;
	float _LineAdvance(const std::vector<LaidOutLine>& lines, size_t index) const;

	ToolTipView* fView;
	BFont fTextFont;
	BFont fDetailFont;
};

float line_height(const BFont& font)
{
	font_height height;
	font.GetHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading);
}

float ascent(const BFont& font)
{
	font_height height;
	font.GetHeight(&height);
	return std::ceil(height.ascent);
}

// The monitor the point is on, else the nearest one.
BRect monitor_at(BPoint point)
{
	std::vector<BRect> monitors = BScreen().MonitorFrames();
	if (monitors.empty())
		return BScreen().Frame();
	BRect nearest = monitors.front();
	float best = -1;
	for (const BRect& monitor : monitors) {
		if (monitor.Contains(point))
			return monitor;
		float dx = std::max({monitor.left - point.x, 0.0f, point.x - monitor.right});
		float dy = std::max({monitor.top - point.y, 0.0f, point.y - monitor.bottom});
		float distance = dx * dx + dy * dy;
		if (best < 0 || distance < best) {
			best = distance;
			nearest = monitor;
		}
	}
	return nearest;
}

void ToolTipWindow::_AddParagraphs(const char* text, bool detail, float width, float height,
	std::vector<LaidOutLine>* lines) const
{
	if (text == nullptr || *text == '\0')
		return;
	const BFont& font = detail ? fDetailFont : fTextFont;
	// One line more than the height holds tells that the text goes on.
	size_t maxLines = size_t(height / line_height(font)) + 1;
	std::string_view rest(text);
	while (true) {
		size_t end = rest.find('\n');
		std::string_view paragraph = rest.substr(0, end);
		bool rtl = BPrivate::paragraph_is_rtl(paragraph);
		size_t room = maxLines > lines->size() ? maxLines - lines->size() : 1;
		for (const std::string& line : BPrivate::wrap_paragraph(font, paragraph, width, room)) {
			std::string directed = BPrivate::directed_line(line, rtl);
			float lineWidth = std::ceil(font.StringWidth(directed.c_str()));
			lines->push_back(LaidOutLine{std::move(directed), lineWidth, rtl, detail});
		}
		if (end == std::string_view::npos)
			break;
		rest.remove_prefix(end + 1);
	}
}

// The room a line takes below the one before it: the detail stands a
// little apart from the text.
float ToolTipWindow::_LineAdvance(const std::vector<LaidOutLine>& lines, size_t index) const
{
	const LaidOutLine& line = lines[index];
	float advance = line_height(line.detail ? fDetailFont : fTextFont);
	if (line.detail && index > 0 && !lines[index - 1].detail)
		advance += kDetailGap;
	return advance;
}

void ToolTipWindow::_Show(BPoint pointer, const char* text, const char* detail)
{
	BRect monitor = monitor_at(pointer);
	float inset = kPadding + 1;
	float maxWidth = std::max(1.0f, monitor.Width() + 1 - 2 * kMargin - 2 * inset);
	float maxHeight = std::max(1.0f, monitor.Height() + 1 - 2 * kMargin - 2 * inset);

	std::vector<LaidOutLine> lines;
	_AddParagraphs(text, false, maxWidth, maxHeight, &lines);
	_AddParagraphs(detail, true, maxWidth, maxHeight, &lines);

	// What the monitor cannot hold is left out, the last line kept ending
	// in an ellipsis.
	float height = 0;
	size_t shown = 0;
	for (; shown < lines.size(); shown++) {
		float next = _LineAdvance(lines, shown);
		if (shown > 0 && height + next > maxHeight)
			break;
		height += next;
	}
	if (shown < lines.size()) {
		lines.resize(shown);
		LaidOutLine& last = lines.back();
		const BFont& font = last.detail ? fDetailFont : fTextFont;
		float room = maxWidth - font.StringWidth(kEllipsis);
		std::vector<std::string> cut = BPrivate::wrap_paragraph(font, last.text, room);
		last.text = (cut.empty() ? std::string() : cut.front()) + kEllipsis;
		last.width = std::ceil(font.StringWidth(last.text.c_str()));
	}

	float contentWidth = 1;
	for (const LaidOutLine& line : lines)
		contentWidth = std::max(contentWidth, line.width);
	float width = contentWidth + 2 * inset;
	float windowHeight = std::max(1.0f, height) + 2 * inset;

	std::vector<TipLine> placed;
	float top = inset;
	for (size_t i = 0; i < lines.size(); i++) {
		const LaidOutLine& line = lines[i];
		const BFont& font = line.detail ? fDetailFont : fTextFont;
		float x = line.rtl ? inset + contentWidth - line.width : inset;
		float advance = _LineAdvance(lines, i);
		float baseline = top + advance - line_height(font) + ascent(font);
		placed.push_back(TipLine{line.text, BPoint(x, baseline), line.detail});
		top += advance;
	}

	BRect frame = _Place(pointer, width, windowHeight, monitor);
	ResizeTo(frame.Width(), frame.Height());
	MoveTo(frame.LeftTop());
	fView->SetLines(std::move(placed), fTextFont, fDetailFont);
	if (IsHidden())
		Show();
}

// Below the pointer where there is room, else above it; as far left as the
// pointer, or less where the monitor ends; never outside the monitor's
// margins unless larger than the monitor.
BRect ToolTipWindow::_Place(BPoint pointer, float width, float height, BRect monitor) const
{
	float left = std::round(pointer.x);
	left = std::min(left, monitor.right + 1 - kMargin - width);
	left = std::max(left, monitor.left + kMargin);
	float top = std::round(pointer.y) + kBelowPointer;
	if (top + height > monitor.bottom + 1 - kMargin)
		top = std::round(pointer.y) - kAbovePointer - height;
	if (top < monitor.top + kMargin)
		top = std::max(monitor.top + kMargin, monitor.bottom + 1 - kMargin - height);
	return BRect(left, top, left + width - 1, top + height - 1);
}

}  // namespace

BToolTip::BToolTip() : fWindow(nullptr) {}

BToolTip::~BToolTip()
{
	std::lock_guard<std::mutex> guard(fLock);
	if (fWindow != nullptr && fWindow->Lock())
		fWindow->Quit();
	fWindow = nullptr;
}

bool BToolTip::IsSupported()
{
	BPrivate::DisplayBackend* backend = BPrivate::display_backend();
	return backend != nullptr && backend->ShowsToolTips();
}

void BToolTip::ShowAt(BPoint pointer, const char* text, const char* detail)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (fWindow == nullptr) {
		if (!IsSupported())
			return;
		fWindow = new ToolTipWindow;
		// Its thread runs from now on, the window still hidden.
		fWindow->Hide();
		fWindow->Show();
	}
	BMessage message(kMsgShowTip);
	message.AddPoint("where", pointer);
	message.AddString("text", text != nullptr ? text : "");
	message.AddString("detail", detail != nullptr ? detail : "");
	fWindow->PostMessage(&message);
}

void BToolTip::Hide()
{
	std::lock_guard<std::mutex> guard(fLock);
	if (fWindow != nullptr)
		fWindow->PostMessage(kMsgHideTip);
}

BWindow* BToolTip::Window() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fWindow;
}

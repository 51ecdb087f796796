#include "Alert.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Application.h"
#include "Button.h"
#include "Control.h"
#include "Message.h"
#include "OS.h"
#include "Screen.h"
#include "View.h"

namespace {

const uint32 kMsgAlertButton = 'ALTb';

const float kAlertWidth = 310;
const float kMargin = 10;
// The darker stripe on the left and the symbol on it.
const float kStripeWidth = 30;
const float kIconSize = 32;
const float kIconLeft = 12;
const float kTextLeft = kIconLeft + kIconSize + 12;
const float kButtonSpacing = 8;
const float kUsualButtonWidth = 75;
const float kButtonLabelPadding = 20;
// How often a window that waits in Go redraws itself.
const bigtime_t kCallerUpdateInterval = 50000;
// How often an open alert looks whether the application is closing its
// windows.
const bigtime_t kQuitCheckInterval = 50000;

// The alert's background: the stripe, the symbol and the text lines.
class AlertView : public BView {
public:
	AlertView(BRect frame, alert_type type)
		: BView(frame, "_alert_view_", B_FOLLOW_ALL, B_WILL_DRAW), fType(type)
	{
		SetFont(&BControl::ControlFont());
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	}

	void SetLines(std::vector<std::string> lines, float lineHeight)
	{
		fLines = std::move(lines);
		fLineHeight = lineHeight;
	}

	void Draw(BRect) override
	{
		rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
		BRect bounds = Bounds();
		SetHighColor(panel);
		FillRect(bounds);
		SetHighColor(tint_color(panel, B_DARKEN_1_TINT));
		FillRect(BRect(0, 0, kStripeWidth - 1, bounds.bottom));
		_DrawSymbol();

		font_height height;
		GetFontHeight(&height);
		SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
		SetLowColor(panel);
		float baseline = kMargin + std::ceil(height.ascent);
		for (const std::string& line : fLines) {
			DrawString(line.c_str(), BPoint(kTextLeft, baseline));
			baseline += fLineHeight;
		}
	}

private:
	void _DrawSymbol()
	{
		if (fType == B_EMPTY_ALERT)
			return;
		BRect icon(kIconLeft, kMargin, kIconLeft + kIconSize - 1, kMargin + kIconSize - 1);
		rgb_color color = ui_color(B_CONTROL_HIGHLIGHT_COLOR);
		const char* glyph = "i";
		switch (fType) {
			case B_IDEA_ALERT:
				color = ui_color(B_SUCCESS_COLOR);
				glyph = "?";
				break;
			case B_WARNING_ALERT:
				color = make_color(224, 160, 0);
				glyph = "!";
				break;
			case B_STOP_ALERT:
				color = ui_color(B_FAILURE_COLOR);
				glyph = "X";
				break;
			default:
				break;
		}
		SetHighColor(color);
		FillEllipse(icon);
		SetHighColor(tint_color(color, B_DARKEN_2_TINT));
		StrokeEllipse(icon);

		PushState();
		BFont font(be_bold_font);
		font.SetSize(22);
		SetFont(&font);
		font_height height;
		font.GetHeight(&height);
		float width = font.StringWidth(glyph);
		SetDrawingMode(B_OP_OVER);
		SetHighColor(ui_color(B_SHINE_COLOR));
		DrawString(glyph,
			BPoint(std::round(icon.left + (kIconSize - width) / 2),
				std::round(icon.top + (kIconSize + height.ascent - height.descent) / 2)));
		PopState();
	}

	alert_type fType;
	std::vector<std::string> fLines;
	float fLineHeight = 0;
};

// Greedy word wrapping; a word wider than the line stands on a line alone.
std::vector<std::string> wrap_text(const std::string& text, const BFont& font, float width)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start <= text.size()) {
		size_t end = text.find('\n', start);
		std::string paragraph =
			text.substr(start, end == std::string::npos ? std::string::npos : end - start);
		std::string line;
		size_t position = 0;
		while (position <= paragraph.size()) {
			size_t space = paragraph.find(' ', position);
			std::string word = paragraph.substr(position,
				space == std::string::npos ? std::string::npos : space - position);
			std::string candidate = line.empty() ? word : line + " " + word;
			if (!line.empty() && font.StringWidth(candidate.c_str()) > width) {
				lines.push_back(line);
				line = word;
			} else
				line = candidate;
			if (space == std::string::npos)
				break;
			position = space + 1;
		}
		lines.push_back(line);
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return lines;
}

// The window the calling thread has locked, if any: a window's own thread
// holds its lock while it handles a message. Any other window on the list may
// quit and delete itself meanwhile, so each is only touched through a lock
// that is taken without waiting and proves it still alive; once the calling
// thread is known to hold its lock, the window cannot go while it waits.
BWindow* calling_window()
{
	if (be_app == nullptr)
		return nullptr;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		BWindow* window = be_app->WindowAt(i);
		if (window == nullptr || BLooper::LockValid(window, 0) != B_OK)
			continue;
		// More than the lock just taken: the thread held it before.
		bool held = window->CountLocks() > 1;
		window->Unlock();
		if (held)
			return window;
	}
	return nullptr;
}

}  // namespace

// What Go waits for. Shared with the waiting thread, since the alert itself
// is gone by the time that thread wakes up.
struct BAlert::Result {
	std::mutex lock;
	std::condition_variable changed;
	bool done = false;
	int32 which = -1;
	// The alert's own thread, once it runs; it ends after the alert is gone.
	thread_id thread = -1;
};

BAlert::BAlert(const char* title, const char* text, const char* button0Label,
	const char* button1Label, const char* button2Label, button_width width, alert_type type)
	: BWindow(BRect(0, 0, kAlertWidth - 1, 99), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE | B_NOT_CLOSABLE),
	  fText(text != nullptr ? text : ""), fType(type), fButtons{nullptr, nullptr, nullptr},
	  fButtonCount(0), fResult(std::make_shared<Result>()), fNextQuitCheck(0)
{
	const char* labels[3] = {button0Label, button1Label, button2Label};
	for (const char* label : labels) {
		if (label == nullptr)
			break;
		BMessage* message = new BMessage(kMsgAlertButton);
		message->AddInt32("which", fButtonCount);
		fButtons[fButtonCount] =
			new BButton(BRect(0, 0, kUsualButtonWidth - 1, 3), label, label, message);
		fButtonCount++;
	}
	_Layout(width);
}

BAlert::~BAlert()
{
	_Finish(-1);
}

void BAlert::_Layout(button_width width)
{
	Lock();
	const BFont& font = BControl::ControlFont();
	font_height height;
	font.GetHeight(&height);
	float lineHeight = std::ceil(height.ascent + height.descent) + 2;
	std::vector<std::string> lines = wrap_text(fText, font, kAlertWidth - kTextLeft - kMargin);
	float textBottom = kMargin + lines.size() * lineHeight;
	float contentBottom = std::max(textBottom, kMargin + kIconSize);

	float widest = 0;
	for (int32 i = 0; i < fButtonCount; i++)
		widest = std::max(widest, std::ceil(font.StringWidth(fButtons[i]->Label())));
	float buttonHeight = fButtonCount > 0 ? fButtons[0]->Bounds().Height() + 1 : 0;
	float windowHeight = contentBottom + 2 * kMargin + buttonHeight;

	// Not resizable: the limits are the one size the text needs.
	SetSizeLimits(kAlertWidth - 1, kAlertWidth - 1, windowHeight - 1, windowHeight - 1);
	ResizeTo(kAlertWidth - 1, windowHeight - 1);
	AlertView* view = new AlertView(Bounds(), fType);
	view->SetLines(std::move(lines), lineHeight);
	AddChild(view);

	// The buttons stand in a row at the bottom right, the last one rightmost.
	float right = kAlertWidth - kMargin;
	for (int32 i = fButtonCount - 1; i >= 0; i--) {
		float labelWidth = std::ceil(font.StringWidth(fButtons[i]->Label()));
		float buttonWidth = labelWidth + kButtonLabelPadding;
		if (width == B_WIDTH_AS_USUAL)
			buttonWidth = std::max(kUsualButtonWidth, buttonWidth);
		else if (width == B_WIDTH_FROM_WIDEST)
			buttonWidth = widest + kButtonLabelPadding;
		fButtons[i]->ResizeTo(buttonWidth - 1, buttonHeight - 1);
		fButtons[i]->MoveTo(right - buttonWidth, windowHeight - kMargin - buttonHeight);
		view->AddChild(fButtons[i]);
		right -= buttonWidth + kButtonSpacing;
	}
	if (fButtonCount > 0)
		fButtons[fButtonCount - 1]->MakeDefault(true);
	Unlock();
}

void BAlert::MessageReceived(BMessage* message)
{
	if (message->what == kMsgAlertButton) {
		_Finish(message->FindInt32("which"));
		Quit();
		return;
	}
	BWindow::MessageReceived(message);
}

bool BAlert::QuitRequested()
{
	// One button leaves nothing to choose; of several none is taken for the
	// user.
	_Finish(fButtonCount == 1 ? 0 : -1);
	return true;
}

bigtime_t BAlert::IdleDeadline()
{
	return std::min(BWindow::IdleDeadline(), fNextQuitCheck);
}

void BAlert::IdleTimeout()
{
	bigtime_t now = system_time();
	if (now >= fNextQuitCheck) {
		if (be_app != nullptr && be_app->_ClosingWindows()) {
			// The window waiting in Go holds its lock, and the application
			// waits for that lock to ask it to quit: the alert goes first.
			if (QuitRequested())
				Quit();
			return;
		}
		fNextQuitCheck = now + kQuitCheckInterval;
	}
	if (now >= BWindow::IdleDeadline())
		BWindow::IdleTimeout();
}

thread_id BAlert::Run()
{
	// The alert may quit as soon as its thread runs: no member is read after.
	std::shared_ptr<Result> result = fResult;
	thread_id thread = BWindow::Run();
	std::lock_guard<std::mutex> lock(result->lock);
	result->thread = thread;
	return thread;
}

void BAlert::_Finish(int32 which)
{
	std::lock_guard<std::mutex> lock(fResult->lock);
	if (fResult->done)
		return;
	fResult->done = true;
	fResult->which = which;
	fResult->changed.notify_all();
}

int32 BAlert::Go()
{
	std::shared_ptr<Result> result = fResult;
	BWindow* caller = calling_window();

	// Over the middle of the window that asks, else of the screen.
	BRect over = caller != nullptr ? caller->Frame() : BScreen().Frame();
	BRect frame = Frame();
	MoveTo(std::round(over.left + (over.Width() - frame.Width()) / 2),
		std::round(over.top + (over.Height() - frame.Height()) / 3));
	Show();
	// From here on the alert may be gone at any moment: only result is used.

	std::unique_lock<std::mutex> lock(result->lock);
	while (!result->done) {
		if (caller == nullptr) {
			result->changed.wait(lock);
			continue;
		}
		// The caller's window cannot handle its messages while its thread
		// waits here, so it redraws its views between the waits; the thread
		// holds the window's lock already.
		if (!result->changed.wait_for(lock, std::chrono::microseconds(kCallerUpdateInterval),
				[&] { return result->done; })) {
			lock.unlock();
			caller->UpdateIfNeeded();
			lock.lock();
		}
	}
	// The answer comes just before the alert window deletes itself on its own
	// thread; returning only once that thread has ended keeps the rest of the
	// deletion from running alongside whatever the caller does next, such as
	// ending the application.
	thread_id thread = result->thread;
	int32 which = result->which;
	lock.unlock();
	if (thread >= 0 && thread != find_thread(nullptr)) {
		status_t exitValue;
		wait_for_thread(thread, &exitValue);
	}
	return which;
}

const char* BAlert::Text() const
{
	return fText.c_str();
}

alert_type BAlert::Type() const
{
	return fType;
}

int32 BAlert::CountButtons() const
{
	return fButtonCount;
}

BButton* BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= fButtonCount)
		return nullptr;
	return fButtons[index];
}

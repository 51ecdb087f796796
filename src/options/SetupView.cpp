/*
 * Shows the settings as a form and writes the edited values back into the same NewsvaneSettings
 * object, which must outlive the view. The constructor builds the controls, AttachedToWindow
 * directs their messages here and fills the service list, and Init copies the settings into the
 * controls. Toggles lead to UpdateEnables, which keeps dependent fields in step. Apply checks and
 * stores the values and closes the window only if they were accepted; Cancel closes it without
 * reading the controls.
 */
#include "options/SetupView.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "Button.h"
#include "CheckBox.h"
#include "ListView.h"
#include "Message.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "TextControl.h"
#include "Window.h"

#include "common/AppMessages.h"
#include "settings/NewsvaneSettings.h"

namespace {

const uint32 kControlResizing = B_FOLLOW_LEFT | B_FOLLOW_TOP;
const uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

const char* const kPortAlert = "Please enter a valid port number";
const char* const kIntervalAlert = "Please enter an interval [min]";
const char* const kFontSizeAlert = "Please enter a valid font size [8-30]";
const char* const kVisibleItemsAlert = "Please enter a valid # of visible items [2..10]";
const char* const kDaysAlert = "Please enter a valid # of days";

std::string number_text(int32 value)
{
	return std::to_string(value);
}

}  // namespace

// Reads the leading number and ignores what follows: "12abc" gives 12, while "abc" and an empty
// text give 0. The callers therefore take 0 to mean that no usable number was typed.
int32 ReadNumber(const char* text)
{
	if (text == nullptr)
		return 0;
	errno = 0;
	long value = strtol(text, nullptr, 10);
	// Where long is wider than 32 bits, the cast alone would wrap: 3000000000 would turn negative
	// instead of becoming 2147483647.
	if (value > INT32_MAX)
		return INT32_MAX;
	if (value < INT32_MIN)
		return INT32_MIN;
	return int32(value);
}

SetupView::SetupView(BRect frame, NewsvaneSettings* settings)
	: BView(frame, "OptionView", 0, B_WILL_DRAW), settings(settings)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	_CreateControls(frame);
	_AddChildren();
}

SetupView::~SetupView()
{
	// The rows are the settings' services, which outlive the window: a row
	// picked here must not stay selected in them, where it would be saved
	// with the settings and show up in the next Options window.
	serviceList->MakeEmpty();
	// The base class deletes the controls with the rest of the view tree.
	RemoveSelf();
	std::cout << "SetupView::deleted\n";
}

void SetupView::_CreateControls(BRect frame)
{
	// Children are placed in the view's own coordinates, so only the size of frame matters, not
	// its position. The buttons are measured from the bottom: with H = 440 they span 400 to 420.
	int32 W = int32(frame.right - frame.left);
	float H = frame.bottom - frame.top;

	proxyCB = new BCheckBox(BRect(20, 20, W - 40, 23), "ProxyCB", "use proxy",
		new BMessage(kMsgSetupProxy), kControlResizing, kControlFlags);
	proxyServer = new BTextControl(BRect(40, 40, W - 40, 43), "ProxyServer", "Proxy Server", "",
		nullptr, kControlResizing, kControlFlags);
	proxyPort = new BTextControl(BRect(40, 60, W - 40, 63), "ProxyPort", "Proxy Port", "", nullptr,
		kControlResizing, kControlFlags);
	pollCB = new BCheckBox(BRect(20, 90, W - 40, 93), "PollCB", "Poll Once",
		new BMessage(kMsgSetupPollOnce), kControlResizing, kControlFlags);
	pollInterval = new BTextControl(BRect(40, 110, W - 40, 113), "PollInterval", "Poll Interval",
		"60", nullptr, kControlResizing, kControlFlags);
	stdFontSize = new BTextControl(BRect(20, 140, W - 40, 143), "StdFontSize", "std. Font Size",
		"18", nullptr, kControlResizing, kControlFlags);
	bigFontSize = new BTextControl(BRect(20, 160, W - 40, 163), "BitFontSize", "big Font Size",
		"25", nullptr, kControlResizing, kControlFlags);
	numVisibleItems = new BTextControl(BRect(20, 180, W - 40, 183), "NumVisibleItems",
		"# visible lines", "4", nullptr, kControlResizing, kControlFlags);
	// The three radio buttons become children of the same view, which makes them one group:
	// turning one on turns the others off.
	filterDates = new BRadioButton(BRect(20, 210, W - 130, 213), "FilterDates", "filter by age",
		new BMessage(kMsgSetupFilter), kControlResizing, kControlFlags);
	onlyNew = new BRadioButton(BRect(110, 210, W, 213), "OnlyNew", "show only new",
		new BMessage(kMsgSetupFilter), kControlResizing, kControlFlags);
	showAll = new BRadioButton(BRect(110, 230, W, 233), "ShowAll", "show all",
		new BMessage(kMsgSetupFilter), kControlResizing, kControlFlags);
	filterDays = new BTextControl(BRect(40, 230, W - 130, 253), "FilterDays", "days", "7", nullptr,
		kControlResizing, kControlFlags);
	onAllWS = new BCheckBox(BRect(20, 260, W - 30, 283), "OnAllWS", "show on all workspaces",
		new BMessage(kMsgSetupWorkspaces), kControlResizing, kControlFlags);
	serviceList = new BListView(BRect(40, 290, W - 50, 373), "ServiceList", B_SINGLE_SELECTION_LIST,
		kControlResizing, kControlFlags | B_FRAME_EVENTS);
	okButton = new BButton(BRect(20, H - 40, 100, H - 20), "OkButton", "Apply",
		new BMessage(kMsgSetupApply), kControlResizing, kControlFlags);
	cancelButton = new BButton(BRect(120, H - 40, 200, H - 20), "CancelButton", "Cancel",
		new BMessage(kMsgSetupCancel), kControlResizing, kControlFlags);

	scroll =
		new BScrollView("Scroll", serviceList, kControlResizing, 0, false, false, B_FANCY_BORDER);
}

// The order of the children is also the order of keyboard navigation.
void SetupView::_AddChildren()
{
	// serviceList is missing here on purpose: scroll is already its parent and brings it along,
	// and a view can have only one parent.
	BView* children[] = {proxyCB, proxyServer, proxyPort, pollCB, pollInterval, stdFontSize,
		bigFontSize, numVisibleItems, filterDates, filterDays, onlyNew, showAll, onAllWS, scroll,
		okButton, cancelButton};
	for (BView* child : children)
		AddChild(child);
}

void SetupView::AttachedToWindow()
{
	// A control's messages go to the window by default; they have to be directed here to reach
	// MessageReceived. This waits until the view is attached because a target needs a looper to
	// deliver to.
	BControl* controls[] = {proxyCB, proxyServer, proxyPort, pollCB, pollInterval, stdFontSize,
		bigFontSize, onAllWS, numVisibleItems, filterDates, filterDays, onlyNew, showAll, okButton,
		cancelButton};
	for (BControl* control : controls)
		control->SetTarget(this);
	okButton->MakeDefault(true);
	// The list receives the settings' own service items, not copies, which is why the destructor
	// has to take them out again.
	if (!serviceList->AddList(&settings->Services))
		serviceList->MakeEmpty();
	BView::AttachedToWindow();
}

// Overwrites whatever the controls hold, including the default texts given at construction. There
// is no setting for showAll: it is derived in UpdateEnables.
void SetupView::Init()
{
	proxyCB->SetValue(settings->UseProxy ? 1 : 0);
	pollCB->SetValue(settings->PollOnce ? 1 : 0);
	filterDates->SetValue(settings->FilterPast ? 1 : 0);
	onlyNew->SetValue(settings->OnlyNew ? 1 : 0);
	onAllWS->SetValue(settings->OnAllWS ? 1 : 0);

	proxyServer->SetText(settings->ProxyServer.String().c_str());
	proxyPort->SetText(settings->ProxyPort.String().c_str());

	stdFontSize->SetText(number_text(settings->StdFontSize).c_str());
	bigFontSize->SetText(number_text(settings->BigFontSize).c_str());
	pollInterval->SetText(number_text(settings->PollInterval).c_str());
	numVisibleItems->SetText(number_text(settings->NumItems).c_str());
	filterDays->SetText(number_text(settings->PastDays).c_str());

	// SetValue sends no message, so the enabled states would stay as they were without this call.
	UpdateEnables();
}

void SetupView::UpdateEnables()
{
	std::cout << "only new " << onlyNew->Value() << "\n";
	proxyServer->SetEnabled(proxyCB->Value() == 1);
	proxyPort->SetEnabled(proxyCB->Value() == 1);
	// The reverse of the other dependencies: an interval matters only while "Poll Once" is off.
	pollInterval->SetEnabled(pollCB->Value() == 0);
	filterDays->SetEnabled(filterDates->Value() == 1);
	// With neither filter chosen, as after Init with FilterPast and OnlyNew both false, the group
	// would show no selection at all.
	if (onlyNew->Value() == 0 && filterDates->Value() == 0)
		showAll->SetValue(1);
}

void SetupView::MessageReceived(BMessage* message)
{
	// clang-format off
	switch (message->what) {
		case kMsgSetupProxy: _ToggleChanged(); break;
		case kMsgSetupPollOnce: _ToggleChanged(); break;
		case kMsgSetupFilter: _ToggleChanged(); break;
		case kMsgSetupApply: _Apply(); break;
		case kMsgSetupCancel: _Cancel(); break;
		default: BView::MessageReceived(message); break;
	}
	// clang-format on
}

// By the time the message arrives the control already has its new value, so the states can be read
// straight from the controls.
void SetupView::_ToggleChanged()
{
	std::cout << "Update\n";
	UpdateEnables();
}

void SetupView::_Apply()
{
	// A refused value has already been reported by an alert; returning here keeps the window open
	// so that it can be corrected.
	if (!SyncSettings()) {
		std::cerr << "SetupView::MessageReceived(OK): could not sync settings\n";
		return;
	}
	// Posted only after the sync succeeded, so the application finds the new values in the
	// settings when it handles the message.
	if (be_app != nullptr)
		be_app->PostMessage(kMsgSetupQuit);
	Window()->PostMessage(B_QUIT_REQUESTED);
	std::cout << "exit\n";
}

void SetupView::_Cancel()
{
	Window()->PostMessage(B_QUIT_REQUESTED);
}

bool SetupView::SyncSettings()
{
	// The flags go first because _SyncNumbers looks at settings->PollOnce. The && stops at the
	// first refusal, so the user gets one alert per attempt.
	return _SyncFlags() && _SyncNumbers();
}

// Each value goes into the settings as soon as it is read and checked, so a
// refusal leaves the earlier ones written.
bool SetupView::_SyncFlags()
{
	settings->UseProxy = proxyCB->Value() == 1;
	std::cout << "SetupView::SyncSettings: use proxy " << (settings->UseProxy ? 1 : 0) << "\n";
	settings->PollOnce = pollCB->Value() == 1;
	settings->OnAllWS = onAllWS->Value() == 1;
	settings->FilterPast = filterDates->Value() == 1;
	settings->OnlyNew = onlyNew->Value() == 1;
	settings->ProxyServer = std::string(proxyServer->Text());

	// The port has to start with a nonzero number only when the proxy is in use; otherwise even an
	// empty text is stored.
	if (ReadNumber(proxyPort->Text()) == 0 && settings->UseProxy)
		return _Refuse(kPortAlert);
	// The port stays text, exactly as typed.
	settings->ProxyPort = std::string(proxyPort->Text());
	return true;
}

bool SetupView::_SyncNumbers()
{
	// 0 is accepted when polling once, where the interval field is disabled.
	int32 interval = ReadNumber(pollInterval->Text());
	if (interval == 0 && !settings->PollOnce)
		return _Refuse(kIntervalAlert);
	settings->PollInterval = interval;
	std::cout << "interval sync\n";

	int32 stdSize = ReadNumber(stdFontSize->Text());
	// Both limits are allowed: 8 and 30 pass, 7 and 31 do not. An empty field reads as 0 and is
	// refused by the same test.
	if (stdSize < 8 || stdSize > 30)
		return _Refuse(kFontSizeAlert);
	settings->StdFontSize = stdSize;
	std::cout << "stdfont sync\n";

	int32 bigSize = ReadNumber(bigFontSize->Text());
	if (bigSize < 8 || bigSize > 30)
		return _Refuse(kFontSizeAlert);
	settings->BigFontSize = bigSize;

	int32 lines = ReadNumber(numVisibleItems->Text());
	// Accepts 2 to 10 inclusive; as with the font sizes, text without a number falls below the
	// range.
	if (lines < 2 || lines > 10)
		return _Refuse(kVisibleItemsAlert);
	settings->NumItems = lines;

	int32 days = ReadNumber(filterDays->Text());
	// Checked whichever filter is chosen, so the number is kept ready for when filtering by age is
	// turned on.
	if (days == 0)
		return _Refuse(kDaysAlert);
	settings->PastDays = days;
	return true;
}

// The alert waits for "Ok"; the window stays open with the typed values.
bool SetupView::_Refuse(const char* text)
{
	// Go returns once the alert is dismissed, and the alert deletes itself, so it must not be
	// deleted or used afterwards. The constant false lets callers show the alert and leave in one
	// statement.
	BAlert* alert =
		new BAlert("Error", text, "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	alert->Go();
	return false;
}

#pragma once

#include "View.h"

class BButton;
class BCheckBox;
class BListView;
class BRadioButton;
class BScrollView;
class BTextControl;
class NewsvaneSettings;

// The Options window's own message codes; none carries fields.
enum : uint32 {
	kMsgSetupProxy = 'SWpr',       // "use proxy" toggled
	kMsgSetupPollOnce = 'SWcp',    // "Poll Once" toggled
	kMsgSetupFilter = 'SWfD',      // one of the age-filter radio buttons
	kMsgSetupWorkspaces = 'SWWS',  // "show on all workspaces" toggled
	kMsgSetupApply = 'SWok',       // "Apply"
	kMsgSetupCancel = 'SWca',      // "Cancel"
};

// The panel of the Options window: one control per editable setting, the
// list of news services and the "Apply" and "Cancel" buttons. Every control
// targets this view, so their messages arrive in MessageReceived on the
// window's thread. "Apply" validates the fields one after another and writes
// each into the shared settings as soon as it passes (SyncSettings); the
// first bad value stops it with an alert, leaving what was written before.
//
// The service rows are the settings' own NewsService items: the list shows
// them but never deletes them.
class SetupView : public BView {
public:
	// settings is the application's record; not owned.
	SetupView(BRect frame, NewsvaneSettings* settings);
	~SetupView() override;

	void MessageReceived(BMessage* message) override;
	void AttachedToWindow() override;

	// Fills the controls from the settings, then UpdateEnables.
	void Init();
	// Enables the fields that depend on a check box or a radio button, and
	// switches "show all" on when neither other filter is.
	void UpdateEnables();
	// Validates the fields and writes them into the settings; false (after
	// the alert has been answered) at the first refused value.
	bool SyncSettings();

	// The controls, owned through the view tree.
	BCheckBox* proxyCB;
	BTextControl* proxyServer;
	BTextControl* proxyPort;
	BCheckBox* pollCB;
	BTextControl* pollInterval;
	BTextControl* stdFontSize;
	BTextControl* bigFontSize;
	BTextControl* numVisibleItems;
	BRadioButton* filterDates;
	BRadioButton* onlyNew;
	BRadioButton* showAll;
	BTextControl* filterDays;
	BCheckBox* onAllWS;
	BListView* serviceList;
	BScrollView* scroll;
	BButton* okButton;
	BButton* cancelButton;
	// Not owned.
	NewsvaneSettings* settings;

private:
	void _CreateControls(BRect frame);
	void _AddChildren();
	void _ToggleChanged();
	void _Apply();
	void _Cancel();
	bool _SyncFlags();
	bool _SyncNumbers();
	bool _Refuse(const char* text);
};

// A number as strtol reads it in base 10 (leading white space and a sign,
// digits up to the first other character, 0 when there are none), kept
// within the range of int32 as a 32-bit long would be.
int32 ReadNumber(const char* text);

#pragma once

#include <memory>
#include <string>

#include "Application.h"
#include "Path.h"
#include "Rect.h"

class BMessage;
class HtmlFetcher;
class InstanceLock;
class NWindow;
class NewsvaneSettings;
class SetupWnd;
class TickerShare;

// The application object. The constructor does the whole start-up in the main
// thread: it finds the program's directory and the settings file, loads the
// settings (or makes first-start ones), creates the ticker window and the
// fetcher, loads the headlines once and shows the ticker. The running loop then
// times the fetches with a one-minute pulse, reloads the headlines on 'NVch',
// opens links on 'NVse' and Options windows on 'NVvo'. Quitting stores the
// ticker's last frame, saves the settings and stops the fetcher. One instance
// runs per services directory: a later start raises this one's ticker and
// ends (InstanceLock.h).
//
// Everything here runs on the application thread, apart from the constructor
// (main thread, before the loop).
class NewsvaneApp : public BApplication {
public:
	// The start-up with the program file's directory as the application
	// directory.
	NewsvaneApp();
	// For tests: the same start-up, but with appDir as the application
	// directory (the program file's when appDir is empty), and, unless
	// fetchRequests is nullptr, the fetch requests ('HFfp') posted there
	// instead of the fetcher, which then never fetches. The fetcher is still
	// created, run and stopped as usual.
	NewsvaneApp(const BPath& appDir, BLooper* fetchRequests);
	~NewsvaneApp() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
	void Pulse() override;
	void ReadyToRun() override;

	// Opens an http or https link in the desktop's preferred browser; false
	// when the link is refused or no browser is registered. Needs no
	// application state, so it can be called without one.
	static bool ExecLink(std::string link);
	bool LoadMessages();
	bool LoadSettings(BPath settingsFile, BPath appDir);
	bool SaveSettings(BPath settingsFile);

	// True once start-up completed; main runs the loop only then.
	bool isInit;
	// Another Newsvane runs on the same services directory: start-up said
	// so, asked it to raise its ticker and stopped (isInit stays false), and
	// the program ends with 0.
	bool alreadyRunning;

private:
	// The parent directory of the program file; false, said why, when the
	// platform does not tell where that is.
	bool _FindAppDirectory(BPath* appDir);
	// The rest of the start-up, once the application directory is known.
	void _Start(const BPath& appDir);
	// Takes the services directory's lock; false when another instance holds
	// it (which is then asked to raise its ticker).
	bool _LockServices(const BPath& appDir);
	void _RaiseTicker();
	void _HeadlinesChanged();
	void _Select(BMessage* message);
	void _OpenOptions();
	void _SetupQuit();
	void _RequestFetch();
	// The frame the ticker opens at, from the stored one.
	BRect _OpeningFrame(BRect stored);
	BRect _TickerFrame();
	void _StopFetcher();
	// The last fetch cycle's end: what its status says (once the fetcher has
	// written it), and what the ticker then says.
	void _CycleEnded();
	bool _ReadFetchStatus();
	void _UpdateNotice();

	// After Show the window's machinery owns it; it deletes itself on quit.
	NWindow* fTicker;
	BPath fSettingsFile;
	// Owned; deleted last.
	NewsvaneSettings* fSettings;
	// The Options window opened last; not owned.
	SetupWnd* fSetupWnd;
	BRect fSetupFrame;
	std::string fStartDate;
	// Owned until it is told to quit; nullptr afterwards.
	HtmlFetcher* fFetcher;
	// Where 'HFfp' goes; the fetcher unless a test asked otherwise.
	BLooper* fFetchRequests;
	bool fFirstStart;
	// The ticker's headline list and last frame, held apart from the window so
	// that both stay usable after the window has gone.
	std::shared_ptr<TickerShare> fTickerShare;
	// Held for the whole run; its listener posts raise requests here.
	std::unique_ptr<InstanceLock> fInstanceLock;

	// What the ticker is told when it has no headlines: whether a cycle of
	// this run has ended, what the last one's status said, and how many
	// lines of the headline file the age filter dropped in the last load.
	bool fCycleEnded;
	int32 fFetched;
	int32 fFailed;
	std::string fFailureReason;
	int32 fOlderHeadlines;
	// The status file as last read or found at start-up, so that one a cycle
	// wrote is told from the one before it (a cycle that posts no 'NVch'
	// still writes one).
	std::string fStatusStamp;
};

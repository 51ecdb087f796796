#pragma once

#include <memory>
#include <string>

#include "Window.h"

class BButton;

// A small window with a symbol, a text and up to three buttons in a row; the
// last button is the default and answers Enter.
//
// Go shows the alert and blocks the calling thread until a button is pressed,
// then returns that button's index (-1 when the alert went without one). The
// alert runs on its own thread, so it stays responsive while the caller
// waits; a window thread that calls Go keeps drawing its own views meanwhile.
// The alert deletes itself when it closes; when Go returns the alert and its
// thread are gone.
//
// Closed otherwise than by a button (the application's quit, a quit request
// to the alert), an alert with one button answers as that button would, one
// with a choice -1. Once the application begins to close its windows, an
// open alert closes so by itself: the window waiting in Go could not be asked
// to quit before.
class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button0Label,
		const char* button1Label = nullptr, const char* button2Label = nullptr,
		button_width width = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
	~BAlert() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
	thread_id Run() override;

	int32 Go();

	const char* Text() const;
	alert_type Type() const;
	int32 CountButtons() const;
	BButton* ButtonAt(int32 index) const;

protected:
	bigtime_t IdleDeadline() override;
	void IdleTimeout() override;

private:
	struct Result;

	void _Layout(button_width width);
	void _Finish(int32 which);

	std::string fText;
	alert_type fType;
	BButton* fButtons[3];
	int32 fButtonCount;
	std::shared_ptr<Result> fResult;
	// When the alert's thread next looks whether the application is closing
	// its windows; the alert's thread only.
	bigtime_t fNextQuitCheck;
};

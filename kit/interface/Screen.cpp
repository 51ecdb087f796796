/*
 * Answers questions about the screen from the display backend, scaling device pixels to logical
 * units. Nothing is cached: each query fetches the backend anew.
 */
#include "Screen.h"

#include "DeviceGeometry.h"
#include "DisplayBackend.h"

BScreen::BScreen(BWindow* /*window*/) {}

BScreen::~BScreen() {}

bool BScreen::IsValid() const
{
	return BPrivate::display_backend() != nullptr;
}

BRect BScreen::Frame() const
{
	BPrivate::DisplayBackend* backend = BPrivate::display_backend();
	// Without a backend the default rectangle is invalid, which BPopUpMenu::Go tests before
	// fitting a menu to the screen.
	return backend != nullptr ? BPrivate::logical_rect(backend->ScreenFrame(), backend->Scale())
							  : BRect();
}

std::vector<BRect> BScreen::MonitorFrames() const
{
	BPrivate::DisplayBackend* backend = BPrivate::display_backend();
	std::vector<BRect> frames;
	if (backend == nullptr)
		return frames;
	// The display counts device pixels; the program places windows in logical ones.
	for (const BRect& frame : backend->MonitorFrames())
		frames.push_back(BPrivate::logical_rect(frame, backend->Scale()));
	return frames;
}

color_space BScreen::ColorSpace() const
{
	return B_RGB32;
}

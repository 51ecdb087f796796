#include "Screen.h"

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
	return backend != nullptr ? backend->ScreenFrame() : BRect();
}

std::vector<BRect> BScreen::MonitorFrames() const
{
	BPrivate::DisplayBackend* backend = BPrivate::display_backend();
	return backend != nullptr ? backend->MonitorFrames() : std::vector<BRect>();
}

color_space BScreen::ColorSpace() const
{
	return B_RGB32;
}

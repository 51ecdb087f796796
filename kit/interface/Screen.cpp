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
	return backend != nullptr ? BPrivate::logical_rect(backend->ScreenFrame(), backend->Scale())
							  : BRect();
}

color_space BScreen::ColorSpace() const
{
	return B_RGB32;
}

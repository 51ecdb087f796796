#include "DisplayBackend.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "DisplayScale.h"

namespace BPrivate {

namespace {

std::mutex sBackendLock;
DisplayBackend* sBackend = nullptr;
bool sHeadlessChosen = false;
bool sTried = false;
std::string sError;

bool headless_from_environment()
{
	const char* value = getenv("NEWSVANE_BACKEND");
	return value != nullptr && strcmp(value, "headless") == 0;
}

// The display a user's NEWSVANE_DISPLAY forces, "wayland" or "x11", with no
// falling back to the other when it cannot be opened. The Wayland display is
// used only when forced, until it does all the X11 one does (under
// XWayland the ticker keeps its place on every desktop).
DisplayBackend* open_real_display(std::string* error)
{
	const char* forced = getenv("NEWSVANE_DISPLAY");
	if (forced == nullptr || forced[0] == '\0' || strcmp(forced, "x11") == 0)
		return create_x11_backend(error);
	if (strcmp(forced, "wayland") == 0)
		return create_wayland_backend(error);
	*error = std::string("newsvane: NEWSVANE_DISPLAY is \"") + forced
			 + "\"; it may be \"wayland\" or \"x11\"";
	return nullptr;
}

}  // namespace

DisplayBackend* display_backend(std::string* error)
{
	std::lock_guard<std::mutex> guard(sBackendLock);
	if (sBackend == nullptr && !sTried) {
		sTried = true;
		if (sHeadlessChosen || headless_from_environment()) {
			sHeadlessChosen = true;
			sBackend = create_headless_backend();
		} else
			sBackend = open_real_display(&sError);
		if (sBackend != nullptr)
			set_display_scale(sBackend->Scale());
	}
	if (sBackend == nullptr && error != nullptr)
		*error = sError;
	// Kept for the whole run: windows may be torn down while the process exits.
	return sBackend;
}

bool select_headless_display()
{
	std::lock_guard<std::mutex> guard(sBackendLock);
	if (sBackend != nullptr)
		return sHeadlessChosen;
	sHeadlessChosen = true;
	sTried = false;
	return true;
}

bool headless_display_selected()
{
	std::lock_guard<std::mutex> guard(sBackendLock);
	return sHeadlessChosen || (sBackend == nullptr && headless_from_environment());
}

}  // namespace BPrivate

#include "DisplayBackend.h"

#include <sys/stat.h>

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

bool set(const char* value)
{
	return value != nullptr && value[0] != '\0';
}

// A Wayland session: the compositor's socket is named, or sits where
// libwayland looks for it unnamed.
bool wayland_session()
{
	if (set(getenv("WAYLAND_DISPLAY")) || set(getenv("WAYLAND_SOCKET")))
		return true;
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	struct stat socket;
	return set(runtime) && stat((std::string(runtime) + "/wayland-0").c_str(), &socket) == 0
		   && S_ISSOCK(socket.st_mode);
}

// Wayland in a Wayland session, else X11, unless NEWSVANE_DISPLAY forces
// one; a forced display that cannot be opened is reported, never traded
// for the other, since the user asked for it by name. Without either the
// X11 backend says that DISPLAY is not set, the line a user without a
// desktop expects.
DisplayBackend* open_real_display(std::string* error)
{
	const char* forced = getenv("NEWSVANE_DISPLAY");
	if (!set(forced))
		return wayland_session() ? create_wayland_backend(error) : create_x11_backend(error);
	if (strcmp(forced, "x11") == 0)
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
	// Too late to switch: true only if the open backend is already the headless one.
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

#include "Roster.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace {

void RememberFirstPid(GDesktopAppInfo*, GPid pid, gpointer data)
{
	pid_t* first = static_cast<pid_t*>(data);
	if (*first < 0)
		*first = pid;
}

const BRoster sRoster;

}  // namespace

const BRoster* be_roster = &sRoster;

app_info::app_info() : thread(-1), team(-1), flags(0), signature() {}

BRoster::BRoster() = default;

BRoster::~BRoster() = default;

// The arguments go to the desktop file's Exec line as its URI list: the
// desktop's launcher puts each one into the argument vector as it stands and
// never runs a shell. An Exec line that takes one URI (%u) starts one process
// per argument; team receives the first one's id.
status_t BRoster::Launch(const char* signature, int argc, const char* const* args,
	team_id* team) const
{
	if (signature == nullptr || signature[0] == '\0' || argc < 0 || (argc > 0 && args == nullptr))
		return B_BAD_VALUE;
	for (int i = 0; i < argc; i++) {
		if (args[i] == nullptr)
			return B_BAD_VALUE;
	}
	GDesktopAppInfo* app = g_desktop_app_info_new(signature);
	if (app == nullptr)
		return B_LAUNCH_FAILED_APP_NOT_FOUND;

	GList* uris = nullptr;
	for (int i = argc - 1; i >= 0; i--)
		uris = g_list_prepend(uris, const_cast<char*>(args[i]));

	pid_t pid = -1;
	GError* error = nullptr;
	gboolean launched = g_desktop_app_info_launch_uris_as_manager(app, uris, nullptr,
		G_SPAWN_SEARCH_PATH, nullptr, nullptr, RememberFirstPid, &pid, &error);
	g_list_free(uris);
	g_object_unref(app);
	if (!launched) {
		if (error != nullptr)
			g_error_free(error);
		return B_LAUNCH_FAILED;
	}
	if (team != nullptr)
		*team = pid;
	return B_OK;
}

#pragma once

#include "StorageDefs.h"
#include "SupportDefs.h"

struct app_info {
	app_info();

	thread_id thread;
	team_id team;
	uint32 flags;
	// The running program file (from /proc/self/exe).
	entry_ref ref;
	char signature[B_MIME_TYPE_LENGTH];
};

// Launches applications. A signature is a desktop file id ("firefox.desktop"),
// as BMimeType::GetPreferredApp gives it; the arguments are handed to the
// application as its argument vector, never through a shell. Launch returns
// once the process is started, without waiting for it: B_OK (team, when given,
// receives its process id), B_BAD_VALUE for a nullptr signature or argument,
// B_LAUNCH_FAILED_APP_NOT_FOUND for an unknown signature, B_LAUNCH_FAILED when
// the program could not be started.
class BRoster {
public:
	BRoster();
	~BRoster();

	status_t Launch(const char* signature, int argc, const char* const* args,
		team_id* team = nullptr) const;
};

extern const BRoster* be_roster;

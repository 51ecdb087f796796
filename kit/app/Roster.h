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
// application as its argument vector, never through a shell.
class BRoster {
public:
	BRoster();
	~BRoster();

	status_t Launch(const char* signature, int argc, const char* const* args,
		team_id* team = NULL) const;
};

extern const BRoster* be_roster;

#pragma once

#include "SupportDefs.h"

class BPath;

enum directory_which : int32 {
	B_USER_DIRECTORY,           // $HOME
	B_USER_SETTINGS_DIRECTORY,  // $XDG_CONFIG_HOME, else ~/.config
	B_USER_DATA_DIRECTORY,      // $XDG_DATA_HOME, else ~/.local/share
	B_USER_CACHE_DIRECTORY,     // $XDG_CACHE_HOME, else ~/.cache
	B_SYSTEM_TEMP_DIRECTORY,    // $TMPDIR, else /tmp
};

status_t find_directory(directory_which which, BPath* path, bool createIt = false);

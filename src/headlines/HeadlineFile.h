#pragma once

#include "SupportDefs.h"

#include "headlines/HeadlineList.h"

class NewsvaneSettings;

// Reads "headlines.txt" from the services directory (settings->ServicesDirectory())
// while holding "HeadlineLock", and turns each CR LF line, up to the first
// empty one, into a TickerItem filtered as the settings ask. The lines are
// taken in one pass, so a large file costs time linear in its size.
//
// True with the accepted items in *items (possibly none), and in *older, when
// given, how many lines the age filter dropped; false when the file could not
// be used, or is larger than 64 MiB, or holds a line longer than 16 KiB before
// its end, in which case *items and *older are untouched. Runs on the
// application thread; the messages name the application's LoadMessages, whose
// work this is.
bool ReadHeadlineFile(NewsvaneSettings* settings, HeadlineList* items, int32* older = nullptr);

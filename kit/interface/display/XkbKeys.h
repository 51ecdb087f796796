#pragma once

#include <xkbcommon/xkbcommon.h>

#include "DisplayBackend.h"

namespace BPrivate {

// The bytes KeyDown gets for the key of keysym sym (a special key's code,
// such as B_ENTER, or its character's UTF-8) and its character without
// modifiers, into event's bytes and rawChar; the character is taken without
// the control transformation, so that Ctrl+Q arrives as "q".
void describe_key(xkb_keysym_t sym, DisplayEvent* event);

}  // namespace BPrivate

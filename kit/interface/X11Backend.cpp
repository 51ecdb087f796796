/*
 * Opens no display: fills error, which must not be null.
 */
#include "DisplayBackend.h"

namespace BPrivate {

DisplayBackend* create_x11_backend(std::string* error)
{
	*error = "newsvane: cannot open the display";
	return nullptr;
}

}  // namespace BPrivate

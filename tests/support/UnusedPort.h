#pragma once

#include <cstdint>

// A port on 127.0.0.1 where nothing listens: bound once by the system's
// choice, then released, so a connect to it is refused.
uint16_t UnusedPort();

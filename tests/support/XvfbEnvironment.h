#pragma once

// One X server for a whole test program, for the tests that drive the kit on
// a real display: the kit opens the display once per process, so every test
// of the program shares the server this starts before the first of them.
//
//     XvfbServer* sServer = nullptr;
//     const auto* sEnvironment =
//         add_xvfb_environment(&sServer, XvfbServer::kWithWindowManager);

#include <gtest/gtest.h>

#include <functional>

#include "Xvfb.h"

// Runs on the started server before DISPLAY is exported, to set up what the
// kit must find when it opens the display; a fatal failure in it stops the
// start.
using XvfbPrepare = std::function<void(XvfbServer& server)>;

// Registers a global test environment that starts the server with these
// options, sets *server to it for the tests' run and ends it after them.
::testing::Environment* add_xvfb_environment(XvfbServer** server, int options,
	XvfbPrepare prepare = nullptr);

// Newsvane: a news ticker. With an option the program runs one command on its
// services (CommandLine: --add, --list, --autostart, --help ...) and ends without a
// display. Without one the application object does the start-up in its
// constructor (settings, ticker window, fetcher, first headlines) and runs the
// message loop only when that succeeded.

#include <iostream>

#include "InterfaceDefs.h"

#include "app/NewsvaneApp.h"
#include "commands/CommandLine.h"

int main(int argc, char** argv)
{
	if (CommandLine::Wanted(argc, argv))
		return CommandLine(argc, argv).Run();

	// Without a display there is nothing to show: say so (one line on the
	// error stream) before the settings or the services directory are
	// touched.
	if (open_display() != B_OK)
		return 1;

	NewsvaneApp* app = new NewsvaneApp();
	if (app->isInit)
		app->Run();
	// A second start that raised the running ticker has done its job.
	bool alreadyRunning = app->alreadyRunning;
	delete app;
	std::cout << "app deleted\n";
	return alreadyRunning ? 0 : 1;
}

// Newsvane: a news ticker. The application object does the start-up in its
// constructor (settings, ticker window, fetcher, first headlines) and runs the
// message loop only when that succeeded.

#include <iostream>

#include "NewsvaneApp.h"

int
main()
{
	NewsvaneApp* app = new NewsvaneApp();
	if (app->isInit)
		app->Run();
	delete app;
	std::cout << "app deleted\n";
	return 1;
}

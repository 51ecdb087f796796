#include "HtmlFetcher.h"

#include "AppMessages.h"
#include "Message.h"

HtmlFetcher::HtmlFetcher(NewsvaneSettings* settings, BLooper* target)
	:
	BLooper("HtmlFetcher", B_NORMAL_PRIORITY, 100),
	settings(settings),
	mustQuit(false),
	fTarget(target),
	fReceiveTimeout(20),
	fConverterTimeout(120000000)
{
}

HtmlFetcher::~HtmlFetcher()
{
}

void
HtmlFetcher::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

bool
HtmlFetcher::QuitRequested()
{
	mustQuit = true;
	return BLooper::QuitRequested();
}

bool
HtmlFetcher::FetchPages()
{
	return false;
}

bool
HtmlFetcher::ExecScripts()
{
	return false;
}

std::string
HtmlFetcher::GetHtmlPage(std::string)
{
	return "";
}

bool
HtmlFetcher::SaveURL(std::string, BPath)
{
	return false;
}

void
HtmlFetcher::SetReceiveTimeout(int seconds)
{
	fReceiveTimeout = seconds;
}

void
HtmlFetcher::SetConverterTimeout(bigtime_t microseconds)
{
	fConverterTimeout = microseconds;
}

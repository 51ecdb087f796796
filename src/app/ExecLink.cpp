#include "app/NewsvaneApp.h"

#include <cstring>
#include <iostream>
#include <strings.h>
#include <vector>

#include "MimeType.h"
#include "Roster.h"

namespace {

// The lower-case scheme of an http or https link, or empty for any other
// link. A browser takes an argument such as "-new-window" or "--version" as an
// option, and "file:" or "javascript:" links do what a headline never should,
// so nothing else is handed on.
std::string WebScheme(const std::string& link)
{
	static const char* const kSchemes[] = {"http", "https"};
	for (const char* scheme : kSchemes) {
		size_t length = strlen(scheme);
		if (link.size() > length + 3 && strncasecmp(link.c_str(), scheme, length) == 0
			&& link.compare(length, 3, "://") == 0)
			return scheme;
	}
	return "";
}

}  // namespace

bool NewsvaneApp::ExecLink(std::string link)
{
	std::string scheme = WebScheme(link);
	if (scheme.empty()) {
		std::cerr << "NewsvaneApp::ExecLink: refusing a link that is not http or https: " << link
				  << "\n";
		return false;
	}

	// The handler of the link's own scheme first, as the desktop's "open"
	// does: "text/html" with no default of its own falls back to its parent
	// type "text/plain", whose default is often an editor, which a click on a
	// headline would start (without a terminal) instead of the browser.
	char signature[1000];
	BMimeType schemeType(("x-scheme-handler/" + scheme).c_str());
	if (schemeType.InitCheck() != B_OK || schemeType.GetPreferredApp(signature, B_OPEN) != B_OK) {
		BMimeType mimeType("text/html");
		if (mimeType.InitCheck() != B_OK) {
			std::cerr << "NewsvaneApp::ExecLink: could not setup mime type\n";
			return false;
		}
		if (mimeType.GetPreferredApp(signature, B_OPEN) != B_OK) {
			std::cerr << "NewsvaneApp::ExecLink: could not get preferred app\n";
			return false;
		}
	}
	std::cout << "app " << signature << "\n";

	std::vector<char> copy(link.size() + 2, '\0');
	memcpy(copy.data(), link.data(), link.size());
	std::cout << "copied link " << copy.data() << "\n";

	const char* arguments[] = {copy.data()};
	if (be_roster->Launch(signature, 1, arguments, nullptr) != B_OK) {
		std::cerr << "NewsvaneApp::ExecLink: could not launch " << signature << "\n";
		return false;
	}
	std::cout << "lauched\n";
	return true;
}

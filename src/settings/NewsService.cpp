#include "settings/NewsService.h"

#include <iostream>

#include "File.h"
#include "Message.h"
#include "text/TerminalText.h"
#include "text/TextTools.h"

namespace {

const bool sRegistered = register_instantiation_func("NewsService", &NewsService::Instantiate);

const char* PathText(const BPath& path)
{
	return path.Path() != nullptr ? path.Path() : "";
}

// Info files are written by hand and in other editors: a line saved with CR LF
// ends in a CR, and blanks around a value are easily typed. None of them can
// belong to a name, an address or a file name worth keeping, and left in they
// make the converter's name unfindable or end up in the request line.
const char* const kInfoBlanks = " \t\r\v\f";

}  // namespace

NewsService::NewsService(BPath infoFile, bool active)
	: BStringItem("", 0, true), isInit(false), IsActive(false)
{
	if (Parse(infoFile))
		IsActive = active;
	else
		std::cerr << "NewsService::NewsServer:: unable to parse file "
				  << Printable(PathText(infoFile)) << "\n";
}

NewsService::NewsService(BMessage* archive)
	: BStringItem("", 0, true), isInit(false), IsActive(false)
{
	(void)sRegistered;
	std::cout << "reading news service\n";

	std::string infoFile;
	if (archive == nullptr || archive->FindString("InfoFile", &infoFile) != B_OK) {
		std::cerr << "NewsService::NewsService(BMessage): could not find InfoFile\n";
		return;
	}
	InfoFile = infoFile.c_str();
	IsActive = archive->FindBool("IsActive");

	if (Parse(BPath(infoFile.c_str()))) {
		std::cout << "NewsService::NewsService: infoFile " << Printable(infoFile) << " active "
				  << IsActive << "\n";
		isInit = true;
	} else {
		std::cerr << "NewsService::NewsService(BMessage): could not parse info file "
				  << Printable(infoFile) << "\n";
	}
}

NewsService::~NewsService() {}

void NewsService::Update(BView* owner, const BFont* font)
{
	_SetLabel();
	BStringItem::Update(owner, font);
}

BArchivable* NewsService::Instantiate(BMessage* archive)
{
	if (archive == nullptr || !validate_instantiation(archive, "NewsService"))
		return nullptr;
	return new NewsService(archive);
}

bool NewsService::Parse(BPath infoFile)
{
	const char* path = PathText(infoFile);
	BFile file(path, B_READ_ONLY);
	if (file.InitCheck() != B_OK) {
		std::cerr << "NewsService::Parse: unable to open info file " << Printable(path) << "\n";
		return false;
	}

	off_t size = 0;
	if (file.GetSize(&size) != B_OK || size < 0) {
		std::cerr << "NewsService::Parse: unable to read file " << Printable(path) << "\n";
		return false;
	}
	std::string text(static_cast<size_t>(size), '\0');
	ssize_t bytesRead = size > 0 ? file.Read(text.data(), text.size()) : 0;
	if (bytesRead < size) {
		std::cerr << "NewsService::Parse: unable to read file " << Printable(path) << "\n";
		return false;
	}

	InfoFile = infoFile;

	std::string line;
	GetLine(text, 0, line, "\n");
	line = Trimmed(line, kInfoBlanks);
	ServiceName = line;
	std::cout << "  Service name " << Printable(line) << "\n";

	if (!GetLine(text, 1, line, "\n")) {
		std::cerr << "NewsService::Parse: unable to read line http address\n";
		return false;
	}
	line = Trimmed(line, kInfoBlanks);
	HttpAddress = line;
	std::cout << "  http adr " << Printable(line) << "\n";

	if (!GetLine(text, 2, line, "\n")) {
		std::cerr << "NewsService::Parse: unable to read line script file\n";
		return false;
	}
	line = Trimmed(line, kInfoBlanks);
	ScriptFile = line;
	std::cout << "  script file " << Printable(line) << "\n";

	_SetLabel();
	isInit = true;
	return true;
}

status_t NewsService::Archive(BMessage* into, bool deep)
{
	if (!isInit) {
		std::cerr << "NewsService::Archive: not initialized\n";
		return B_ERROR;
	}
	std::cout << "archiving newsservice\n";
	into->AddString("class", "NewsService");
	into->AddString("InfoFile", PathText(InfoFile));
	into->AddBool("IsActive", IsActive);
	// The list item's own fields only matter for display; a failure there
	// does not make the service archive unusable.
	BStringItem::Archive(into, deep);
	return B_OK;
}

void NewsService::_SetLabel()
{
	std::string label = IsActive ? "* " : "  ";
	label += ServiceName;
	SetText(label.c_str());
}

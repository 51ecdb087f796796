#include "headlines/HeadlineFile.h"

#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "File.h"
#include "OS.h"

#include "headlines/TickerItem.h"
#include "settings/NewsvaneSettings.h"

namespace {

const char* const kLineEnd = "\r\n";

// The converters write a few kilobytes per headline at the most; a file or a
// line far beyond that is not one of theirs, and reading it would cost memory
// and time without end. Such a file is refused as a whole, and the ticker
// keeps what it shows.
const off_t kMaxFileSize = 64 * 1024 * 1024;
const size_t kMaxLineLength = 16 * 1024;

void ReleaseHeadlineLock(sem_id sem)
{
	std::cout << "releasing sem .. ";
	if (release_sem(sem) != B_OK)
		std::cerr << "NewsvaneApp::LoadMessages: unable to release sem\n";
	else
		std::cout << "ok\n";
}

// The file's bytes up to the first NUL; false on a failure already reported.
bool ReadText(BFile& file, std::string* text)
{
	off_t size = 0;
	if (file.GetSize(&size) != B_OK || size < 0) {
		std::cerr << "NewsvaneApp::LoadMessages: coult not get filesize\n";
		return false;
	}
	if (size > kMaxFileSize) {
		std::cerr << "NewsvaneApp::LoadMessages: message file too large: " << size
				  << " bytes, at most " << kMaxFileSize << "\n";
		return false;
	}
	std::vector<char> buffer((size_t)size + 2, '\0');
	off_t done = 0;
	while (done < size) {
		ssize_t got = file.ReadAt(done, buffer.data() + done, (size_t)(size - done));
		if (got <= 0)
			break;
		done += got;
	}
	if (done < size) {
		std::cerr << "NewsvaneApp::LoadMessages: unable to read whole file\n";
		return false;
	}
	buffer[(size_t)size] = '\0';
	text->assign(buffer.data(), strnlen(buffer.data(), (size_t)size));
	return true;
}

// Cuts text at CR LF and makes an item of each line up to the first empty one;
// the same lines, in the same order, as asking GetLine for line 0, 1, 2 ...
// but in one pass over the text. False, said why, at a line too long to be a
// headline.
bool ParseLines(const std::string& text, bool filter, const std::string& filterDate,
	HeadlineList* items, int32* older)
{
	size_t position = 0;
	for (size_t line = 1;; line++) {
		size_t end = text.find(kLineEnd, position);
		size_t length = (end == std::string::npos ? text.size() : end) - position;
		if (length == 0)
			break;
		if (length > kMaxLineLength) {
			std::cerr << "NewsvaneApp::LoadMessages: line " << line << " too long: " << length
					  << " bytes, at most " << kMaxLineLength << "\n";
			return false;
		}

		TickerItem* item =
			new (std::nothrow) TickerItem(text.substr(position, length), filter, filterDate);
		if (item == nullptr)
			std::cerr << "NewsvaneApp::LoadMessages: coult not read item\n";
		else if (item->valid)
			items->emplace_back(item);
		else {
			// Its date was read, and found too old (or a later field is
			// missing from a line that old: it would not be shown either).
			if (filter && !item->Date.empty() && !(item->Date > filterDate))
				(*older)++;
			delete item;
		}

		if (end == std::string::npos)
			break;
		position = end + strlen(kLineEnd);
	}
	return true;
}

}  // namespace

bool ReadHeadlineFile(NewsvaneSettings* settings, HeadlineList* items, int32* older)
{
	std::string directory = settings->ServicesDirectory();
	std::string filterDate = settings->GetFilterDate();
	bool filter = settings->FilterPast || settings->OnlyNew;

	// The lock comes first: a converter run that holds it ends by renaming a
	// new file over the headline file, and a file opened before would be
	// the one from before the run.
	std::cout << "trying to acquire sem .. ";
	if (acquire_sem(settings->headlineSem) != B_OK) {
		std::cerr << "NewsvaneApp::LoadMessages: could not acquire semaphore\n";
		return false;
	}
	std::cout << "ok\n";

	BFile file;
	if (directory.empty()
		|| file.SetTo((directory + "/headlines.txt").c_str(), B_READ_ONLY) != B_OK) {
		std::cerr << "NewsvaneApp::LoadMessages: could not read message file\n";
		ReleaseHeadlineLock(settings->headlineSem);
		return false;
	}

	std::string text;
	if (!ReadText(file, &text)) {
		ReleaseHeadlineLock(settings->headlineSem);
		return false;
	}

	// The lock stays held while the items are built, as the converter run
	// expects of every reader.
	HeadlineList accepted;
	int32 dropped = 0;
	bool parsed = ParseLines(text, filter, filterDate, &accepted, &dropped);
	ReleaseHeadlineLock(settings->headlineSem);
	if (!parsed)
		return false;

	items->swap(accepted);
	if (older != nullptr)
		*older = dropped;
	return true;
}

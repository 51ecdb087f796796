#include "headlines/TickerShare.h"

#include "headlines/TickerItem.h"

TickerShare::TickerShare() : fNextIndex(0), fClosed(false), fNoticeVersion(0) {}

void TickerShare::SetHeadlines(HeadlineList headlines)
{
	HeadlineList old;
	{
		std::lock_guard<std::mutex> lock(fLock);
		old.swap(fHeadlines);
		fHeadlines.swap(headlines);
	}
	// The replaced items that no entry shows any more are freed here, outside
	// the lock.
}

int32 TickerShare::CountHeadlines() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return (int32)fHeadlines.size();
}

std::shared_ptr<TickerItem> TickerShare::NextItem(int32* index)
{
	std::lock_guard<std::mutex> lock(fLock);
	int32 count = (int32)fHeadlines.size();
	if (fNextIndex >= count)
		fNextIndex = 0;
	if (fNextIndex >= count)
		return nullptr;
	std::shared_ptr<TickerItem> item = fHeadlines[fNextIndex];
	fNextIndex++;
	if (index != nullptr)
		*index = fNextIndex;
	return item;
}

void TickerShare::SetFrame(BRect frame)
{
	std::lock_guard<std::mutex> lock(fLock);
	fFrame = frame;
}

BRect TickerShare::Frame() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fFrame;
}

void TickerShare::SetClosed()
{
	std::lock_guard<std::mutex> lock(fLock);
	fClosed = true;
}

bool TickerShare::IsClosed() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fClosed;
}

void TickerShare::SetNotice(std::vector<std::string> lines, std::string note)
{
	// A new version also when nothing changed: the window hides the note
	// from a cycle's start until the application has told what it found.
	std::lock_guard<std::mutex> lock(fLock);
	fNoticeLines = std::move(lines);
	fNote = std::move(note);
	fNoticeVersion++;
}

uint64 TickerShare::NoticeVersion() const
{
	return fNoticeVersion.load();
}

uint64 TickerShare::GetNotice(std::vector<std::string>* lines, std::string* note) const
{
	std::lock_guard<std::mutex> lock(fLock);
	*lines = fNoticeLines;
	*note = fNote;
	return fNoticeVersion.load();
}

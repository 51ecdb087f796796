#pragma once

// Frames that change parts of a 16-bit bitmap, as the ticker's do, shown in a
// window: for the tests that check the window shows exactly the bitmap's
// pixels however little each frame sends. Every change is also made in a
// second bitmap that is never shown, whose Bits() (which counts as changing
// the whole bitmap) give the pixels the window must show without spoiling
// the partial copies of the first.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "View.h"
#include "Window.h"

struct FramesWindow {
	BWindow* window;
	BView* view;
};

// A window at frame whose one view, "shown", black, fills it: where the
// frames are shown. Shown, not yet waited for.
inline FramesWindow show_frames_window(BRect frame)
{
	BWindow* window = new BWindow(frame, "Frames", B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	BView* view = new BView(window->Bounds(), "shown", 0, B_WILL_DRAW);
	view->SetViewColor(0, 0, 0);
	window->Lock();
	window->AddChild(view);
	window->Unlock();
	window->Show();
	return FramesWindow{window, view};
}

class PartialFrames {
public:
	PartialFrames(BWindow* window, BView* shown, uint32_t seed)
		: fWindow(window), fShown(shown), fRandom(seed)
	{
		BRect bounds = shown->Bounds();
		fWidth = int32(bounds.Width()) + 1;
		fHeight = int32(bounds.Height()) + 1;
		for (int i = 0; i < 2; i++) {
			fBitmaps[i] = std::make_unique<BBitmap>(bounds, B_RGB16, true);
			fViews[i] = new BView(bounds, "frames", 0, B_WILL_DRAW);
			fBitmaps[i]->AddChild(fViews[i]);
		}
		for (int line = 0; line < 5; line++)
			fLines.push_back(Line{float(fHeight * (line + 1) / 6), 11.0f + line * 3, ""});
	}

	~PartialFrames()
	{
		for (int i = 0; i < 2; i++) {
			fBitmaps[i]->RemoveChild(fViews[i]);
			delete fViews[i];
		}
	}

	// One frame: texts erased and drawn a pixel higher (their words change
	// now and then, as the ticker's counter does), sometimes a box filled or
	// the whole bitmap,
	// then the bitmap drawn into the window under its lock (the unlock
	// presents it).
	void Step()
	{
		std::vector<Line> next = fLines;
		for (Line& line : next) {
			line.y = line.y < 4 ? float(fHeight + 8) : line.y - 1;
			line.text = "Headline " + std::to_string(fFrame / 7) + " at size "
						+ std::to_string(int(line.size)) + ": the news of the day";
		}
		bool box = fRandom() % 5 == 0;
		// Now and then the whole bitmap anew, as a window drawn again: a
		// present too large to copy into the other buffer.
		bool whole = fFrame % 50 == 25;
		rgb_color wholeColor = {uint8(fRandom() % 64), uint8(fRandom() % 64), 0, 255};
		rgb_color boxColor = {uint8(fRandom()), uint8(fRandom()), uint8(fRandom()), 255};
		float x = float(fRandom() % uint32_t(fWidth)), y = float(fRandom() % uint32_t(fHeight));
		BRect boxRect(x, y, x + float(fRandom() % 40), y + float(fRandom() % 12));
		for (int i = 0; i < 2; i++) {
			fBitmaps[i]->Lock();
			BView* view = fViews[i];
			view->SetLowColor(0, 0, 0);
			if (whole) {
				view->SetHighColor(wholeColor);
				view->FillRect(view->Bounds());
			}
			for (size_t n = 0; n < next.size(); n++) {
				view->SetFontSize(next[n].size);
				view->SetHighColor(0, 0, 0);
				view->DrawString(fLines[n].text.c_str(), BPoint(20, fLines[n].y));
				view->SetHighColor(200, 210, 220);
				view->DrawString(next[n].text.c_str(), BPoint(20, next[n].y));
			}
			if (box) {
				view->SetHighColor(boxColor);
				view->FillRect(boxRect);
			}
			view->Sync();
			fBitmaps[i]->Unlock();
		}
		fLines = next;
		fFrame++;
		fWindow->Lock();
		fShown->DrawBitmap(fBitmaps[0].get(), fShown->PenLocation());
		fWindow->Unlock();
	}

	// The bitmap drawn into the window again, unchanged.
	void ShowAgain()
	{
		fWindow->Lock();
		fShown->DrawBitmap(fBitmaps[0].get(), fShown->PenLocation());
		fWindow->Unlock();
	}

	// What the window must show, as 0x00RRGGBB words, row after row.
	std::vector<uint32_t> Expected() const
	{
		std::vector<uint32_t> pixels(size_t(fWidth) * fHeight);
		const uint8_t* bits = static_cast<const uint8_t*>(fBitmaps[1]->Bits());
		for (int32 y = 0; y < fHeight; y++) {
			const uint16_t* row =
				reinterpret_cast<const uint16_t*>(bits + size_t(y) * fBitmaps[1]->BytesPerRow());
			for (int32 x = 0; x < fWidth; x++) {
				uint32_t p = row[x];
				uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
				pixels[size_t(y) * fWidth + x] =
					((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
			}
		}
		return pixels;
	}

	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }

private:
	// A text as it was last drawn.
	struct Line {
		float y;
		float size;
		std::string text;
	};

	BWindow* fWindow;
	BView* fShown;
	std::mt19937 fRandom;
	int32 fWidth = 0;
	int32 fHeight = 0;
	std::unique_ptr<BBitmap> fBitmaps[2];
	BView* fViews[2] = {};
	std::vector<Line> fLines;
	int fFrame = 0;
};

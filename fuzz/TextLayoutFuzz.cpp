// Feeds arbitrary bytes, as a headline from the network may hold them, to the
// text stack: bidi, script and font runs, shaping, measuring, caret stops,
// drawing. Checks what must hold for any text: the caret stops run from 0 to
// the end in order and lie within the line, and the text drawn in white and
// drawn again in black leaves no lit pixel.
//
// The first byte picks the size, the second the origin's fractions; the rest
// is the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Font.h"
#include "HeadlessDisplay.h"
#include "TextCarets.h"
#include "View.h"

namespace {

BBitmap* sBitmap = nullptr;
BView* sView = nullptr;

bool all_black()
{
	const uint8* row = static_cast<const uint8*>(sBitmap->Bits());
	int32 width = int32(sBitmap->Bounds().Width()) + 1;
	int32 height = int32(sBitmap->Bounds().Height()) + 1;
	for (int32 y = 0; y < height; y++, row += sBitmap->BytesPerRow()) {
		const uint16* pixels = reinterpret_cast<const uint16*>(row);
		for (int32 x = 0; x < width; x++) {
			if (pixels[x] != 0)
				return false;
		}
	}
	return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	BHeadlessDisplay::Select();
	sBitmap = new BBitmap(BRect(0, 0, 199, 59), B_RGB16, true);
	sView = new BView(sBitmap->Bounds(), "fuzz", 0, B_WILL_DRAW);
	sBitmap->AddChild(sView);
	sBitmap->Lock();
	sView->SetLowColor(0, 0, 0);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2 || size > 1024)
		return 0;
	float fontSize = 6.0f + float(data[0] % 48);
	BPoint where(-20.0f + float(data[1] & 0x0f) * 2.25f, 20.0f + float(data[1] >> 4) * 1.75f);
	std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
	int32 length = int32(strnlen(text.c_str(), text.size()));

	BFont font(be_plain_font);
	font.SetSize(fontSize);
	float width = font.StringWidth(text.c_str(), length);
	if (!(width >= 0.0f && width < 1e7f))
		abort();

	std::vector<BPrivate::CaretStop> stops;
	BPrivate::caret_stops(font, text.c_str(), length, &stops);
	if (stops.empty() || stops.front().offset != 0 || stops.back().offset != length)
		abort();
	for (size_t i = 0; i < stops.size(); i++) {
		if ((i > 0 && stops[i].offset <= stops[i - 1].offset) || !(stops[i].x >= 0.0f)
			|| stops[i].x > width + 0.01f) {
			abort();
		}
	}

	sView->SetFontSize(fontSize);
	sView->SetHighColor(255, 255, 255);
	sView->DrawString(text.c_str(), length, where);
	sView->SetHighColor(0, 0, 0);
	sView->DrawString(text.c_str(), length, where);
	if (!all_black())
		abort();
	return 0;
}

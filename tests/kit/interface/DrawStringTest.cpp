/*
 * Covers offscreen bitmaps with random headlines, paints them over in black and counts the pixels
 * still lit, in 16-bit and 32-bit colour and for several scripts. The generators have fixed seeds,
 * so a failure can be repeated. One canvas serves one test and keeps its bitmap locked for as long
 * as it lives. The single tests towards the end look at the drawing modes pixel by pixel and at
 * measuring, pen movement and invalid text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "HeadlessDisplay.h"
#include "View.h"

// Text drawn in the default copy mode is blended against the low colour and
// written opaquely where the glyphs cover a pixel. The ticker erases every
// headline by drawing it again in black over a black low colour, so this must
// leave no trace at all.

namespace {

const rgb_color kBlack = {0, 0, 0, 255};

// Holds exactly what the text was last drawn with. An erase covers the same pixels only with the
// same text, place and size, so these may change only after the erase.
struct Headline {
	std::string text;
	BPoint where;
	float size;
	rgb_color color;
};

class OffscreenCanvas {
public:
	OffscreenCanvas(float width, float height, color_space space)
		: fBitmap(BRect(0, 0, width - 1, height - 1), space, true),
		  fView(new BView(fBitmap.Bounds(), "off", 0, B_WILL_DRAW))
	{
		// The bitmap was created to accept views, and its edges are inclusive, hence the size
		// minus one: a width of 400 runs from 0 to 399.
		fBitmap.AddChild(fView);
		// Held until the destructor, so the drawing calls in between take no lock. EXPECT is used
		// because a constructor cannot be left by an ASSERT.
		EXPECT_TRUE(fBitmap.Lock());
		fView->SetLowColor(kBlack);
	}

	~OffscreenCanvas()
	{
		fBitmap.Unlock();
		// Detached first, so that the view is deleted here once and not also by the bitmap, whose
		// own destructor runs after this body.
		fBitmap.RemoveChild(fView);
		delete fView;
	}

	BView* View() { return fView; }
	BBitmap& Bitmap() { return fBitmap; }

	// The colour is separate from the headline's own, so that the same headline can be drawn and
	// then erased with kBlack.
	void Draw(const Headline& headline, rgb_color color)
	{
		fView->SetHighColor(color);
		fView->SetFontSize(headline.size);
		fView->DrawString(headline.text.c_str(), headline.where);
	}

	// Pixels that are not black.
	int64 LitPixels()
	{
		int64 lit = 0;
		const uint8* row = static_cast<const uint8*>(fBitmap.Bits());
		int32 height = int32(fBitmap.Bounds().Height()) + 1;
		int32 width = int32(fBitmap.Bounds().Width()) + 1;
		// Steps by the bitmap's row length, which may be longer than the visible pixels, so
		// padding is never counted.
		for (int32 y = 0; y < height; y++, row += fBitmap.BytesPerRow()) {
			if (fBitmap.ColorSpace() == B_RGB16) {
				const uint16* pixels = reinterpret_cast<const uint16*>(row);
				lit += std::count_if(pixels, pixels + width, [](uint16 p) { return p != 0; });
			} else {
				const uint32* pixels = reinterpret_cast<const uint32*>(row);
				// The top byte is masked out: it is not part of the colour, and an opaque black
				// pixel would otherwise count as lit.
				lit += std::count_if(pixels, pixels + width,
					[](uint32 p) { return (p & 0x00ffffff) != 0; });
			}
		}
		return lit;
	}

private:
	BBitmap fBitmap;
	BView* fView;
};

const std::vector<const char*> kLatinPieces = {"Breaking", " news", ": ", "Zürich", " élection",
	" 2026", " ÄÖÜß", " — ", "fog", " (update)", " 42%", " ~", "Wg", "jpqy", "!?", " …",
	"İstanbul"};

std::vector<Headline> random_headlines(std::mt19937& random, int count, float width, float height,
	const std::vector<const char*>& pieces = kLatinPieces)
{
	std::uniform_int_distribution<int> pieceCount(1, 8);
	std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1);
	// Starting up to 20 pixels left of the canvas, and below it further down, makes some headlines
	// hang over the edges, so clipped glyphs are drawn and erased too.
	std::uniform_real_distribution<float> x(-20.0f, width);
	std::uniform_real_distribution<float> y(0.0f, height + 20.0f);
	std::uniform_real_distribution<float> size(8.0f, 30.0f);
	std::uniform_int_distribution<int> grey(80, 255);
	std::uniform_int_distribution<int> fraction(0, 1);
	std::vector<Headline> headlines;
	for (int i = 0; i < count; i++) {
		Headline headline;
		for (int n = pieceCount(random); n > 0; n--)
			headline.text += pieces[size_t(piece(random))];
		headline.where = BPoint(x(random), y(random));
		// About half the headlines start on whole pixels; the rest keep fractions, which give
		// differently smoothed edges.
		if (fraction(random) == 0)
			headline.where = BPoint(std::floor(headline.where.x), std::floor(headline.where.y));
		headline.size = size(random);
		uint8 level = uint8(grey(random));
		// At least 80, so the text stands out from black. Blue gets 20 more but stops at 255: 100
		// gives 120, and 240 gives 255.
		headline.color = make_color(level, level, uint8(std::min(255, level + 20)));
		headlines.push_back(headline);
	}
	return headlines;
}

// Draws the headlines, then moves them as the ticker does: erase at the old
// place and size, move, draw at the new place, twenty times over.
void draw_and_move(OffscreenCanvas& canvas, std::vector<Headline>& headlines, std::mt19937& random)
{
	std::uniform_real_distribution<float> drift(-0.75f, 0.75f);
	for (const Headline& headline : headlines)
		canvas.Draw(headline, headline.color);
	for (int step = 0; step < 20; step++) {
		for (Headline& headline : headlines) {
			// Must come before the changes below, while place and size are still those of the last
			// drawing. Headlines overlap, so this may cut into a neighbour; that is harmless,
			// since only the end state, with everything erased, has to be black.
			canvas.Draw(headline, kBlack);
			headline.where.y -= 1;
			headline.where.x += drift(random);
			// Kept within the same range of sizes that random_headlines uses.
			headline.size = std::clamp(headline.size + drift(random), 8.0f, 30.0f);
			canvas.Draw(headline, headline.color);
		}
	}
}

class DrawStringTest : public ::testing::TestWithParam<color_space> {
protected:
	void SetUp() override { BHeadlessDisplay::Select(); }
};

}  // namespace

TEST_P(DrawStringTest, RedrawingInBlackErasesWithoutATrace)
{
	OffscreenCanvas canvas(400, 300, GetParam());
	std::mt19937 random(20261222);
	std::vector<Headline> headlines = random_headlines(random, 2000, 400, 300);

	for (const Headline& headline : headlines)
		canvas.Draw(headline, headline.color);
	// Without this check a canvas on which nothing was drawn would pass the test for a clean
	// erase.
	EXPECT_GT(canvas.LitPixels(), 10000);

	// Erasing in another order than drawing shows that the result does not depend on which
	// headline lay on top.
	std::shuffle(headlines.begin(), headlines.end(), random);
	for (const Headline& headline : headlines)
		canvas.Draw(headline, kBlack);
	EXPECT_EQ(canvas.LitPixels(), 0);
}

TEST_P(DrawStringTest, MovingHeadlinesLeaveNothingBehind)
{
	OffscreenCanvas canvas(390, 150, GetParam());
	std::mt19937 random(7);
	std::vector<Headline> headlines = random_headlines(random, 40, 390, 150);
	draw_and_move(canvas, headlines, random);
	EXPECT_GT(canvas.LitPixels(), 1000);
	// The headlines were passed by reference, so they now hold the places and sizes of their last
	// drawing.
	for (const Headline& headline : headlines)
		canvas.Draw(headline, kBlack);
	EXPECT_EQ(canvas.LitPixels(), 0);
}

INSTANTIATE_TEST_SUITE_P(ColorSpaces, DrawStringTest, ::testing::Values(B_RGB16, B_RGB32));

namespace {

// Headlines of every script the ticker meets, each drawn from the faces that
// have it: shaped, joined, reordered, with marks stacked on their letters
// and emoji from a face of bitmaps.
struct Script {
	const char* name;
	std::vector<const char*> pieces;
};

const Script kScripts[] = {
	{"Chinese",
		{"北京", "今天", "下雨", "，", "气温骤降", "新闻", " 2026", "：", "上海股市", "。"}},
	{"Urdu", {"پاکستان", " میں", " شدید", " بارش", "، ", "کئی شہروں", " ۲۰۲۶", " ہے", " خطرہ"}},
	{"Hindi", {"दिल्ली", " में", " बारिश", " समाचार", " क्षेत्र", ": ", "हिन्दी", " २०२६", " श्री"}},
	{"Thai", {"กรุงเทพฯ", "ฝนตกหนัก", "น้ำท่วม", "ผู้ใหญ่บ้าน", " ปี่", "ซื้อ", " ๒๕๖๙", "ฤๅษี",
				 " \xf0\x9f\xa6\x8a"}},
	{"Marks", {"Zu\xcc\x88rich", " re\xcc\x81sume\xcc\x81", " a\xcc\x88\xcc\x81", " n\xcc\x83",
				  " \xce\xa9\xcd\x82", " q\xcc\xa3\xcc\x87", " \xe1\xba\xa1\xcc\x82"}},
	{"Emoji",
		{"\xf0\x9f\xa6\x8a", " \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
			" \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
			" \xf0\x9f\x98\x80", " \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", " news", " \xe2\x98\x80"}},
	{"Mixed", {"News ", "新闻", " خبریں", " समाचार", " \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", " 2026",
				  " \xf0\x9f\xa6\x8a", ": "}},
};

struct ScriptCase {
	// Points into kScripts, which lasts as long as the program, so the cases can be copied freely.
	const Script* script;
	color_space space;
};

class EveryScript : public ::testing::TestWithParam<ScriptCase> {
protected:
	void SetUp() override { BHeadlessDisplay::Select(); }
};

// Pairs each script with both colour spaces: seven scripts give fourteen cases.
std::vector<ScriptCase> script_cases()
{
	std::vector<ScriptCase> cases;
	for (const Script& script : kScripts) {
		for (color_space space : {B_RGB16, B_RGB32})
			cases.push_back(ScriptCase{&script, space});
	}
	return cases;
}

}  // namespace

TEST_P(EveryScript, RedrawingInBlackErasesWithoutATrace)
{
	const ScriptCase& c = GetParam();
	OffscreenCanvas canvas(400, 300, c.space);
	std::mt19937 random(20261223);
	std::vector<Headline> headlines = random_headlines(random, 300, 400, 300, c.script->pieces);
	for (const Headline& headline : headlines)
		canvas.Draw(headline, headline.color);
	EXPECT_GT(canvas.LitPixels(), 10000);
	std::shuffle(headlines.begin(), headlines.end(), random);
	for (const Headline& headline : headlines)
		canvas.Draw(headline, kBlack);
	EXPECT_EQ(canvas.LitPixels(), 0);
}

TEST_P(EveryScript, MovingHeadlinesLeaveNothingBehind)
{
	const ScriptCase& c = GetParam();
	OffscreenCanvas canvas(390, 150, c.space);
	std::mt19937 random(8);
	std::vector<Headline> headlines = random_headlines(random, 20, 390, 150, c.script->pieces);
	draw_and_move(canvas, headlines, random);
	EXPECT_GT(canvas.LitPixels(), 500);
	for (const Headline& headline : headlines)
		canvas.Draw(headline, kBlack);
	EXPECT_EQ(canvas.LitPixels(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, EveryScript, ::testing::ValuesIn(script_cases()),
	[](const ::testing::TestParamInfo<ScriptCase>& info) {
		// Gives names such as "ChineseRgb16". They must be unique and made of letters, digits and
		// underscores only.
		return std::string(info.param.script->name)
			   + (info.param.space == B_RGB16 ? "Rgb16" : "Rgb32");
	});

TEST(DrawString, BlendingOverThePixelsBelowLeavesAResidue)
{
	// The reason for the copy mode: with ordinary blending an erase leaves the
	// anti-aliased edges behind.
	BHeadlessDisplay::Select();
	OffscreenCanvas canvas(400, 300, B_RGB16);
	canvas.View()->SetDrawingMode(B_OP_OVER);
	std::mt19937 random(3);
	std::vector<Headline> headlines = random_headlines(random, 200, 400, 300);
	for (const Headline& headline : headlines)
		canvas.Draw(headline, headline.color);
	for (const Headline& headline : headlines)
		canvas.Draw(headline, kBlack);
	EXPECT_GT(canvas.LitPixels(), 0);
}

TEST(DrawString, CopyModeWritesOnlyCoveredPixelsAndIgnoresWhatIsBelow)
{
	BHeadlessDisplay::Select();
	OffscreenCanvas canvas(200, 60, B_RGB32);
	BView* view = canvas.View();
	const rgb_color red = {255, 0, 0, 255};
	view->SetHighColor(red);
	view->FillRect(canvas.Bitmap().Bounds());
	view->SetLowColor(kBlack);
	view->SetHighColor(255, 255, 255);
	view->SetFontSize(24);
	// The fractions in the position leave many edge pixels partly covered, which is where a blend
	// with the red would show.
	view->DrawString("Wave of headlines", BPoint(5.4f, 40.6f));

	const uint8* row = static_cast<const uint8*>(canvas.Bitmap().Bits());
	int32 covered = 0, untouched = 0;
	for (int32 y = 0; y < 60; y++, row += canvas.Bitmap().BytesPerRow()) {
		const uint32* pixels = reinterpret_cast<const uint32*>(row);
		for (int32 x = 0; x < 200; x++) {
			uint32 r = (pixels[x] >> 16) & 0xff, g = (pixels[x] >> 8) & 0xff, b = pixels[x] & 0xff;
			// Pure red means the text did not touch the pixel. Half-covered white over red would
			// be about (255, 128, 128) and fail the comparisons below, while a blend with the
			// black low colour gives equal channels.
			if (r == 255 && g == 0 && b == 0) {
				untouched++;
				continue;
			}
			// A blend of black and white only: nothing of the red below shows.
			EXPECT_EQ(r, g) << "at " << x << "," << y;
			EXPECT_EQ(g, b) << "at " << x << "," << y;
			covered++;
		}
	}
	EXPECT_GT(covered, 200);
	// More than 6000 of the 12000 pixels must still be red, which rules out that the box around
	// the text was filled.
	EXPECT_GT(untouched, 200 * 60 / 2);
}

TEST(DrawString, WidthGrowsWithSizeAndTextAndAdvancesThePen)
{
	BHeadlessDisplay::Select();
	OffscreenCanvas canvas(300, 60, B_RGB16);
	BView* view = canvas.View();
	view->SetFontSize(10);
	float small = view->StringWidth("Headline");
	view->SetFontSize(20);
	float large = view->StringWidth("Headline");
	EXPECT_GT(small, 0);
	// Twice the size should give about twice the width; the factor 1.6 leaves room for rounding
	// and hinting.
	EXPECT_GT(large, small * 1.6f);
	EXPECT_GT(view->StringWidth("Headlines"), large);
	EXPECT_EQ(view->StringWidth(""), 0);

	view->MovePenTo(10, 30);
	view->DrawString("Headline");
	// Without a point the text starts at the pen and moves it on by the width measured at size 20;
	// the height stays the same.
	EXPECT_NEAR(view->PenLocation().x, 10 + large, 0.5f);
	EXPECT_EQ(view->PenLocation().y, 30);

	// Text that is not UTF-8 (Latin-1 from an old page) still measures and
	// draws, each invalid sequence as U+FFFD.
	EXPECT_GT(view->StringWidth("caf\xe9"), view->StringWidth("caf"));
	EXPECT_EQ(view->StringWidth("caf\xe9"), view->StringWidth("caf\xef\xbf\xbd"));
	// The first two bytes begin a three-byte character that never ends. Together they count as one
	// replacement, and the "!" after them is kept.
	EXPECT_EQ(view->StringWidth("\xe2\x82!"), view->StringWidth("\xef\xbf\xbd!"));
	view->SetHighColor(255, 255, 255);
	view->DrawString("caf\xe9 \xff\xfe", BPoint(10, 50));
	EXPECT_GT(canvas.LitPixels(), 0);
	// Valid text still measures after the invalid text has been drawn.
	EXPECT_GT(view->StringWidth("Headline"), 0);

	font_height height;
	view->GetFontHeight(&height);
	EXPECT_GT(height.ascent, 10);
	EXPECT_GT(height.descent, 1);
}

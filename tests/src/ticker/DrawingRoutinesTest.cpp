#include "ticker/DrawingRoutines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "HeadlessDisplay.h"
#include "View.h"

// Fontconfig keeps its configuration for the life of the process; the leak
// checker of sanitizer builds reports it when the test ends. Weak, so that a
// definition elsewhere in the build takes precedence.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

namespace {

const rgb_color kBlack = {0, 0, 0, 255};

// A black 32-bit bitmap with a view, locked while it exists, as the
// animation thread holds it.
class Canvas {
public:
	Canvas()
		: fBitmap(BRect(0, 0, 389, 149), B_RGB32, true),
		  fView(new BView(fBitmap.Bounds(), "", 0, B_WILL_DRAW))
	{
		fBitmap.AddChild(fView);
		EXPECT_TRUE(fBitmap.Lock());
		memset(fBitmap.Bits(), 0, fBitmap.BitsLength());
		fView->SetLowColor(kBlack);
	}
	~Canvas()
	{
		fBitmap.Unlock();
		fBitmap.RemoveChild(fView);
		delete fView;
	}

	BView* View() { return fView; }

	std::vector<uint32> Pixels()
	{
		fView->Sync();
		std::vector<uint32> pixels;
		for (int32 y = 0; y < 150; y++) {
			const uint32* row = reinterpret_cast<const uint32*>(
				static_cast<const uint8*>(fBitmap.Bits()) + y * fBitmap.BytesPerRow());
			for (int32 x = 0; x < 390; x++)
				pixels.push_back(row[x] & 0xffffff);
		}
		return pixels;
	}

	int32 CountLit(const std::vector<uint32>& pixels, uint32 color = 0, int32 top = 0,
		int32 bottom = 149)
	{
		int32 count = 0;
		for (int32 y = top; y <= bottom; y++) {
			for (int32 x = 0; x < 390; x++) {
				uint32 pixel = pixels[y * 390 + x];
				count += color == 0 ? pixel != 0 : pixel == color;
			}
		}
		return count;
	}

private:
	BBitmap fBitmap;
	BView* fView;
};

const BPoint kSource(10, 20);
const BPoint kDate(15, 40);
const BPoint kCounter(340, 20);
const BPoint kUpdate(290, 119);

class DrawingRoutinesTest : public testing::Test {
protected:
	static void SetUpTestSuite() { BHeadlessDisplay::Select(); }
};

}  // namespace

namespace {

struct FactorCase {
	int32 y;
	int32 span;
	int n;
	long double expected;
};

}  // namespace

TEST(CalcFactor, TriangleOverTheMiddleBand)
{
	// span 110 with 4 lines: half 55, width 27, band (42, 69).
	const FactorCase cases[] = {
		{0, 110, 4, 0},
		{42, 110, 4, 0},
		{43, 110, 4, 2.0L / 27},
		{50, 110, 4, 16.0L / 27},
		{55, 110, 4, 26.0L / 27},
		{56, 110, 4, 26.0L / 27},
		{60, 110, 4, 18.0L / 27},
		{68, 110, 4, 2.0L / 27},
		{69, 110, 4, 0},
		{110, 110, 4, 0},
		{-5, 110, 4, 0},
		{500, 110, 4, 0},
		// One line: the band is the whole span.
		{1, 110, 1, 2.0L / 110},
		{55, 110, 1, 1},
		{109, 110, 1, 2.0L / 110},
	};
	for (const FactorCase& c : cases) {
		SCOPED_TRACE(testing::Message() << "y " << c.y << " span " << c.span << " n " << c.n);
		EXPECT_NEAR((double)CalcFactor(c.y, c.span, c.n), (double)c.expected, 1e-12);
	}
}

TEST(CalcFactor, NeverNegativeAndAtMostOne)
{
	for (int n = 1; n <= 12; n++) {
		for (int32 span = 1; span <= 400; span += 13) {
			for (int32 y = -20; y <= span + 20; y++) {
				long double f = CalcFactor(y, span, n);
				ASSERT_GE(f, 0) << y << " " << span << " " << n;
				ASSERT_LE(f, 1) << y << " " << span << " " << n;
			}
		}
	}
}

TEST(CalcFactor, NoBandGivesZero)
{
	// A window shorter than its number of lines, and nonsense line counts.
	const FactorCase cases[] = {
		{0, 3, 4, 0},
		{1, 3, 4, 0},
		{2, 3, 4, 0},
		{0, 0, 4, 0},
		{5, 10, 0, 0},
		{5, 10, -2, 0},
	};
	for (const FactorCase& c : cases)
		EXPECT_EQ(CalcFactor(c.y, c.span, c.n), 0) << c.y << " " << c.span << " " << c.n;
}

TEST_F(DrawingRoutinesTest, InfoShowsSourceDateAndCounterAndErasesThePreviousOnes)
{
	Canvas shown;
	DrawInfo(shown.View(), "First Source Name", kSource, "2001-03-11", kDate, kCounter, 12, 345);
	std::vector<uint32> first = shown.Pixels();
	// Source and counter in light pink, the date in red.
	EXPECT_GT(shown.CountLit(first, 0xffc8c8, 0, 24), 20);
	EXPECT_GT(shown.CountLit(first, 0xf03c3c, 26, 45), 20);
	EXPECT_EQ(shown.CountLit(first, 0xf03c3c, 0, 24), 0);
	EXPECT_EQ(shown.CountLit(first, 0, 46, 149), 0);

	// The next call leaves exactly what it draws, as if the first had never
	// been there.
	DrawInfo(shown.View(), "Other", kSource, "1999-01-01", kDate, kCounter, 3, 5);
	Canvas fresh;
	DrawInfo(fresh.View(), "Other", kSource, "1999-01-01", kDate, kCounter, 3, 5);
	EXPECT_EQ(shown.Pixels(), fresh.Pixels());
	EXPECT_LT(shown.CountLit(shown.Pixels()), shown.CountLit(first));
}

TEST_F(DrawingRoutinesTest, UpdateIndicatorCyclesItsDotsEveryTenCallsAndClears)
{
	Canvas canvas;
	// Lit pixels of the indicator line after each call: no dot on the first
	// call, then one, two and three dots and none again, ten calls each.
	std::vector<int32> lit;
	for (int call = 1; call <= 41; call++) {
		DrawUpdate(canvas.View(), kUpdate, "Example Service", false);
		std::vector<uint32> pixels = canvas.Pixels();
		lit.push_back(canvas.CountLit(pixels, 0, 100, 122));
		ASSERT_GT(canvas.CountLit(pixels, 0xf03c3c, 123, 149), 20) << "service name, call " << call;
	}
	auto dots = [](int call) { return call == 1 ? 0 : ((call - 2) / 10 + 1) % 4; };
	for (int call = 2; call <= 41; call++) {
		int before = dots(call - 1), now = dots(call);
		SCOPED_TRACE(testing::Message() << "call " << call);
		if (now == before)
			EXPECT_EQ(lit[call - 1], lit[call - 2]);
		else if (now > before)
			EXPECT_GT(lit[call - 1], lit[call - 2]);
		else
			EXPECT_LT(lit[call - 1], lit[call - 2]);
	}
	EXPECT_EQ(lit[0], lit[31]) << "back to no dot";

	DrawUpdate(canvas.View(), kUpdate, "", true);
	EXPECT_EQ(canvas.CountLit(canvas.Pixels()), 0);
}

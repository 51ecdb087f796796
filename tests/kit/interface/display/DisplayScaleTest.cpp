/*
 * Checks the path from desktop settings to a scale: a dpi is read out of resource text, one scale
 * is picked from an override, that text and a GDK value, and the kit holds the scale in use. The
 * first two steps take their input as arguments, so tables of cases drive them; the last is shared
 * state.
 */
#include "DisplayScale.h"

#include <gtest/gtest.h>

namespace {

using BPrivate::desktop_scale;
using BPrivate::resource_dpi;

}  // namespace

TEST(DisplayScale, XftDpiIsReadFromTheResourceText)
{
	// 0 means no usable dpi. The whole key must match and only whitespace may follow the number,
	// so "192 dots" gives 0, not 192.
	struct {
		const char* resources;
		float dpi;
	} cases[] = {
		{"Xft.dpi:\t192\n", 192},
		{"Xft.antialias:\t1\nXft.hinting:\t1\nXft.dpi:\t144\nXft.rgba:\trgb\n", 144},
		{"Xft.dpi: 120.5", 120.5f},
		{"  Xft.dpi  :  96  \r\n", 96},
		{"Xcursor.size:\t48\n", 0},
		{"Xft.dpix:\t192\n", 0},
		{"*dpi:\t192\n", 0},
		{"Xft.dpi:\tlarge\n", 0},
		{"Xft.dpi:\t192 dots\n", 0},
		{"Xft.dpi:\t-192\n", 0},
		{"Xft.dpi:", 0},
		{"", 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(resource_dpi(c.resources), c.dpi) << c.resources;
	EXPECT_EQ(resource_dpi(nullptr), 0);
}

TEST(DisplayScale, OverrideThenXftDpiThenGdkScaleInEighths)
{
	// Scales round to the nearest eighth: 100 / 96 is 8.33 eighths, so 1; 1.3 is 10.4 eighths, so
	// 1.25. Eighths are exact in a float, so plain equality works.
	struct {
		const char* override;
		const char* resources;
		const char* gdkScale;
		float scale;
	} cases[] = {
		{nullptr, nullptr, nullptr, 1},
		{nullptr, "Xft.dpi:\t192\n", nullptr, 2},
		{nullptr, "Xft.dpi:\t144\n", "3", 1.5f},
		{nullptr, "Xft.dpi:\t120\n", nullptr, 1.25f},
		// A dpi a little off a usual one gives the usual scale.
		{nullptr, "Xft.dpi:\t97\n", nullptr, 1},
		{nullptr, "Xft.dpi:\t100\n", nullptr, 1},
		// Below 96 dpi: whole logical pixels; then GDK_SCALE has its say.
		{nullptr, "Xft.dpi:\t72\n", nullptr, 1},
		{nullptr, "Xft.dpi:\t72\n", "2", 2},
		{nullptr, "Xcursor.size:\t24\n", "2", 2},
		{nullptr, nullptr, "two", 1},
		{"2", "Xft.dpi:\t96\n", "3", 2},
		{"1.5", "Xft.dpi:\t192\n", nullptr, 1.5f},
		{"1.3", nullptr, nullptr, 1.25f},
		{"1", "Xft.dpi:\t192\n", nullptr, 1},
		// An override that is no usable scale is passed over.
		{"", "Xft.dpi:\t192\n", nullptr, 2},
		{"big", "Xft.dpi:\t192\n", nullptr, 2},
		{"0.5", nullptr, "2", 2},
		{"9", nullptr, nullptr, 1},
		{"nan", nullptr, nullptr, 1},
		{"inf", nullptr, nullptr, 1},
		{"2x", nullptr, nullptr, 1},
		{nullptr, "Xft.dpi:\t10000\n", nullptr, 1},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(desktop_scale(c.override, c.resources, c.gdkScale), c.scale)
			<< (c.override ? c.override : "-") << " | " << (c.resources ? c.resources : "-")
			<< " | " << (c.gdkScale ? c.gdkScale : "-");
	}
}

TEST(DisplayScale, TheKitTakesOnlyScalesItCanUse)
{
	float before = BPrivate::display_scale();
	BPrivate::set_display_scale(2);
	EXPECT_EQ(BPrivate::display_scale(), 2);
	// A refused scale resets to 1 rather than keeping the 2 set before.
	BPrivate::set_display_scale(0);
	EXPECT_EQ(BPrivate::display_scale(), 1);
	BPrivate::set_display_scale(100);
	EXPECT_EQ(BPrivate::display_scale(), 1);
	// Later tests in this process would otherwise run at scale 1.
	BPrivate::set_display_scale(before);
}

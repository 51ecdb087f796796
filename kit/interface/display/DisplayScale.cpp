/*
 * Turns the texts a desktop offers into one scale factor and holds the factor in use.
 * desktop_scale tries its sources in order, passing each through number_of or resource_dpi and
 * then usable; a 0 from these means no answer, and the next source gets its turn. It only returns
 * the result: set_display_scale puts a scale into the atomic that display_scale reads.
 */
#include "DisplayScale.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <string_view>

namespace BPrivate {

namespace {

const float kMinimumScale = 1.0f;
const float kMaximumScale = 8.0f;
const float kBaseDpi = 96.0f;

std::atomic<float> sScale = 1.0f;

bool is_blank(char c)
{
	return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
	while (!text.empty() && is_blank(text.front()))
		text.remove_prefix(1);
	while (!text.empty() && (is_blank(text.back()) || text.back() == '\r'))
		text.remove_suffix(1);
	return text;
}

// A number that is the whole text (blanks around it allowed); 0 otherwise.
// from_chars does not follow the locale, which a decimal comma would break.
float number_of(std::string_view text)
{
	text = trimmed(text);
	float value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
		return 0;
	return value;
}

// The scale a source gives, rounded to eighths; 0 when it gives none.
float usable(float scale)
{
	// The negated test refuses a NaN as well, since a NaN fails both comparisons.
	if (!(scale >= kMinimumScale && scale <= kMaximumScale))
		return 0;
	// 140 dpi is 1.458; times 8 that is 11.67, rounded to 12, so the scale becomes 1.5.
	return std::round(scale * 8.0f) / 8.0f;
}

}  // namespace

float resource_dpi(const char* resources)
{
	if (resources == nullptr)
		return 0;
	std::string_view text(resources);
	while (!text.empty()) {
		size_t end = text.find('\n');
		std::string_view line = trimmed(text.substr(0, end));
		text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
		size_t colon = line.find(':');
		// The first Xft.dpi line decides, even if its value is unreadable; a negative one counts
		// as 0.
		if (colon != std::string_view::npos && trimmed(line.substr(0, colon)) == "Xft.dpi")
			return std::max(0.0f, number_of(line.substr(colon + 1)));
	}
	return 0;
}

float desktop_scale(const char* override, const char* resources, const char* gdkScale)
{
	if (override != nullptr) {
		if (float scale = usable(number_of(override)))
			return scale;
	}
	if (float scale = usable(resource_dpi(resources) / kBaseDpi))
		return scale;
	if (gdkScale != nullptr) {
		if (float scale = usable(number_of(gdkScale)))
			return scale;
	}
	return 1.0f;
}

float display_scale()
{
	return sScale.load(std::memory_order_relaxed);
}

void set_display_scale(float scale)
{
	// A NaN also ends as 1 here; a scale in range is stored without rounding.
	sScale.store(scale >= kMinimumScale && scale <= kMaximumScale ? scale : 1.0f,
		std::memory_order_relaxed);
}

}  // namespace BPrivate

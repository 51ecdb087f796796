// Draws the program's icon, once, at build time: three headlines on the
// ticker's black, the middle one grown and bright as it is when it crosses the
// middle of the window, and a dot in the colour a headline takes under the
// pointer. The one drawing becomes
//
//     newsvane.svg          the scalable icon of the desktop entry
//     newsvane-<N>.png      the same at N x N pixels, for themes' fixed sizes
//     NewsvaneIcon.cpp      16, 32, 48 and 64 pixels as the window's
//                           _NET_WM_ICON, compiled into the program
//
// so the desktop and the window list show the same picture without an SVG
// renderer at run time.
//
//     newsvane_icon OUTPUT_DIRECTORY

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The drawing's own size; every size is this one scaled.
const double kDesign = 48;
const int kPngSizes[] = {16, 24, 32, 48, 64, 128, 256};
const int kWindowIconSizes[] = {16, 32, 48, 64};

struct Bar {
	double left, top, right, bottom;
	double red, green, blue;
};

// From the top: a headline leaving, the one in the middle band, the one
// coming.
const Bar kBars[] = {
	{14, 11, 33, 14.5, 0.42, 0.42, 0.42},
	{7, 19.5, 41, 28.5, 1.0, 0.98, 0.94},
	{14, 33.5, 36, 37, 0.58, 0.58, 0.58},
};

void RoundedRectangle(cairo_t* cr, double left, double top, double right, double bottom,
	double radius)
{
	cairo_new_sub_path(cr);
	cairo_arc(cr, right - radius, top + radius, radius, -M_PI / 2, 0);
	cairo_arc(cr, right - radius, bottom - radius, radius, 0, M_PI / 2);
	cairo_arc(cr, left + radius, bottom - radius, radius, M_PI / 2, M_PI);
	cairo_arc(cr, left + radius, top + radius, radius, M_PI, 3 * M_PI / 2);
	cairo_close_path(cr);
}

// The icon in a square of the given size, from (0, 0).
void Draw(cairo_t* cr, double size)
{
	cairo_save(cr);
	cairo_scale(cr, size / kDesign, size / kDesign);

	RoundedRectangle(cr, 2, 2, 46, 46, 8);
	cairo_set_source_rgb(cr, 0.04, 0.04, 0.05);
	cairo_fill_preserve(cr);
	cairo_set_source_rgb(cr, 0.33, 0.35, 0.38);
	cairo_set_line_width(cr, 1.5);
	cairo_stroke(cr);

	for (const Bar& bar : kBars) {
		double radius = (bar.bottom - bar.top) / 2;
		RoundedRectangle(cr, bar.left, bar.top, bar.right, bar.bottom, radius);
		cairo_set_source_rgb(cr, bar.red, bar.green, bar.blue);
		cairo_fill(cr);
	}

	cairo_arc(cr, 37.5, 12.5, 3, 0, 2 * M_PI);
	cairo_set_source_rgb(cr, 1.0, 120 / 255.0, 120 / 255.0);
	cairo_fill(cr);
	cairo_restore(cr);
}

cairo_surface_t* Raster(int size)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
	cairo_t* cr = cairo_create(surface);
	Draw(cr, size);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	return surface;
}

bool WriteSvg(const std::string& path)
{
	cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), kDesign, kDesign);
	cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
	cairo_t* cr = cairo_create(surface);
	Draw(cr, kDesign);
	cairo_destroy(cr);
	cairo_surface_finish(surface);
	bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy(surface);
	return ok;
}

bool WritePng(const std::string& path, int size)
{
	cairo_surface_t* surface = Raster(size);
	bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy(surface);
	return ok;
}

// Cairo keeps premultiplied alpha; _NET_WM_ICON wants it straight.
uint32_t Unpremultiplied(uint32_t pixel)
{
	uint32_t alpha = pixel >> 24;
	if (alpha == 0)
		return 0;
	uint32_t channels[3];
	for (int i = 0; i < 3; i++) {
		uint32_t value = (pixel >> (16 - 8 * i)) & 0xff;
		channels[i] = std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha);
	}
	return alpha << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
}

void AppendWindowIcon(std::vector<uint32_t>* words, int size)
{
	cairo_surface_t* surface = Raster(size);
	const unsigned char* data = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	words->push_back(size);
	words->push_back(size);
	for (int y = 0; y < size; y++) {
		const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
		for (int x = 0; x < size; x++)
			words->push_back(Unpremultiplied(row[x]));
	}
	cairo_surface_destroy(surface);
}

bool WriteWindowIconSource(const std::string& path)
{
	std::vector<uint32_t> words;
	for (int size : kWindowIconSizes)
		AppendWindowIcon(&words, size);
	FILE* file = fopen(path.c_str(), "w");
	if (file == nullptr)
		return false;
	fprintf(file, "// Made by data/icon/DrawIcon.cpp at build time; do not edit.\n\n");
	fprintf(file, "#include \"app/NewsvaneIcon.h\"\n\n");
	fprintf(file, "const uint32 kNewsvaneIcon[] = {");
	for (size_t i = 0; i < words.size(); i++)
		fprintf(file, "%s0x%08x,", i % 8 == 0 ? "\n\t" : " ", words[i]);
	fprintf(file, "\n};\n\nconst size_t kNewsvaneIconLength = %zu;\n", words.size());
	return fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: newsvane_icon OUTPUT_DIRECTORY\n");
		return 2;
	}
	std::string directory = argv[1];
	bool ok = WriteSvg(directory + "/newsvane.svg");
	for (int size : kPngSizes)
		ok = WritePng(directory + "/newsvane-" + std::to_string(size) + ".png", size) && ok;
	ok = WriteWindowIconSource(directory + "/NewsvaneIcon.cpp") && ok;
	cairo_debug_reset_static_data();
	if (!ok) {
		fprintf(stderr, "newsvane_icon: could not write the icon into %s\n", directory.c_str());
		return 1;
	}
	return 0;
}

#include "ScaledFonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fcfreetype.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <hb.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace BPrivate {

namespace {

// A style rarely needs more than a dozen faces to cover what fontconfig
// knows; the rest of a long list adds nothing a headline uses.
const size_t kMaxFaces = 64;

struct Face {
	// The pattern as it is to be rendered (fontconfig's hinting and
	// antialiasing choices applied); owns the character set.
	FcPattern* pattern = nullptr;
	FcCharSet* characters = nullptr;
	bool colour = false;
	// Made on first use, under sFontLock; never freed.
	cairo_font_face_t* cairo = nullptr;
	hb_font_t* shaping = nullptr;
	bool shapingTried = false;
};

struct StyleFaces {
	std::once_flag made;
	std::vector<Face> faces;
};

std::mutex sFontLock;
// Marks the scaled fonts of faces fontconfig asks Cairo to embolden.
const cairo_user_data_key_t kEmboldened = {};

// HarfBuzz reads TrueType and OpenType (CFF) files; a Type 1 or bitmap font
// in the list could not be shaped, so it does not stand in for anything.
bool shapeable(FcPattern* pattern)
{
	FcChar8* format = nullptr;
	if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch)
		return false;
	const char* name = reinterpret_cast<const char*>(format);
	return strcmp(name, "TrueType") == 0 || strcmp(name, "CFF") == 0;
}

bool same_file(FcPattern* a, FcPattern* b)
{
	FcChar8* fileA = nullptr;
	FcChar8* fileB = nullptr;
	int indexA = 0, indexB = 0;
	FcPatternGetInteger(a, FC_INDEX, 0, &indexA);
	FcPatternGetInteger(b, FC_INDEX, 0, &indexB);
	return FcPatternGetString(a, FC_FILE, 0, &fileA) == FcResultMatch
		   && FcPatternGetString(b, FC_FILE, 0, &fileB) == FcResultMatch
		   && strcmp(reinterpret_cast<const char*>(fileA), reinterpret_cast<const char*>(fileB))
				  == 0
		   && indexA == indexB;
}

void add_face(std::vector<Face>* faces, FcPattern* prepared)
{
	FcCharSet* characters = nullptr;
	if (!shapeable(prepared)
		|| FcPatternGetCharSet(prepared, FC_CHARSET, 0, &characters) != FcResultMatch) {
		FcPatternDestroy(prepared);
		return;
	}
	for (const Face& face : *faces) {
		if (same_file(face.pattern, prepared)) {
			FcPatternDestroy(prepared);
			return;
		}
	}
	Face face;
	face.pattern = prepared;
	face.characters = characters;
	FcBool colour = FcFalse;
	face.colour = FcPatternGetBool(prepared, FC_COLOR, 0, &colour) == FcResultMatch && colour;
	faces->push_back(face);
}

// The face fontconfig matches for the style first, as it always was, then
// the others it ranks for the style that add characters.
void make_faces(int32 style, std::vector<Face>* faces)
{
	bool bold = (style & 1) != 0;
	bool fixed = (style & 2) != 0;
	FcPattern* pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY,
		reinterpret_cast<const FcChar8*>(fixed ? "monospace" : "sans-serif"));
	FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result = FcResultNoMatch;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	if (match != nullptr)
		add_face(faces, match);
	FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
	if (sorted != nullptr) {
		for (int i = 0; i < sorted->nfont && faces->size() < kMaxFaces; i++) {
			FcPattern* prepared = FcFontRenderPrepare(nullptr, pattern, sorted->fonts[i]);
			if (prepared != nullptr)
				add_face(faces, prepared);
		}
		FcFontSetDestroy(sorted);
	}
	FcPatternDestroy(pattern);
}

std::vector<Face>& faces_of(int32 style)
{
	// Kept for the program's life, never destroyed: a thread may still draw
	// text while the program ends.
	static StyleFaces* sStyles = new StyleFaces[4];
	StyleFaces& styleFaces = sStyles[style & 3];
	std::call_once(styleFaces.made, [&]() { make_faces(style & 3, &styleFaces.faces); });
	return styleFaces.faces;
}

hb_font_t* open_shaping_font(FcPattern* pattern)
{
	FcChar8* file = nullptr;
	int index = 0;
	if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch)
		return nullptr;
	FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
	hb_blob_t* blob = hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file));
	if (blob == nullptr)
		return nullptr;
	hb_face_t* face = hb_face_create(blob, unsigned(index) & 0xffff);
	hb_blob_destroy(blob);
	if (hb_face_get_glyph_count(face) == 0) {
		hb_face_destroy(face);
		return nullptr;
	}
	int upem = int(hb_face_get_upem(face));
	hb_font_t* font = hb_font_create(face);
	hb_face_destroy(face);
	hb_font_set_scale(font, upem, upem);
	// A named instance of a variable font is in the index's upper half.
	if ((unsigned(index) >> 16) != 0)
		hb_font_set_var_named_instance(font, (unsigned(index) >> 16) - 1);
	hb_font_make_immutable(font);
	return font;
}

// FreeType would map a face's file whole, and a glyph's outline is a few
// hundred bytes where each page fault maps the 64 KiB around it: a CJK face
// whose glyphs lie all over its 5 MB kept 1.7 MB of it resident for a few
// dozen characters. Read through pread instead, FreeType holds the tables
// it keeps (the character map, the glyph locations and metrics) and reads a
// glyph's bytes when Cairo loads it, which is once per glyph and size.
unsigned long read_face_file(FT_Stream stream, unsigned long offset, unsigned char* buffer,
	unsigned long count)
{
	// A count of 0 is a seek: anything but 0 back is an error.
	if (count == 0)
		return offset > stream->size ? 1 : 0;
	unsigned long done = 0;
	while (done < count) {
		ssize_t got =
			pread(int(stream->descriptor.value), buffer + done, count - done, off_t(offset + done));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		done += static_cast<unsigned long>(got);
	}
	return done;
}

void close_face_file(FT_Stream stream)
{
	close(int(stream->descriptor.value));
}

// The face's file opened for Cairo through read_face_file; nullptr when it
// cannot be, and Cairo opens it itself. Kept for the program's life, as the
// Cairo face that draws from it is. The caller holds sFontLock.
FT_Face open_read_face(FcPattern* pattern)
{
	static FT_Library sLibrary = nullptr;
	if (sLibrary == nullptr && FT_Init_FreeType(&sLibrary) != 0)
		return nullptr;
	FcChar8* file = nullptr;
	int index = 0;
	if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch)
		return nullptr;
	FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
	int descriptor = open(reinterpret_cast<const char*>(file), O_RDONLY | O_CLOEXEC);
	struct stat status;
	if (descriptor < 0)
		return nullptr;
	if (fstat(descriptor, &status) != 0) {
		close(descriptor);
		return nullptr;
	}
	FT_Stream stream = new FT_StreamRec();
	stream->size = static_cast<unsigned long>(status.st_size);
	stream->descriptor.value = descriptor;
	stream->read = read_face_file;
	stream->close = close_face_file;
	FT_Open_Args arguments = {};
	arguments.flags = FT_OPEN_STREAM;
	arguments.stream = stream;
	FT_Face face = nullptr;
	// On failure FreeType has closed the stream, which is still ours.
	if (FT_Open_Face(sLibrary, &arguments, index, &face) != 0) {
		delete stream;
		return nullptr;
	}
	return face;
}

cairo_font_face_t* cairo_face(int32 style, int32 face)
{
	// The caller holds sFontLock.
	Face& entry = faces_of(style)[size_t(face)];
	if (entry.cairo != nullptr)
		return entry.cairo;
	// Cairo draws from the face it is given, with the rendering choices of
	// the pattern as before.
	FT_Face read = open_read_face(entry.pattern);
	FcPattern* pattern = entry.pattern;
	if (read != nullptr) {
		pattern = FcPatternDuplicate(entry.pattern);
		FcPatternAddFTFace(pattern, FC_FT_FACE, read);
	}
	entry.cairo = cairo_ft_font_face_create_for_pattern(pattern);
	if (pattern != entry.pattern)
		FcPatternDestroy(pattern);
	return entry.cairo;
}

cairo_font_face_t* toy_face(int32 style)
{
	// The caller holds sFontLock. Without any font Cairo's own choice is all
	// there is.
	static cairo_font_face_t* sToys[4] = {};
	cairo_font_face_t*& toy = sToys[style & 3];
	if (toy == nullptr) {
		toy = cairo_toy_font_face_create((style & 2) != 0 ? "monospace" : "sans-serif",
			CAIRO_FONT_SLANT_NORMAL,
			(style & 1) != 0 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
	}
	return toy;
}

cairo_scaled_font_t* make_scaled_font(cairo_font_face_t* face, double size)
{
	cairo_matrix_t fontMatrix;
	cairo_matrix_init_scale(&fontMatrix, size, size);
	cairo_matrix_t identity;
	cairo_matrix_init_identity(&identity);
	cairo_font_options_t* options = cairo_font_options_create();
	cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
	cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
	cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
	cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontMatrix, &identity, options);
	cairo_font_options_destroy(options);
	return scaled;
}

}  // namespace

int32 font_style(const BFont& font)
{
	return ((font.Face() & B_BOLD_FACE) != 0 ? 1 : 0) | (font.IsFixed() ? 2 : 0);
}

double font_pixel_size(const BFont& font)
{
	float size = font.Size();
	if (!(size > 0.0f))
		size = BFont().Size();
	if (size > 10000.0f)
		size = 10000.0f;
	return std::max(1.0, double(std::lround(size * 64.0f))) / 64.0;
}

int32 count_faces(int32 style)
{
	return int32(faces_of(style).size());
}

bool face_has_character(int32 style, int32 face, uint32 code)
{
	const std::vector<Face>& faces = faces_of(style);
	return face >= 0 && size_t(face) < faces.size()
		   && FcCharSetHasChar(faces[size_t(face)].characters, code);
}

int32 first_face_with(int32 style, uint32 code)
{
	const std::vector<Face>& faces = faces_of(style);
	for (size_t i = 0; i < faces.size(); i++) {
		if (FcCharSetHasChar(faces[i].characters, code))
			return int32(i);
	}
	return -1;
}

int32 first_colour_face_with(int32 style, uint32 code)
{
	const std::vector<Face>& faces = faces_of(style);
	for (size_t i = 0; i < faces.size(); i++) {
		if (faces[i].colour && FcCharSetHasChar(faces[i].characters, code))
			return int32(i);
	}
	return -1;
}

hb_font_t* shaping_font(int32 style, int32 face)
{
	std::vector<Face>& faces = faces_of(style);
	if (face < 0 || size_t(face) >= faces.size())
		return nullptr;
	std::lock_guard<std::mutex> lock(sFontLock);
	Face& entry = faces[size_t(face)];
	if (!entry.shapingTried) {
		entry.shaping = open_shaping_font(entry.pattern);
		entry.shapingTried = true;
	}
	return entry.shaping;
}

cairo_scaled_font_t* scaled_font_for(const BFont& font)
{
	return scaled_font_for(font, 0);
}

cairo_scaled_font_t* scaled_font_for(const BFont& font, int32 face)
{
	// Kept for the program's life, like the faces.
	static auto& sCache = *new std::map<std::tuple<int32, int32, int32>, cairo_scaled_font_t*>;
	int32 style = font_style(font);
	int32 key = int32(std::lround(font_pixel_size(font) * 64.0));
	int32 faces = count_faces(style);
	if (face < 0 || face >= faces)
		face = 0;

	std::lock_guard<std::mutex> lock(sFontLock);
	auto found = sCache.find({style, face, key});
	if (found != sCache.end())
		return found->second;
	cairo_font_face_t* cairoFace = faces > 0 ? cairo_face(style, face) : toy_face(style);
	cairo_scaled_font_t* scaled = make_scaled_font(cairoFace, key / 64.0);
	FcBool embolden = FcFalse;
	if (faces > 0
		&& FcPatternGetBool(faces_of(style)[size_t(face)].pattern, FC_EMBOLDEN, 0, &embolden)
			   == FcResultMatch
		&& embolden) {
		cairo_scaled_font_set_user_data(scaled, &kEmboldened, scaled, nullptr);
	}
	sCache[{style, face, key}] = scaled;
	return scaled;
}

bool cairo_emboldens(cairo_scaled_font_t* font)
{
	return cairo_scaled_font_get_user_data(font, &kEmboldened) != nullptr;
}

void get_font_height(const BFont& font, font_height* height)
{
	cairo_font_extents_t extents;
	cairo_scaled_font_extents(scaled_font_for(font), &extents);
	height->ascent = float(extents.ascent);
	height->descent = float(extents.descent);
	float leading = float(extents.height - extents.ascent - extents.descent);
	height->leading = leading > 0.0f ? leading : 0.0f;
}

}  // namespace BPrivate

#include "net/Url.h"

#include <glib.h>
#include <memory>

#include "text/TextTools.h"

namespace {

struct StringFree {
	void operator()(char* text) const { g_free(text); }
};

}  // namespace

std::string ResolveUrl(const std::string& base, const std::string& reference)
{
	std::string link = Trimmed(reference);
	// A reference with a scheme stays as it was written ("HTTP://Other/x"):
	// GLib would write its scheme in lower case.
	if (g_uri_peek_scheme(link.c_str()) != nullptr)
		return link;
	// Relaxed, GLib mends what pages and servers get wrong as browsers do
	// (white space, a stray "%"); encoded, it takes the escapes as they come
	// instead of decoding and writing them again.
	GError* error = nullptr;
	std::unique_ptr<char, StringFree> resolved(g_uri_resolve_relative(base.c_str(), link.c_str(),
		GUriFlags(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_ENCODED), &error));
	if (resolved == nullptr) {
		// A base that is no URL leaves nothing to resolve against.
		g_error_free(error);
		return link;
	}
	std::string url = resolved.get();
	// A link to a place inside the document names the document itself,
	// which is what is fetched.
	if (link.empty() || link[0] == '#')
		url = url.substr(0, url.find('#'));
	return url;
}

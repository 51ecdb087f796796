#include "net/Url.h"

#include <cctype>
#include <glib.h>
#include <memory>

#include "text/TextTools.h"

namespace {

struct StringFree {
	void operator()(char* text) const { g_free(text); }
};

struct UriFree {
	void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// GLib's flags: the escapes of a link taken as they come instead of decoded
// and written again. (Its relaxed parsing would mend more, but splits some
// hosts at a ";" into what it then cannot write.)
const GUriFlags kFlags = G_URI_FLAGS_ENCODED;

// The trimmed link as browsers take it before they parse it: without tabs
// and line breaks inside, and with a "%" that begins no escape written as
// one.
std::string Cleaned(const std::string& trimmed)
{
	std::string link;
	for (size_t i = 0; i < trimmed.size(); i++) {
		char c = trimmed[i];
		if (c == '\t' || c == '\n' || c == '\r')
			continue;
		if (c == '%'
			&& !(i + 2 < trimmed.size() && isxdigit((unsigned char)trimmed[i + 1])
				 && isxdigit((unsigned char)trimmed[i + 2]))) {
			link += "%25";
			continue;
		}
		link += c;
	}
	return link;
}

// Whether base is a URL with a host that links can be resolved against.
bool HasHost(const std::string& base)
{
	std::unique_ptr<GUri, UriFree> uri(g_uri_parse(base.c_str(), kFlags, nullptr));
	return uri != nullptr && g_uri_get_host(uri.get()) != nullptr;
}

}  // namespace

std::string ResolveUrl(const std::string& base, const std::string& reference)
{
	// A reference with a scheme stays as it was written ("HTTP://Other/x"):
	// GLib would write its scheme in lower case.
	std::string written = Trimmed(reference);
	if (g_uri_peek_scheme(written.c_str()) != nullptr)
		return written;
	// A base that is no URL with a host leaves nothing to resolve against.
	std::string from = Cleaned(Trimmed(base));
	if (!HasHost(from))
		return written;
	std::string link = Cleaned(written);
	GError* error = nullptr;
	std::unique_ptr<char, StringFree> resolved(
		g_uri_resolve_relative(from.c_str(), link.c_str(), kFlags, &error));
	g_clear_error(&error);
	if (resolved == nullptr)
		return written;
	std::string url = resolved.get();
	// A link to a place inside the document names the document itself,
	// which is what is fetched.
	if (link.empty() || link[0] == '#')
		url = url.substr(0, url.find('#'));
	return url;
}

#include "app/NewsvaneApp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "OS.h"

#include "StandInBrowser.h"
#include "TempDir.h"

#if defined(__SANITIZE_THREAD__)
#define NEWSVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NEWSVANE_TSAN 1
#endif
#endif

#ifdef NEWSVANE_TSAN
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace {

// GLib's own threads synchronise through futexes that the race detector cannot
// see, so it reports races inside the desktop library that are none. The child
// that calls into it records none of its accesses (threads it starts meanwhile
// inherit that).
void IgnoreDesktopLibraryRaces(bool ignore)
{
#ifdef NEWSVANE_TSAN
	if (ignore) {
		AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
		AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
	} else {
		AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
		AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
	}
#else
	(void)ignore;
#endif
}

// The desktop's associations are read once per process, so every case runs
// ExecLink in a child process of its own, with a home of its own where a
// stand-in browser may be registered through the XDG directories.
class ExecLinkTest : public testing::Test {
protected:
	// ExecLink(link) in a child with the temporary home; its exit code is the
	// result, its output lands in out and err.
	bool Exec(const std::string& link)
	{
		std::string outPath = home.File("stdout");
		std::string errPath = home.File("stderr");
		fflush(nullptr);
		pid_t child = fork();
		if (child == 0) {
			int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			dup2(outFd, 1);
			dup2(errFd, 2);
			setenv("HOME", home.Path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
			setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
			setenv("XDG_CONFIG_DIRS", home.File("none").c_str(), 1);
			setenv("XDG_DATA_DIRS", home.File("none").c_str(), 1);
			setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.File("no-bus")).c_str(), 1);
			unsetenv("BROWSER");
			unsetenv("DISPLAY");
			unsetenv("WAYLAND_DISPLAY");
			unsetenv("XDG_CURRENT_DESKTOP");
			IgnoreDesktopLibraryRaces(true);
			bool result = NewsvaneApp::ExecLink(link);
			IgnoreDesktopLibraryRaces(false);
			fflush(nullptr);
			_exit(result ? 0 : 1);
		}
		int status = -1;
		EXPECT_EQ(waitpid(child, &status, 0), child);
		out = ReadFile(outPath);
		err = ReadFile(errPath);
		return WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	// The browser's arguments once it has run; fails after a long wait.
	std::vector<std::string> BrowserArguments()
	{
		std::optional<std::vector<std::string>> arguments = StandInBrowserArguments(home, 30000000);
		if (!arguments) {
			ADD_FAILURE() << "the stand-in browser never ran";
			return {};
		}
		return *arguments;
	}

	TempDir home;
	std::string out;
	std::string err;
};

}  // namespace

TEST_F(ExecLinkTest, PreferredBrowserGetsTheLinkAsItsOnlyArgument)
{
	InstallStandInBrowser(home, kBrowserForTextHtml);
	const std::string link = "https://news.example/a b?x=1&y='2';$(touch pwned)";
	ASSERT_TRUE(Exec(link)) << err;
	EXPECT_EQ(BrowserArguments(), std::vector<std::string>{link});
	EXPECT_EQ(out, "app standin-browser.desktop\ncopied link " + link + "\nlauched\n");
	EXPECT_EQ(err, "");
	EXPECT_FALSE(FileExists(home.File("pwned")));
}

TEST_F(ExecLinkTest, FallsBackToTheHandlerOfTheScheme)
{
	InstallStandInBrowser(home, kBrowserForSchemesOnly);
	ASSERT_TRUE(Exec("http://news.example/1")) << err;
	EXPECT_EQ(BrowserArguments(), std::vector<std::string>{"http://news.example/1"});
}

// Debian's MIME database makes "text/html" a kind of "text/plain", which an
// editor (vim.desktop) claims; the browser is set for the link schemes only,
// by a default or by its MimeType line alone (as the cache that Debian's
// update-desktop-database trigger writes lists it). The click goes to the
// browser, as "gio open" and "xdg-open" send it.
TEST_F(ExecLinkTest, TheSchemeHandlerComesBeforeTheEditorThatTextHtmlFallsBackTo)
{
	const struct {
		const char* setUp;
		bool editorIsDefault;
		bool browserIsDefault;
	} cases[] = {
		{"editor and browser found by their MimeType lines", false, false},
		{"editor found by its MimeType line, browser the schemes' default", false, true},
		{"editor the default of text/plain, browser the schemes' default", true, true},
		{"editor the default of text/plain, browser found by its MimeType line", true, false},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.setUp);
		RemoveTree(home.File("args"));
		RemoveTree(home.File("editor-ran"));
		InstallStandInBrowser(home, kBrowserForSchemesOnly);
		WriteFile(home.File("data/mime/subclasses"), "text/html text/plain\n");
		std::string editor = home.File("editor.sh");
		WriteFile(editor, "#!/bin/sh\ntouch \"$(dirname \"$0\")/editor-ran\"\n");
		ASSERT_EQ(chmod(editor.c_str(), 0755), 0);
		WriteFile(home.File("data/applications/editor.desktop"),
			"[Desktop Entry]\nType=Application\nName=Editor\nExec=" + editor
				+ " %F\nMimeType=text/plain;\n");
		WriteFile(home.File("data/applications/mimeinfo.cache"),
			"[MIME Cache]\ntext/plain=editor.desktop;\n"
			"x-scheme-handler/http=standin-browser.desktop;\n"
			"x-scheme-handler/https=standin-browser.desktop;\n");
		std::string defaults = "[Default Applications]\n";
		if (entry.editorIsDefault)
			defaults += "text/plain=editor.desktop\n";
		if (entry.browserIsDefault) {
			defaults += "x-scheme-handler/http=standin-browser.desktop\n"
						"x-scheme-handler/https=standin-browser.desktop\n";
		}
		WriteFile(home.File("config/mimeapps.list"), defaults);

		const std::string link = "https://news.example/headline";
		ASSERT_TRUE(Exec(link)) << err;
		EXPECT_EQ(out, "app standin-browser.desktop\ncopied link " + link + "\nlauched\n");
		EXPECT_EQ(BrowserArguments(), std::vector<std::string>{link});
		EXPECT_FALSE(FileExists(home.File("editor-ran")));
	}
}

TEST_F(ExecLinkTest, NoRegisteredBrowserFails)
{
	InstallStandInBrowser(home, kBrowserUnregistered);
	EXPECT_FALSE(Exec("http://news.example/1"));
	EXPECT_EQ(err, "NewsvaneApp::ExecLink: could not get preferred app\n");
	EXPECT_EQ(out, "");
}

TEST_F(ExecLinkTest, OnlyWebLinksAreHandedOn)
{
	InstallStandInBrowser(home, kBrowserForTextHtml);
	const char* refused[] = {"", "-version", "--new-window http://x/", "file:///etc/passwd",
		"javascript:alert(1)", "ftp://x/", "httpx://x/", "http:/x", " http://x/", "http://"};
	for (const char* link : refused) {
		SCOPED_TRACE(link);
		EXPECT_FALSE(Exec(link));
		EXPECT_EQ(err, std::string("NewsvaneApp::ExecLink: refusing a link that is not http or "
								   "https: ")
						   + link + "\n");
		EXPECT_EQ(out, "");
	}
	EXPECT_TRUE(Exec("HTTPS://news.example/upper")) << err;
	EXPECT_EQ(BrowserArguments(), std::vector<std::string>{"HTTPS://news.example/upper"});
}

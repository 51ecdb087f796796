#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "DisplayBackend.h"
#include "PartialFrames.h"
#include "View.h"
#include "Window.h"
#include "Xvfb.h"

// The present path on a real X server: frames that change parts of a bitmap,
// sent as a clipped MIT-SHM put of the changed places from two buffers that
// take turns, must leave the window showing exactly the bitmap: a place left
// out of a present, or a buffer that missed what the other one showed,
// shows as stale pixels. The window's pixels are read back from the server
// on a connection of the test's own.

namespace {

XvfbServer* sServer = nullptr;

class XvfbEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		setenv("NEWSVANE_TRACE_PRESENTS", "1", 1);
		sServer = new XvfbServer;
		ASSERT_TRUE(sServer->Start(XvfbServer::kBare)) << sServer->Error();
		sServer->Export();
	}
	void TearDown() override
	{
		delete sServer;
		sServer = nullptr;
	}
};

const auto* sEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

const int32 kLeft = 30, kTop = 40;

// The screen's pixels under the window (no window manager: the content
// lands where the frame says), as 0x00RRGGBB words.
class ScreenReader {
public:
	ScreenReader() : fConnection(xcb_connect(nullptr, nullptr))
	{
		fRoot = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data->root;
	}
	~ScreenReader() { xcb_disconnect(fConnection); }

	std::vector<uint32_t> Read(int32 width, int32 height)
	{
		std::vector<uint32_t> pixels;
		xcb_get_image_reply_t* reply = xcb_get_image_reply(fConnection,
			xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, fRoot, int16_t(kLeft),
				int16_t(kTop), uint16_t(width), uint16_t(height), ~0u),
			nullptr);
		if (reply == nullptr)
			return pixels;
		const uint32_t* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
		if (xcb_get_image_data_length(reply) == width * height * 4) {
			pixels.assign(data, data + size_t(width) * height);
			for (uint32_t& pixel : pixels)
				pixel &= 0x00ffffff;
		}
		free(reply);
		return pixels;
	}

private:
	xcb_connection_t* fConnection;
	xcb_window_t fRoot;
};

int32 count_differences(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& expected)
{
	if (shown.size() != expected.size())
		return -1;
	int32 differences = 0;
	for (size_t i = 0; i < shown.size(); i++)
		differences += shown[i] != expected[i];
	return differences;
}

}  // namespace

TEST(WindowUpdateXvfb, PartialFramesShowExactlyTheBitmapOnTheServer)
{
	const int32 width = 390, height = 150;
	BWindow* window = new BWindow(BRect(kLeft, kTop, kLeft + width - 1, kTop + height - 1),
		"Frames", B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	BView* view = new BView(window->Bounds(), "shown", 0, B_WILL_DRAW);
	view->SetViewColor(0, 0, 0);
	window->Lock();
	window->AddChild(view);
	window->Unlock();
	window->Show();
	window->Lock();
	window->Sync();
	window->Unlock();

	BPrivate::DisplayBackend* display = BPrivate::display_backend();
	ScreenReader screen;
	{
		PartialFrames frames(window, view, 7);
		display->TakePresentCounts();
		// Each frame read back at once, then frames sent one after the other
		// as the ticker sends them, read back now and then.
		for (int frame = 0; frame < 300; frame++) {
			frames.Step();
			if (frame >= 60 && frame % 15 != 0)
				continue;
			window->Lock();
			window->Sync();
			window->Unlock();
			ASSERT_EQ(count_differences(screen.Read(width, height), frames.Expected()), 0)
				<< "after frame " << frame;
		}
		BPrivate::PresentCounts counts = display->TakePresentCounts();
		// And now and then an exposed area of the new window.
		EXPECT_GE(counts.presents, 300);
		// Clipped puts of the changed places, not the window.
		EXPECT_LT(counts.bytesSent, 3 * counts.bytesChanged);
	}
	window->Lock();
	window->Quit();
}

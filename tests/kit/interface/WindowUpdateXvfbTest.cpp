#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DisplayBackend.h"
#include "PartialFrames.h"
#include "View.h"
#include "Window.h"
#include "XvfbEnvironment.h"

// The present path on a real X server: frames that change parts of a bitmap,
// sent as a clipped MIT-SHM put of the changed places, must leave the window
// showing exactly the bitmap, also when a frame is drawn before the server
// has copied the last one (the test holds the server grabbed meanwhile) and
// the other buffer takes its turn: a place left out of a present, or a
// buffer that missed what the other one showed, shows as stale pixels. The window's pixels are read
// back from the server on a connection of the test's own.

namespace {

XvfbServer* sServer = nullptr;

const auto* sEnvironment = add_xvfb_environment(&sServer, XvfbServer::kBare,
	[](XvfbServer&) { setenv("NEWSVANE_TRACE_PRESENTS", "1", 1); });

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

	// While the server is grabbed it handles no other client's requests: a
	// present sent meanwhile is not copied until the grab ends, so the kit
	// must draw the next frame into its other buffer. Should the kit wait
	// for the server instead, the grab ends after a while anyway and the
	// test fails instead of hanging.
	void Grab()
	{
		xcb_grab_server(fConnection);
		free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
		fGrabbed = true;
		fWatchdog = std::thread([this] {
			std::unique_lock<std::mutex> lock(fLock);
			if (!fReleased.wait_for(lock, std::chrono::seconds(5), [this] { return !fGrabbed; })) {
				fWaitedForServer = true;
				xcb_ungrab_server(fConnection);
				xcb_flush(fConnection);
			}
		});
	}
	// False when the grab had to be ended because the kit waited.
	bool Ungrab()
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			fGrabbed = false;
		}
		fReleased.notify_all();
		fWatchdog.join();
		xcb_ungrab_server(fConnection);
		free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
		return !fWaitedForServer;
	}

	// Has the server ask the window for all its pixels again (an Expose):
	// the kit presents them whole from the buffer it draws into.
	void Expose(xcb_window_t window)
	{
		xcb_clear_area(fConnection, 1, window, 0, 0, 0, 0);
		xcb_flush(fConnection);
	}

private:
	xcb_connection_t* fConnection;
	xcb_window_t fRoot;
	std::thread fWatchdog;
	std::mutex fLock;
	std::condition_variable fReleased;
	bool fGrabbed = false;
	bool fWaitedForServer = false;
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
	// Large enough that a frame's texts are well under half of it: the
	// buffers take turns, except after the frames that fill it all.
	const int32 width = 800, height = 300;
	FramesWindow shown =
		show_frames_window(BRect(kLeft, kTop, kLeft + width - 1, kTop + height - 1));
	BWindow* window = shown.window;
	BView* view = shown.view;
	window->Lock();
	window->Sync();
	window->Unlock();

	BPrivate::DisplayBackend* display = BPrivate::display_backend();
	ScreenReader screen;
	std::vector<std::string> ids = sServer->VisibleWindows("Frames");
	ASSERT_EQ(ids.size(), 1u);
	xcb_window_t id = xcb_window_t(std::stoul(ids[0]));
	{
		PartialFrames frames(window, view, 7);
		display->TakePresentCounts();
		// Each frame read back at once, then frames sent one after the other
		// as the ticker sends them, read back now and then.
		for (int frame = 0; frame < 300; frame++) {
			if (frame % 20 == 10) {
				// A frame the server has not copied yet when the next is
				// drawn (the frames before it copied: with both buffers
				// unread the kit has to wait).
				window->Lock();
				window->Sync();
				window->Unlock();
				screen.Grab();
				frames.Step();
				frame++;
				frames.Step();
				ASSERT_TRUE(screen.Ungrab()) << "waited for the server at frame " << frame;
			} else
				frames.Step();
			if (frame >= 60 && frame % 15 != 0 && frame % 20 != 11)
				continue;
			window->Lock();
			window->Sync();
			window->Unlock();
			ASSERT_EQ(count_differences(screen.Read(width, height), frames.Expected()), 0)
				<< "after frame " << frame;
			if (frame < 60)
				continue;
			// All of the buffer shown: a place it missed of what the other
			// one showed would show now.
			screen.Expose(id);
			int32 differences = -1;
			for (int wait = 0; wait < 200 && differences != 0; wait++) {
				window->Lock();
				window->Sync();
				window->Unlock();
				differences = count_differences(screen.Read(width, height), frames.Expected());
				if (differences != 0)
					usleep(10000);
			}
			ASSERT_EQ(differences, 0) << "exposed after frame " << frame;
		}
		BPrivate::PresentCounts counts = display->TakePresentCounts();
		// And now and then an exposed area of the new window.
		EXPECT_GE(counts.presents, 300);
	}
	window->Lock();
	window->Quit();
}

// The proof that the server has copied a present decides which buffer the
// next frame is drawn on: the same one once the server has copied it (no
// catch-up copy), the other one while it may still read it. Run both with
// the ticket pixel and with replies (NEWSVANE_NO_TICKET, a second run).
TEST(WindowUpdateXvfb, DrawsOnTheSameBufferOnlyOnceTheServerHasCopiedIt)
{
	BPrivate::DisplayBackend* display = BPrivate::display_backend();
	BPrivate::DisplayWindowHints hints;
	hints.width = 200;
	hints.height = 100;
	// Never mapped, so no event is delivered to its (absent) owner.
	BPrivate::DisplayWindow* window = display->CreateWindow(nullptr, hints);
	ASSERT_NE(window, nullptr);
	int32 bytesPerRow = 0;
	uint32* first = display->AllocateBuffer(window, 200, 100, &bytesPerRow);
	const BPrivate::PresentRect rect = {10, 10, 20, 20};
	ScreenReader screen;
	for (int round = 0; round < 3; round++) {
		// Copied: the same buffer again, and it stays the one drawn on.
		display->Present(window, &rect, 1);
		display->Sync();
		ASSERT_EQ(display->NextBuffer(window), first) << "round " << round;

		// Held back by the grab: the other buffer takes its turn without
		// waiting for the server.
		const size_t inside = 15 * 200 + 15;
		first[inside] = 0x123456u + round;
		screen.Grab();
		display->Present(window, &rect, 1);
		uint32* next = display->NextBuffer(window);
		EXPECT_NE(next, first) << "round " << round;
		ASSERT_TRUE(screen.Ungrab()) << "waited for the server in round " << round;
		// The other buffer holds what the window shows.
		EXPECT_EQ(next[inside], 0x123456u + round);
		display->Sync();
		first = next;
	}
	display->WaitPresented(window);
	display->DestroyWindow(window);
}

// The present's requests are written past xcb, which must still tell the
// sequence numbers of what comes back apart: they are 16 bits on the wire,
// and once more than 65,536 requests have gone out without a reply read, a
// round trip waits for a reply xcb takes for an older one, for good. Forty
// thousand presents send twice that many requests; a round trip and a
// checked request (a new buffer's attach) after them must still come back.
TEST(WindowUpdateXvfb, ARoundTripComesBackAfterManyPresents)
{
	BPrivate::DisplayBackend* display = BPrivate::display_backend();
	BPrivate::DisplayWindowHints hints;
	hints.width = 64;
	hints.height = 64;
	BPrivate::DisplayWindow* window = display->CreateWindow(nullptr, hints);
	ASSERT_NE(window, nullptr);
	int32 bytesPerRow = 0;
	ASSERT_NE(display->AllocateBuffer(window, 64, 64, &bytesPerRow), nullptr);
	const BPrivate::PresentRect rect = {1, 1, 8, 8};

	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
	std::thread presenter([&] {
		// Not drawn on meanwhile (no NextBuffer): a wait for a copy would be
		// a round trip, which puts xcb back in step.
		for (int i = 0; i < 40000; i++)
			display->Present(window, &rect, 1);
		display->Sync();
		display->AllocateBuffer(window, 32, 32, &bytesPerRow);
		display->Sync();
		std::lock_guard<std::mutex> guard(lock);
		finished = true;
		done.notify_all();
	});
	std::unique_lock<std::mutex> guard(lock);
	bool cameBack = done.wait_for(guard, std::chrono::seconds(60), [&] { return finished; });
	guard.unlock();
	if (!cameBack) {
		// The thread waits for good; nothing else can be run on the display.
		presenter.detach();
		FAIL() << "the round trip after the presents never came back";
	}
	presenter.join();
	display->WaitPresented(window);
	display->DestroyWindow(window);
}

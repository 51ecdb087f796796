// The floor under a ticker frame on this machine: the least any frame must
// do, timed as TickerFrameBench's AfterSleep variants time a real one (the
// thread's own CPU time for one frame after a 70 ms sleep).
//
// A frame must at least write the pixels that change into the 16-bit bitmap,
// convert them into the window's shared buffer, send one MIT-SHM put clipped
// to the changed rectangles, and learn at the next frame that the server has
// copied them: with ticket:1 from a ticket the server writes into a shared
// pixel after the put, as the kit does, with ticket:0 from a reply (a system
// call on each side). Nothing is
// shaped, drawn or compared, and the rectangles tile exactly what changed.
// The sizes are what the ticker changes and sends per frame (TickerFrameBench's
// FrameBytes: about 8,100 pixels in 119 rectangles at 390x150, 31,700 in 663
// at 1920x300).
//
// Three variants split the floor: Frame does all of it, Transport only the
// put and its proof (the system calls), Pixels only the two writes; Nothing
// only sleeps, the floor under any program woken every 70 ms. With
// rects:1 the put is of the one box around what changed (more pixels, one
// rectangle). period_us is the thread's CPU over a whole period, the
// sleep's own entry and wake-up included, and share_% that as a share of one
// core: the floor under the running ticker's figure in bench/ticker-usage.sh.
// The X server's share of a run is what bench/frame-floor.sh adds.
//
// Uses xcb directly, not the kit, so that nothing of ours is measured.

#include <benchmark/benchmark.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
// xcb_poll_for_reply: a reply read without blocking.
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const useconds_t kFramePeriod = 70000;

enum FloorPart { kFrame, kTransport, kPixels, kNothing };

double ThreadSeconds()
{
	timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// A mapped window with one shared buffer attached, and the 16-bit bitmap
// drawn into.
class FloorWindow {
public:
	FloorWindow(int width, int height)
		: fWidth(width), fHeight(height), fBitmap(size_t(width) * height)
	{
		fConnection = xcb_connect(nullptr, nullptr);
		if (xcb_connection_has_error(fConnection))
			return;
		xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
		fDepth = screen->root_depth;
		fWindow = xcb_generate_id(fConnection);
		xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, fWindow, screen->root, 0, 0,
			uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
			screen->root_visual, 0, nullptr);
		xcb_map_window(fConnection, fWindow);
		fGC = xcb_generate_id(fConnection);
		xcb_create_gc(fConnection, fGC, fWindow, 0, nullptr);

		fShared = _Attach(size_t(width) * height * 4, &fSegment);
	}

	~FloorWindow()
	{
		if (fShared != nullptr)
			shmdt(fShared);
		if (fTicketPixel != nullptr)
			shmdt(fTicketPixel);
		xcb_disconnect(fConnection);
	}

	// The proof of a copy is then a ticket the server writes into a
	// one-pixel shared pixmap, as the kit's is, instead of a reply.
	bool UseTickets()
	{
		xcb_shm_seg_t segment = 0;
		fTicketPixel = _Attach(4096, &segment);
		if (fTicketPixel == nullptr)
			return false;
		fTicketPixmap = xcb_generate_id(fConnection);
		xcb_shm_create_pixmap(fConnection, fTicketPixmap, fWindow, 1, 1, fDepth, segment, 0);
		fTicketGC = xcb_generate_id(fConnection);
		xcb_create_gc(fConnection, fTicketGC, fTicketPixmap, 0, nullptr);
		return true;
	}

	bool IsOpen() const { return fShared != nullptr; }

	// The rows that change: `lines` bands spread down the window, together
	// `pixels` pixels of whole rows, cut into `count` rectangles; a count of
	// one is the box around them all, as presents were sent before they
	// carried a list.
	void Plan(int lines, int pixels, int count)
	{
		int rows = std::max(lines, (pixels + fWidth - 1) / fWidth);
		int perBand = (rows + lines - 1) / lines;
		int perRow = std::max(1, count / rows);
		int width = (fWidth + perRow - 1) / perRow;
		for (int band = 0; band < lines; band++) {
			int top = band * fHeight / lines;
			for (int row = top; row < std::min(fHeight, top + perBand); row++) {
				fRows.push_back(row);
				for (int x = 0; x < fWidth; x += width) {
					fClip.push_back(
						{int16_t(x), int16_t(row), uint16_t(std::min(width, fWidth - x)), 1});
				}
			}
		}
		if (count == 1) {
			fClip.assign(1, {0, int16_t(fRows.front()), uint16_t(fWidth),
								uint16_t(fRows.back() - fRows.front() + 1)});
		}
	}

	size_t Rectangles() const { return fClip.size(); }

	void Frame(FloorPart part, uint16_t value)
	{
		if (part == kNothing)
			return;
		if (part != kPixels)
			_Collect();
		if (part != kTransport)
			_WritePixels(value);
		if (part != kPixels) {
			xcb_set_clip_rectangles(fConnection, XCB_CLIP_ORDERING_UNSORTED, fGC, 0, 0,
				uint32_t(fClip.size()), fClip.data());
			xcb_shm_put_image(fConnection, fWindow, fGC, uint16_t(fWidth), uint16_t(fHeight), 0, 0,
				uint16_t(fWidth), uint16_t(fHeight), 0, 0, fDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
				fSegment, 0);
			if (fTicketPixel != nullptr) {
				fTicket = (fTicket + 1) & 0xffffff;
				xcb_put_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, fTicketPixmap, fTicketGC, 1,
					1, 0, 0, 0, fDepth, sizeof(fTicket),
					reinterpret_cast<const uint8_t*>(&fTicket));
			} else
				fCookie = xcb_get_input_focus(fConnection);
			fPending = true;
			xcb_flush(fConnection);
		}
	}

	void Finish() { _Collect(); }

private:
	uint32_t* _Attach(size_t size, xcb_shm_seg_t* segment)
	{
		int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
		if (id < 0)
			return nullptr;
		void* address = shmat(id, nullptr, 0);
		shmctl(id, IPC_RMID, nullptr);
		if (address == reinterpret_cast<void*>(-1))
			return nullptr;
		*segment = xcb_generate_id(fConnection);
		xcb_generic_error_t* error = xcb_request_check(fConnection,
			xcb_shm_attach_checked(fConnection, *segment, uint32_t(id), 0));
		if (error != nullptr) {
			free(error);
			shmdt(address);
			return nullptr;
		}
		return static_cast<uint32_t*>(address);
	}

	void _WritePixels(uint16_t value)
	{
		for (int row : fRows) {
			uint16_t* bits = fBitmap.data() + size_t(row) * fWidth;
			uint32_t* shared = fShared + size_t(row) * fWidth;
			for (int x = 0; x < fWidth; x++)
				bits[x] = uint16_t(value + x);
			for (int x = 0; x < fWidth; x++) {
				uint32_t pixel = bits[x];
				shared[x] =
					((pixel & 0xf800) << 8) | ((pixel & 0x07e0) << 5) | ((pixel & 0x1f) << 3);
			}
		}
	}

	// As the kit does: what the socket holds is read without waiting, and
	// the reply is nearly always in by the next frame.
	void _Collect()
	{
		if (!fPending)
			return;
		fPending = false;
		if (fTicketPixel != nullptr) {
			uint32_t seen = __atomic_load_n(fTicketPixel, __ATOMIC_ACQUIRE) & 0xffffff;
			if (seen != fTicket)
				free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection),
					nullptr));
			return;
		}
		while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection))
			free(event);
		void* reply = nullptr;
		xcb_generic_error_t* error = nullptr;
		if (xcb_poll_for_reply(fConnection, fCookie.sequence, &reply, &error) == 0)
			reply = xcb_get_input_focus_reply(fConnection, fCookie, &error);
		free(reply);
		free(error);
	}

	int fWidth;
	int fHeight;
	uint8_t fDepth = 24;
	xcb_connection_t* fConnection = nullptr;
	xcb_window_t fWindow = 0;
	xcb_gcontext_t fGC = 0;
	xcb_shm_seg_t fSegment = 0;
	uint32_t* fShared = nullptr;
	std::vector<uint16_t> fBitmap;
	std::vector<int> fRows;
	std::vector<xcb_rectangle_t> fClip;
	xcb_get_input_focus_cookie_t fCookie = {};
	uint32_t* fTicketPixel = nullptr;
	xcb_pixmap_t fTicketPixmap = 0;
	xcb_gcontext_t fTicketGC = 0;
	uint32_t fTicket = 0;
	bool fPending = false;
};

void FloorFrames(benchmark::State& state, FloorPart part)
{
	FloorWindow window((int)state.range(0), (int)state.range(1));
	if (!window.IsOpen()) {
		state.SkipWithError("no X server with MIT-SHM");
		return;
	}
	window.Plan((int)state.range(2), (int)state.range(3), (int)state.range(4));
	if (state.range(5) != 0 && !window.UseTickets()) {
		state.SkipWithError("no shared pixmaps");
		return;
	}
	uint16_t value = 0;
	double begun = ThreadSeconds();
	for (auto _ : state) {
		usleep(kFramePeriod);
		double start = ThreadSeconds();
		window.Frame(part, value);
		state.SetIterationTime(ThreadSeconds() - start);
		value += 97;
	}
	// The whole period, the sleep's own entry and wake included: what a
	// running program's share of a core is made of.
	double period = (ThreadSeconds() - begun) / (double)state.iterations();
	window.Finish();
	state.counters["rectangles"] = (double)window.Rectangles();
	state.counters["period_us"] = period * 1e6;
	state.counters["share_%"] = 100 * period / (kFramePeriod * 1e-6);
}

void Frame(benchmark::State& state)
{
	FloorFrames(state, kFrame);
}

void Transport(benchmark::State& state)
{
	FloorFrames(state, kTransport);
}

void Pixels(benchmark::State& state)
{
	FloorFrames(state, kPixels);
}

void Nothing(benchmark::State& state)
{
	FloorFrames(state, kNothing);
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
	benchmark->ArgNames({"width", "height", "lines", "pixels", "rects", "ticket"})
		->Args({390, 150, 4, 8100, 119, 1})
		->Args({390, 150, 4, 8100, 119, 0})
		->Args({390, 150, 4, 8100, 1, 1})
		->Args({1920, 300, 10, 31700, 663, 1})
		->UseManualTime()
		->Unit(benchmark::kMicrosecond)
		->Iterations(300);
}

}  // namespace

BENCHMARK(Frame)->Apply(Sizes);
BENCHMARK(Transport)->Apply(Sizes);
BENCHMARK(Pixels)->Apply(Sizes);
BENCHMARK(Nothing)
	->ArgNames({"width", "height", "lines", "pixels", "rects", "ticket"})
	->Args({390, 150, 4, 8100, 119, 0})
	->UseManualTime()
	->Unit(benchmark::kMicrosecond)
	->Iterations(300);

BENCHMARK_MAIN();

// One ticker-like frame through the interface kit: erase and redraw the moving
// headlines and two info strings in a 16-bit bitmap, then copy the bitmap into
// the window's view and show it (the unlock presents it). On the X server named
// by $DISPLAY when there is one, else on a private Xvfb this program starts
// (MIT-SHM presents, as on a desktop); NEWSVANE_BACKEND=headless measures the
// kit without a server.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "HeadlessDisplay.h"
#include "View.h"
#include "Window.h"
#include "Xvfb.h"

namespace {

std::unique_ptr<XvfbServer> sServer;

void ensure_display()
{
	const char* backend = getenv("NEWSVANE_BACKEND");
	if (backend != nullptr && std::string(backend) == "headless")
		return;
	if (getenv("DISPLAY") != nullptr || sServer)
		return;
	sServer = std::make_unique<XvfbServer>();
	if (sServer->Start(XvfbServer::kBare, 2000, 400))
		sServer->Export();
	else
		BHeadlessDisplay::Select();
}

const char* kHeadlines[] = {
	"Parliament passes the budget after a night of debate",
	"Storm warning for the coast: ferries stay in port",
	"New telescope images show a galaxy far older than thought",
	"Local team wins the cup in extra time",
	"Markets steady as the central bank holds its rate",
	"Rail strike ends after agreement on pay",
	"Museum reopens with a restored altar piece",
	"Heat record broken for the third day running",
	"City plans new cycle lanes along the river",
	"Researchers find a faster way to recycle batteries",
};

// The same news in Chinese: every glyph from the CJK fallback face.
const char* kChineseHeadlines[] = {
	"议会经过一夜辩论通过预算",
	"沿海发布风暴警告：渡轮停港",
	"新望远镜图像显示一个比预想更古老的星系",
	"本地球队加时赛夺冠",
	"央行维持利率，市场平稳",
	"工资达成协议，铁路罢工结束",
	"博物馆重新开放，展出修复的祭坛画",
	"连续第三天打破高温纪录",
	"城市计划沿河修建新的自行车道",
	"研究人员发现更快的电池回收方法",
};

void frame(benchmark::State& state, float width, float height, int lines,
	const char* const* headlines = kHeadlines)
{
	ensure_display();
	BWindow* window = new BWindow(BRect(10, 10, 10 + width - 1, 10 + height - 1), "Bench",
		B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	BView* shown = new BView(window->Bounds(), "shown", 0, B_WILL_DRAW);
	shown->SetViewColor(0, 0, 0);
	window->Lock();
	window->AddChild(shown);
	window->Unlock();
	window->Show();
	window->Lock();
	window->Sync();
	window->Unlock();

	BBitmap bitmap(BRect(0, 0, width - 1, height - 1), B_RGB16, true);
	BView* off = new BView(bitmap.Bounds(), "off", 0, B_WILL_DRAW);
	bitmap.AddChild(off);
	bitmap.Lock();
	off->SetLowColor(0, 0, 0);
	bitmap.Unlock();

	std::vector<float> ys;
	for (int i = 0; i < lines; i++)
		ys.push_back(height * (i + 1) / (lines + 1));
	int step = 0;
	for (auto _ : state) {
		bitmap.Lock();
		for (int i = 0; i < lines; i++) {
			float size = 18 + (i % 3) * 3;
			off->SetFontSize(size);
			off->SetHighColor(0, 0, 0);
			off->DrawString(headlines[i % 10], BPoint(40, ys[i]));
			ys[i] = ys[i] <= 10 ? height + 10 : ys[i] - 1;
			off->SetHighColor(200, 200, 200);
			off->DrawString(headlines[i % 10], BPoint(40, ys[i]));
		}
		off->SetFontSize(15);
		for (int n = 0; n < 2; n++) {
			std::string text = std::to_string(step + n) + "/1000";
			off->SetHighColor(0, 0, 0);
			off->DrawString(std::to_string(step + n - 1).append("/1000").c_str(),
				BPoint(10 + n * (width - 70), 20));
			off->SetHighColor(255, 200, 200);
			off->DrawString(text.c_str(), BPoint(10 + n * (width - 70), 20));
		}
		off->Sync();
		bitmap.Unlock();
		step++;

		window->Lock();
		shown->DrawBitmap(&bitmap, shown->PenLocation());
		window->Unlock();
	}
	// The last present has reached the server before the clock stops counting.
	window->Lock();
	window->Sync();
	window->Unlock();

	bitmap.RemoveChild(off);
	delete off;
	window->Lock();
	window->Quit();
}

// The present alone: the 16-bit bitmap into the window and onto the screen.
// Each iteration gives every pixel a new value through Bits(): the whole
// bitmap is converted and put, as in the first frame of a ticker or a window
// drawn anew (an unchanged bitmap would send nothing and measure the
// bookkeeping alone).
void present(benchmark::State& state, float width, float height)
{
	ensure_display();
	BWindow* window = new BWindow(BRect(10, 10, 10 + width - 1, 10 + height - 1), "Present",
		B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	BView* shown = new BView(window->Bounds(), "shown", 0, B_WILL_DRAW);
	window->Lock();
	window->AddChild(shown);
	window->Unlock();
	window->Show();
	BBitmap bitmap(BRect(0, 0, width - 1, height - 1), B_RGB16);
	uint16 value = 0;
	for (auto _ : state) {
		uint8* bits = static_cast<uint8*>(bitmap.Bits());
		value = uint16(value + 0x0841);
		for (int32 row = 0; row < int32(height); row++) {
			uint16* pixels = reinterpret_cast<uint16*>(bits + size_t(row) * bitmap.BytesPerRow());
			std::fill(pixels, pixels + int32(width), value);
		}
		window->Lock();
		shown->DrawBitmap(&bitmap, shown->PenLocation());
		window->Unlock();
	}
	window->Lock();
	window->Sync();
	window->Quit();
}

void BM_Present390x150(benchmark::State& state)
{
	present(state, 390, 150);
}

void BM_Present1920x300(benchmark::State& state)
{
	present(state, 1920, 300);
}

void BM_Frame390x150(benchmark::State& state)
{
	frame(state, 390, 150, 4);
}

void BM_Frame1920x300(benchmark::State& state)
{
	frame(state, 1920, 300, 10);
}

void BM_FrameChinese390x150(benchmark::State& state)
{
	frame(state, 390, 150, 4, kChineseHeadlines);
}

void BM_FrameChinese1920x300(benchmark::State& state)
{
	frame(state, 1920, 300, 10, kChineseHeadlines);
}

}  // namespace

BENCHMARK(BM_Present390x150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present1920x300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame390x150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame1920x300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameChinese390x150)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameChinese1920x300)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// What a picture of the screen costs: drawing 80 x 25 cells (and 50 rows) into
// dots, encoding a PNG, and a frame of an animation.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <tesk/host/picture/animation.h>
#include <tesk/host/picture/picture.h>

namespace {

using namespace tesk;

// A busy screen: every cell a different character and colour.
Screen busy(int rows) {
    Screen s;
    s.rows = rows;
    s.cells.resize(size_t(rows * 80));
    std::mt19937 rng(1);
    for (auto& c : s.cells) c = uint16_t(rng());
    return s;
}

std::string scratch(const char* ext) { return "/tmp/picture_bench." + std::to_string(::getpid()) + ext; }

void BM_render(benchmark::State& st) {
    const Screen s = busy(int(st.range(0)));
    const Font& f = consolefont(437);
    for (auto _ : st) benchmark::DoNotOptimize(render(s, f).pixels.data());
}
BENCHMARK(BM_render)->Arg(25)->Arg(50);

// A page's font made from its console fonts, as the first picture in the page (or a
// web page's first switch to it) makes it: the VGA font alone, or with the script's.
void BM_pagefont(benchmark::State& st) {
    const int page = int(st.range(0));
    const std::vector<std::string> paths = fontpaths(page);
    for (auto _ : st) benchmark::DoNotOptimize(readfonts(paths, page).bits.data());
}
BENCHMARK(BM_pagefont)->Arg(437)->Arg(866)->Arg(737);

void BM_png(benchmark::State& st) {
    const Picture p = render(busy(25), consolefont(437));
    const std::string file = scratch(".png");
    for (auto _ : st) writepng(p, file);
    std::remove(file.c_str());
}
BENCHMARK(BM_png);

// One changed line a frame, as a program typing shows.
void BM_gifframe(benchmark::State& st) {
    const std::string file = scratch(".gif");
    Screen s = busy(25);
    int64_t t = 0;
    {
        Animation a(file, Look{});
        for (auto _ : st) {
            s.cells[size_t(t % 2000)] ^= 0x0101;
            t += 100000;
            a.frame(s, t);
        }
        a.finish(t);
    }
    std::remove(file.c_str());
}
BENCHMARK(BM_gifframe);

}  // namespace

BENCHMARK_MAIN();

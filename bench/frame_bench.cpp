// The frame writer on an 80 x 25 screen of mixed text: a frame with nothing changed, a
// full redraw, and a switch of code page (the glyphs built again, then a full redraw), in
// UTF-8 and in a locale without it. Prints what a switch costs over a plain redraw.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <tesk/host/frame/framewriter.h>

namespace {

using namespace tesk;

struct Screen {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1 << 20);
    ScreenGeometry g{};
    Screen() {
        g.mode = 3;
        g.rows = 25;
        g.columns = 80;
        g.segment = 0xB800;
        g.cursorstart = 6;
        g.cursorend = 7;
        uint8_t* cells = &mem[0xB8000];
        for (int i = 0; i < 2000; i++) {
            // Frames, letters of the upper half and blanks, in a few attributes.
            const int kind = i % 7;
            cells[2 * i] = uint8_t(kind == 0 ? 0xC4 : kind < 3 ? 0x80 + (i * 13) % 128 : kind < 5 ? 'a' + i % 26 : ' ');
            cells[2 * i + 1] = uint8_t(i % 3 ? 0x1F : 0x70);
        }
    }
};

TermCaps capsfor(bool utf8) {
    TermCaps c;
    c.depth = Depth::colours256;
    c.cup = "\x1b[%i%p1%d;%p2%dH";
    c.cuf = "\x1b[%p1%dC";
    c.el = "\x1b[K";
    c.clear = "\x1b[H\x1b[2J";
    c.civis = "\x1b[?25l";
    c.cnorm = "\x1b[?25h";
    c.sgr0 = "\x1b(B\x1b[m";
    c.bce = c.wraps = true;
    c.utf8 = utf8;
    if (!utf8) {
        c.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
        c.smacs = "\x1b(0";
        c.rmacs = "\x1b(B";
    }
    return c;
}

void run(benchmark::State& st, bool utf8, int how) {
    std::setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
    Screen s;
    FrameWriter w;
    w.setcaps(capsfor(utf8));
    w.setsize(25, 80);
    w.frame(s.mem.data(), s.g);
    w.output().clear();
    int page = 437;
    for (auto _ : st) {
        if (how == 1) w.invalidate();
        if (how == 2) w.setpage(page = page == 437 ? 866 : 437);
        w.frame(s.mem.data(), s.g);
        benchmark::DoNotOptimize(w.output().data());
        w.output().clear();
    }
}

void BM_unchanged_utf8(benchmark::State& st) { run(st, true, 0); }
void BM_redraw_utf8(benchmark::State& st) { run(st, true, 1); }
void BM_pageswitch_utf8(benchmark::State& st) { run(st, true, 2); }
void BM_redraw_ascii(benchmark::State& st) { run(st, false, 1); }
void BM_pageswitch_ascii(benchmark::State& st) { run(st, false, 2); }

BENCHMARK(BM_unchanged_utf8);
BENCHMARK(BM_redraw_utf8);
BENCHMARK(BM_pageswitch_utf8);
BENCHMARK(BM_redraw_ascii);
BENCHMARK(BM_pageswitch_ascii);

// The median of the repetitions, which the noise of a shared machine moves least.
class Medians : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char reps[] = "--benchmark_repetitions=9", only[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {reps, only});
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    Medians m;
    benchmark::RunSpecifiedBenchmarks(&m);
    for (const std::string locale : {"utf8", "ascii"}) {
        const double redraw = m.times["BM_redraw_" + locale], pageswitch = m.times["BM_pageswitch_" + locale];
        if (redraw > 0)
            std::printf("%-6s a page switch costs %.2f full redraws\n", locale.c_str(), pageswitch / redraw);
    }
    benchmark::Shutdown();
}

// The cell transfers over a whole 80 x 25 screen without snow, against the plain memory
// operations on the same 4000 bytes, in the same run. Prints each ratio at the end:
// limit time / our time, so 1.0 means as fast as memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/video/video.h>

namespace {

using namespace tesk;

uint8_t src[4000], dst[4000];

void setup() {
    static HeadlessHost host{Script{}};
    sethost(&host);
    pcreset({});
    viddetect(&vidinfo);
    for (int i = 0; i < 4000; i++) src[i] = uint8_t(i * 7);
}

void BM_vidputcells(benchmark::State& st) {
    setup();
    for (auto _ : st) {
        vidputcells(src, 0, 0, 2000, &vidinfo);
        benchmark::ClobberMemory();
    }
}
void BM_vidgetcells(benchmark::State& st) {
    setup();
    for (auto _ : st) {
        vidgetcells(dst, 0, 0, 2000, &vidinfo);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
void BM_vidfill(benchmark::State& st) {
    setup();
    for (auto _ : st) {
        vidfill(0x20, 0, 0, 0x1F, 2000, &vidinfo);
        benchmark::ClobberMemory();
    }
}
void BM_memcpy(benchmark::State& st) {
    static uint8_t to[4000];
    for (auto _ : st) {
        std::memcpy(to, src, sizeof to);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}
void BM_fill(benchmark::State& st) {
    static uint16_t to[2000];
    for (auto _ : st) {
        for (auto& c : to) c = 0x1F20;
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_vidputcells);
BENCHMARK(BM_vidgetcells);
BENCHMARK(BM_vidfill);
BENCHMARK(BM_memcpy);
BENCHMARK(BM_fill);

class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The median of the repetitions, which the noise of a shared machine moves least.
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
    Ratios r;
    benchmark::RunSpecifiedBenchmarks(&r);
    const auto ratio = [&](const char* ours, const char* limit) {
        if (r.times.count(ours) && r.times.count(limit))
            std::printf("%-16s %.2f of %s\n", ours, r.times[limit] / r.times[ours], limit);
    };
    ratio("BM_vidputcells", "BM_memcpy");
    ratio("BM_vidgetcells", "BM_memcpy");
    ratio("BM_vidfill", "BM_fill");
    benchmark::Shutdown();
}

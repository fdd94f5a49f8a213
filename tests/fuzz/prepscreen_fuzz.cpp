// Screen-image files of any content and of 0 to 5000 bytes, read by prepscreen on a
// monochrome and on a colour display, then shown. Each read must give exactly the
// image the file describes, close its file and take one heap block, and nothing may
// touch memory it does not own (run it under the sanitizers).
//
// From CTest, bounded: prepscreen_fuzz --runs 300 (a fixed seed, so a failure repeats).
// Longer by hand, from the build directory:
//     tests/prepscreen_fuzz --runs 1000000 --seed 12345
// With libFuzzer (built in the asan preset when clang supports it):
//     tests/prepscreen_libfuzzer -max_len=5000 -max_total_time=600 CORPUS_DIR
// A failing input is kept by libFuzzer as crash-*; run it again with
//     tests/prepscreen_libfuzzer crash-...
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <tesk/console/state.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/screen.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>

namespace {

using namespace tesk;

[[noreturn]] void fail(const char* what, size_t size, bool colour, size_t at) {
    std::fprintf(stderr, "prepscreen_fuzz: %s (file of %zu bytes, %s, byte %zu)\n", what, size,
                 colour ? "mode 3" : "mode 7", at);
    std::abort();
}

// What a cell's attribute must read as: mode 3 maps the monochrome start values of
// palette entries 0 to 9 to the entries themselves, anything else to entry 0.
uint8_t expectedattr(int stored, bool colour) {
    if (!colour) return uint8_t(stored);
    const ConsoleState fresh{};
    for (int i = 0; i < 10; i++)
        if (stored == fresh.palette[i]) return uint8_t(console.palette[i]);
    return uint8_t(console.palette[0]);
}

// One file per process, rewritten for every input and removed at exit. A plain array,
// so that it still holds the name when the exit handler runs.
const char* imagepath() {
    static char path[4096];
    if (!path[0]) {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(path, sizeof path, "%s/prepscreen_fuzz.%d.s", tmp && *tmp ? tmp : "/tmp", int(::getpid()));
        std::atexit([] { std::remove(path); });
    }
    return path;
}

void readone(const char* path, size_t size, const uint8_t* data, bool colour) {
    formsrestart();
    Script script;
    script.start.adapter = colour ? Adapter::ega : Adapter::mono;
    script.start.mode = colour ? 3 : 7;
    HeadlessHost host{script};
    const Transcript t = host.runwith([&] {
        coninit(0);
        const size_t blocks = heapblocks();
        ScreenImage* image = prepscreen(path);
        if (!image) fail("no image", size, colour, 0);
        if (openfiles() != 0) fail("file left open", size, colour, 0);
        if (heapblocks() != blocks + 1) fail("not one heap block", size, colour, 0);
        for (size_t i = 0; i < 4000; i++) {
            const int stored = i < size ? data[i] : -1;  // a missing byte reads as end of file
            const uint8_t want = i % 2 == 0 ? uint8_t(stored) : expectedattr(stored, colour);
            if (image->cells[i] != want) fail("wrong byte in the image", size, colour, i);
        }
        showscreen(image);
        const ScreenGeometry g = screengeometry();
        for (size_t i = 0; i < 4000; i++)
            if (peekb(g.segment, uint16_t(g.pageoffset + i)) != image->cells[i])
                fail("screen differs from the image", size, colour, i);
        heapfree(image);
    });
    if (t.status != 0) fail("the program ended", size, colour, 0);
}

}  // namespace

// libFuzzer's entry point, called by the bounded run's own driver as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = imagepath();
    std::FILE* f = std::fopen(path, "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path);
        std::abort();
    }
    readone(path, size, data, false);
    readone(path, size, data, true);
    return 0;
}

#ifndef TESK_LIBFUZZER
// The plain driver: the sizes around the edges first, then random sizes and bytes.
int main(int argc, char** argv) {
    unsigned long runs = 300, seed = 1988;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::strtoul(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoul(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--seed S]\n", argv[0]);
            return 2;
        }
    }
    std::mt19937 random(uint32_t(seed & 0xFFFFFFFF));
    std::uniform_int_distribution<size_t> sizes(0, 5000);
    std::uniform_int_distribution<int> bytes(0, 255);
    const size_t edges[] = {0, 1, 2, 3999, 4000, 4001, 5000};
    std::vector<uint8_t> data;
    for (unsigned long run = 0; run < runs; run++) {
        const size_t size = run < std::size(edges) ? edges[run] : sizes(random);
        data.resize(size);
        for (uint8_t& b : data) b = uint8_t(bytes(random));
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::printf("prepscreen_fuzz: %lu files, seed %lu\n", runs, seed);
    return 0;
}
#endif

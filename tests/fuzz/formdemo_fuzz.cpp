// Random key streams into the whole of formdemo: every field of both pages, the record,
// end-of-form, closing and state menus, pop-ups, the help box, F1 to F10, Ins, Del,
// printable characters and control keys, with random waits so that timed pop-ups run
// out and the screen blanker comes on. After the random part each stream ends with
// keys that leave the program from wherever it is, within a bounded virtual time.
//
// Every stream must end with exit status 0 and a well-formed balance line, nothing
// held on the heap and the damage guard intact, without a crash or a sanitizer report
// (and so without a "field size violation"). Whenever the program looks at the
// keyboard or the clock after drawing, and as the balance line is written (just before
// freefields), each of the 17 field buffers holds exactly its L printable characters
// and its zero. The program's
// own source is compiled in here so that its table, and through it the buffers, can
// be reached.
//
// One file, two programs:
//   formdemo_fuzz       a plain driver: pseudo-random streams from a seed. CTest runs a
//                       bounded number; by hand, from the build directory,
//                       `tests/formdemo_fuzz 20000 7` runs 20000 streams from seed 7,
//                       and a third argument sets the longest stream in keys.
//   formdemo_libfuzzer  the same entry point under clang's libFuzzer, built by the
//                       asan preset where the compiler offers it:
//                       `tests/formdemo_libfuzzer -max_total_time=600 CORPUS`.
// A failure names its stream and shows the end of its transcript; the same count and
// seed fail at the same stream again. The program runs in the build's demos directory,
// where its screen images are: a sanitizer report in the middle of a run leaves
// libFuzzer's crash file there unless -artifact_prefix= says otherwise.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <tesk/forms/fieldtable.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include "demos/formdemo.cpp"  // NOLINT: for its field table, in an unnamed namespace
#include "tests/sweep/formdemo_run.h"
#include "tests/sweep/hostwatch.h"

namespace tesk {

long currentstream = -1;
long streamsended = 0, buffercheck = 0;

namespace {

// Keys that are not plain characters; Enter, Esc, Down and the page keys come more
// often, so that fields end, menus open and both pages are reached.
const uint16_t special[] = {
    keystroke::enter,
    keystroke::enter,
    keystroke::esc,
    keystroke::esc,
    keystroke::tab,
    keystroke::backtab,
    keystroke::backspace,
    keystroke::home,
    keystroke::up,
    keystroke::pgup,
    keystroke::left,
    keystroke::right,
    keystroke::end,
    keystroke::down,
    keystroke::pgdn,
    keystroke::ins,
    keystroke::del,
    keystroke::pgdn,
    keystroke::pgup,
    keystroke::down,
    keystroke::enter,
    0x3B00,
    0x3C00,
    0x3D00,
    0x3E00,
    0x3F00,
    0x4000,
    0x4100,
    0x4200,
    0x4300,
    0x4400,  // F1-F10
    0x5400,
    0x5E00,
    0x6800,  // Shift-, Ctrl-, Alt-F1
    0x2004,
    0x1205,
    0x2D18,
    0x2D00,
    0x1F13,  // Ctrl-D, Ctrl-E, Ctrl-X, Alt-X, Ctrl-S
    0x00E9,
    0x0001,
    0x000C,  // characters that cannot be typed
};

// From wherever the program is, these leave it: Esc finishes a field and opens the
// end-of-form menu (in a menu it brings up the hint); Home and Up pick a menu's last
// item: "Quit" in the end-of-form menu, "Stop searching" in the record menu, "Exit
// program" in the closing menu. The waits let every pop-up and the help box run out
// before the next keys come.
void leaving(Script& s) {
    for (int round = 0; round < 6; round++) {
        s.wait(21).keys("Esc");
        for (int i = 0; i < 4; i++) s.wait(5).keys("Home Up Enter");
    }
}

// formdemo reads its screen images from the current directory; the fuzzer's own files
// (corpus, crash reports) stay relative to the directory it was started in.
std::string home;
void indemos(bool in) {
    if (home.empty()) {
        char here[4096];
        if (!getcwd(here, sizeof here)) std::abort();
        home = here;
    }
    if (chdir(in ? TESK_DEMOS_DIR : home.c_str()) != 0) {
        std::perror(in ? TESK_DEMOS_DIR : home.c_str());
        std::exit(2);
    }
}

[[noreturn]] void fail(const std::string& what, const Transcript* t = nullptr) {
    indemos(false);
    if (t) std::fprintf(stderr, "%s\n", t->text.substr(t->text.size() > 6000 ? t->text.size() - 6000 : 0).c_str());
    std::fprintf(stderr, "formdemo_fuzz: %s (stream %ld)\n", what.c_str(), currentstream);
    std::abort();
}

// Each buffer: exactly L characters, all printable, then the zero.
void checkbuffers(const char* when) {
    for (const FieldDef& f : record) {
        const char* buf = *f.bufvar;
        if (!buf || buf == damageguard()) return;  // not allocated yet, or released
    }
    for (const FieldDef& f : record) {
        const char* buf = *f.bufvar;
        const size_t length = size_t(fieldlength(f));
        if (std::strlen(buf) != length) fail(std::string("a buffer lost its length ") + when + ": [" + buf + "]");
        for (size_t i = 0; i < length; i++)
            if (uint8_t(buf[i]) < 0x20 || uint8_t(buf[i]) > 0x7E)
                fail(std::string("a buffer holds a character that cannot be typed ") + when + ": [" + buf + "]");
    }
    buffercheck++;
}

void fuzzone(const uint8_t* data, size_t size) {
    Script s;
    s.start = userstart();
    s.outputisconsole = false;
    s.timeout = 30'000000;  // after the last key: the program must have ended by then
    // "Edit this record" first, so that most streams start in the form.
    s.at(0.5).keys("Enter");
    for (size_t i = 0; i < size; i++) {
        const uint8_t b = data[i];
        if (b < 0x20) s.wait(0.02).key(uint8_t("0123456789.-,"[b % 13]));  // amounts, too
        else if (b < 0x80) s.wait(0.02).key(uint16_t(0x20 + b % 95));
        else if (b < 0xE8) s.wait(0.02).key(special[b % std::size(special)]);
        else if (b < 0xFC) s.wait((b - 0xE8) * 0.25);  // up to 5 seconds: pop-ups run out
        else if (b < 0xFF) s.wait(21);                 // the help box runs out
        else s.wait(600);                              // the blanker comes on
    }
    leaving(s);

    freshprogram();
    HeadlessHost host(s);
    HostWatch watch(host);
    // The buffers change only under code that draws them again, so of a run of idle
    // looks, with nothing drawn in between, the first is checked.
    bool wasidle = false;
    watch.onpoll = [&wasidle](bool idle) {
        if (!idle || !wasidle) checkbuffers("while the program waited");
        wasidle = idle;
    };
    watch.onoutput = [] { checkbuffers("as the balance was written"); };
    indemos(true);
    const Transcript t = host.runwith([&] {
        watch.install();
        formdemo();
    });
    indemos(false);
    if (t.status != 0) fail("the program ended with status " + std::to_string(t.status), &t);
    static const std::regex wellformed(R"(\*\*\* Balance: \$(\d{1,3}(,\d{3})*)\.\d\d(Dr|Cr)\n\n)");
    if (!std::regex_match(t.output, wellformed)) fail("a malformed balance line: " + t.output, &t);
    if (heapblocks() != 0) fail("memory held after the end", &t);
    if (!guardintact()) fail("the damage guard was written", &t);
    streamsended++;
}

}  // namespace
}  // namespace tesk

// libFuzzer's entry point, called by the bounded run's own driver as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tesk::fuzzone(data, size);
    return 0;
}

#ifndef TESK_LIBFUZZER
int main(int argc, char** argv) {
    const long streams = argc > 1 ? std::atol(argv[1]) : 40;
    const unsigned seed = argc > 2 ? unsigned(std::atol(argv[2])) : 1u;
    const long longest = argc > 3 ? std::atol(argv[3]) : 600;
    std::mt19937 rng(seed);
    std::vector<uint8_t> input;
    for (long i = 0; i < streams; i++) {
        tesk::currentstream = i;
        input.resize(1 + rng() % size_t(longest));
        for (auto& b : input) b = uint8_t(rng());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("formdemo_fuzz: %ld streams from seed %u ended, %ld buffer checks\n", tesk::streamsended, seed,
                tesk::buffercheck);
    return 0;
}
#endif

// Key streams into the field editor, against every kind of filter, fields without a
// filter or without anything editable, and wide fields, scrolling or not.
//
// One file, two programs:
//   editor_fuzz       a plain driver: pseudo-random inputs from a fixed seed. CTest runs
//                     a bounded number; by hand, `editor_fuzz 200000 7` runs 200000
//                     inputs from seed 7.
//   editor_libfuzzer  the same entry point under clang's libFuzzer, built by the asan
//                     preset where the compiler offers it:
//                     `editor_libfuzzer -max_total_time=600 corpusdir` runs ten minutes.
//
// An input is: a field kind, flags (advance, validator), an initial text, then keys.
// Every input must end without a crash, a sanitizer report or a fatal end (a field size
// violation among them), and after every edit the buffer holds exactly its L
// characters and its zero, the screen has changed only in the field's own cells, the
// tracking flag is back and the editor's memory is released.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/filters.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>

namespace tesk {

long currentrun = -1;             // the plain driver's input, to run it again
long edits = 0, validations = 0;  // what the inputs reached, for the driver's summary

namespace {

int16_t refuseall(int16_t, int16_t) { return 0; }

struct Kind {
    CharFilter filter;
    int16_t width;
};
const Kind kinds[] = {
    {printfilter, 10},  {upperfilter, 8},    {digitfilter, 5},    {numberfilter, 6},   {moneyfilter, 12},
    {yesnofilter, 1},   {phonefilter, 14},   {nullptr, 7},        {refuseall, 4},      {printfilter, 0},
    {printfilter, -15}, {upperfilter, -15},  {numberfilter, -15}, {moneyfilter, -1},   {nullptr, -20},
    {printfilter, -80}, {printfilter, -100}, {digitfilter, -15},  {phonefilter, -100}, {yesnofilter, -3},
};

const uint16_t special[] = {
    keystroke::enter,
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
    0x3B00,
    0x3C00,
    0x3D00,
    0x3E00,
    0x3F00,
    0x4300,
    0x4400,  // F1-F5, F9, F10
    0x5400,
    0x5E00,
    0x6800,  // Shift-, Ctrl-, Alt-F1
    0x2004,
    0x1205,
    0x2D18,
    0x2D00,  // Ctrl-D, Ctrl-E, Ctrl-X, Alt-X
    0x00E9,
    0x0001,  // characters that cannot be typed
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "editor_fuzz: %s (input %ld)\n", what, currentrun);
    std::abort();
}

int validatorcalls;
int16_t validator(char* text, int16_t, int16_t, int16_t width, int mode) {
    if (std::strlen(text) != size_t(width)) fail("validator given a text of the wrong length");
    validatorcalls++;
    validations++;
    switch (mode) {
    case 2:  // an input-assistance menu putting its choice in
        if (text[0] == 12) text[0] = '?';
        return 1;
    case 3: return int16_t(validatorcalls % 2);
    default: return 1;
    }
}
int16_t accepting(char* t, int16_t c, int16_t r, int16_t w) { return validator(t, c, r, w, 1); }
int16_t assisting(char* t, int16_t c, int16_t r, int16_t w) { return validator(t, c, r, w, 2); }
int16_t alternating(char* t, int16_t c, int16_t r, int16_t w) { return validator(t, c, r, w, 3); }
const FieldHook validators[] = {nullptr, accepting, assisting, alternating};

std::vector<uint16_t> screencells() {
    const ScreenGeometry g = screengeometry();
    std::vector<uint16_t> s(2000);
    for (size_t i = 0; i < s.size(); i++) s[i] = peek(g.segment, uint16_t(g.pageoffset + i * 2));
    return s;
}

void fuzzone(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const Kind& kind = kinds[data[0] % std::size(kinds)];
    const int16_t advance = data[1] & 1;
    const FieldHook validate = validators[(data[1] >> 1) & 3];
    const int16_t width = kind.width;
    const int16_t length = width < 0 ? int16_t(80) : width;
    size_t at = 2;
    const size_t initiallength = data[at++] % (size_t(length) + 1);
    std::string initial;
    for (; initial.size() < initiallength && at < size; at++) initial += data[at] ? char(data[at]) : ' ';

    Script script;
    script.timeout = 25'000000;
    for (; at < size; at++) {
        const uint8_t b = data[at];
        script.wait(0.05).key(b < 0xD0 ? uint16_t(0x20 + b % 95) : special[b % std::size(special)]);
    }

    formsrestart();
    validatorcalls = 0;
    HeadlessHost host(script);
    const Transcript t = host.runwith([&] {
        coninit(0);
        char* buf = nullptr;
        const int16_t shown = width < 0 ? int16_t(-width > 80 ? 80 : -width) : width;
        const int16_t col = shown > 60 ? 0 : 10, row = 5;
        const FieldDef def{&buf, initial.c_str(), col, row, width, nullptr, kind.filter, validate};
        allocfields(&def, 1);
        // Form navigation calls the editor again and again on its fields.
        for (int call = 0; call < 4; call++) {
            const std::vector<uint16_t> before = screencells();
            const size_t blocks = heapblocks();
            const int16_t tracking = console.tracking;
            editfield(buf, col, row, width, advance, kind.filter, validate);
            edits++;
            if (std::strlen(buf) != size_t(length)) fail("the buffer lost its length");
            if (heapblocks() != blocks) fail("the editor kept memory");
            if (console.tracking != tracking) fail("the tracking flag was not put back");
            if (!guardintact()) fail("the damage guard was written");
            const std::vector<uint16_t> after = screencells();
            for (int i = 0; i < 2000; i++) {
                const bool infield = i >= row * 80 + col && i < row * 80 + col + shown;
                if (!infield && before[size_t(i)] != after[size_t(i)]) fail("a cell outside the field changed");
            }
        }
    });
    if (t.status != 0 && t.status != -1) {
        std::fprintf(stderr, "%s\n", t.text.c_str());
        fail("the program ended");
    }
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
    const long runs = argc > 1 ? std::atol(argv[1]) : 300;
    const unsigned seed = argc > 2 ? unsigned(std::atol(argv[2])) : 1u;
    std::mt19937 rng(seed);
    std::vector<uint8_t> input;
    for (long i = 0; i < runs; i++) {
        tesk::currentrun = i;
        input.resize(3 + rng() % 400);
        for (auto& b : input) b = uint8_t(rng());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("editor_fuzz: %ld inputs from seed %u, %ld edits ended, %ld validations\n", runs, seed, tesk::edits,
                tesk::validations);
    return 0;
}
#endif

// A small program for the terminal tests: shows every key it reads, as DOS gives it,
// with the shift flags; "x" ends it normally, "q" ends it through exit from a few
// calls down, after a line on standard output; "t" throws from as deep; Ctrl-P prints
// 2000 numbered lines.
#include <cstdio>
#include <stdexcept>
#include <string>

#include <tesk/host/live/live.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

uint16_t readkey() {
    Regs r;
    r.ah = 0x08;
    int86(0x21, r);
    if (r.al) return r.al;
    int86(0x21, r);
    return uint16_t(r.al << 8);
}

uint8_t shiftflags() {
    Regs r;
    r.ah = 0x02;
    int86(0x16, r);
    return r.al;
}

[[noreturn]] void leave(int depth) {
    if (depth > 0) leave(depth - 1);
    stdputs("keyecho: leaving from deep inside\n");
    pcexit(1);
}

void fail(int depth) {
    if (depth > 0) fail(depth - 1);
    throw std::runtime_error("the key file is gone");
}

int keyecho() {
    viddetect(&vidinfo);
    vidclear(0x07, &vidinfo);
    vidbox(0, 0, 2, 39, 0x0F, &vidinfo);
    vidputstr("Key echo", 1, 2, 0x0F, &vidinfo);
    for (int n = 0;; n++) {
        const uint16_t k = readkey();
        char line[40];
        std::snprintf(line, sizeof line, "%02d key %04X shifts %02X ", n % 100, k, shiftflags());
        vidputstr(line, 3 + n % 20, 2, 0x07, &vidinfo);
        if (k == 'x') return 0;
        if (k == 'q') leave(5);
        if (k == 't') fail(5);
        if (k == 0x10) {
            for (int i = 1; i <= 2000; i++) {
                char out[80];  // 70 bytes a line: 140 KB in all
                std::snprintf(out, sizeof out, "line %04d of 2000 %s\n", i, std::string(52, '.').c_str());
                stdputs(out);
            }
        }
    }
}

}  // namespace

}  // namespace tesk

int main() { return tesk::livemain(tesk::keyecho); }

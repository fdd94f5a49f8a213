// A small program for the code page tests: shows the codes given in hex on its command
// line (rows 1 and 2) and puts the code of every character typed on the rows from 4, 64
// a row, as the PC's screen holds them; row 0 names the code page and counts the keys.
// Tab switches to the page named second on the command line (drawing nothing), Enter
// ends it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tesk/host/live/live.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

std::string codes;  // the codes to show
int switchto = 0;   // the page Tab switches to

uint16_t readkey() {
    Regs r;
    r.ah = 0x08;
    int86(0x21, r);
    if (r.al) return r.al;
    int86(0x21, r);
    return uint16_t(r.al << 8);
}

void heading(int keys) {
    char line[40];
    std::snprintf(line, sizeof line, "page %d keys %d ", activecodepage(), keys);
    vidputstr(line, 0, 0, 0x07, &vidinfo);
}

int pageecho() {
    viddetect(&vidinfo);
    vidclear(0x07, &vidinfo);
    constexpr int perrow = 64;
    for (size_t i = 0; i < codes.size() && i < 2 * perrow; i++)
        vidputcell(uint8_t(codes[i]), 1 + int(i) / perrow, int(i) % perrow, 0x07, &vidinfo);
    heading(0);
    for (int n = 0;;) {
        const uint16_t k = readkey();
        if (k == '\r') return 0;
        if (k == '\t') {
            setcodepage(switchto);  // and nothing drawn: the host redraws by itself
            continue;
        }
        if (k > 0xFF || n >= perrow * 20) continue;
        vidputcell(k, 4 + n / perrow, n % perrow, 0x07, &vidinfo);
        heading(++n);
    }
}

}  // namespace

}  // namespace tesk

int main(int argc, char** argv) {
    const std::string hex = argc > 1 ? argv[1] : "";
    for (size_t i = 0; i + 1 < hex.size(); i += 2) tesk::codes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    tesk::switchto = argc > 2 ? std::atoi(argv[2]) : 437;
    return tesk::livemain(tesk::pageecho);
}

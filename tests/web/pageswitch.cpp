// A small program for the browser tests: a Russian name in code page 866, then, at a
// key, the PC switched to 737 and a Greek name beside it; at a second key back to 866
// with nothing drawn; a third key ends it.
#include <tesk/host/live/live.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

void waitkey() {
    Regs r;
    r.ah = 0x08;
    int86(0x21, r);
    if (!r.al) int86(0x21, r);
}

void show(const char* utf8, int row, int page) {
    vidputstr(encodepage(page, utf8, '?').c_str(), row, 2, 0x0F, &vidinfo);
}

int pageswitch() {
    setcodepage(866);
    viddetect(&vidinfo);
    vidclear(0x07, &vidinfo);
    show("Чайковский, Пётр Ильич ░▒▓", 1, 866);
    waitkey();
    setcodepage(737);
    show("Σωκράτης, Αθηναίος", 2, 737);
    waitkey();
    setcodepage(866);
    waitkey();
    return 0;
}

}  // namespace

}  // namespace tesk

int main() { return tesk::livemain(tesk::pageswitch); }

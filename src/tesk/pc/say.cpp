// What a screen reader should hear, handed to the host in UTF-8.
#include <string_view>

#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>

namespace tesk {

const char* sayname(Say kind) {
    switch (kind) {
    case Say::field: return "field";
    case Say::menu: return "menu";
    case Say::choice: return "choice";
    case Say::message: return "message";
    case Say::help: return "help";
    case Say::refusal: return "refusal";
    }
    return "message";
}

void announce(Say kind, const char* codes, int row, int col) {
    Host* h = gethost();
    if (!h || !codes) return;
    Announcement a;
    a.kind = kind;
    // One line of text: the codes below the blank show as glyphs on the screen, but a
    // reader hears them as nothing worth saying.
    std::string plain;
    for (const char* p = codes; *p; p++) plain += uint8_t(*p) < 0x20 || *p == 0x7F ? ' ' : *p;
    a.text = decodepage(activecodepage(), plain);
    a.row = uint8_t(row < 0 ? 0 : row > 255 ? 255 : row);
    a.col = uint8_t(col < 0 ? 0 : col > 255 ? 255 : col);
    h->announce(a);
}

}  // namespace tesk

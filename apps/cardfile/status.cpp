#include "status.h"

#include <cstdint>
#include <cstring>

#include <tesk/console/state.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

#include "screens.h"
#include "values.h"

namespace cardfile {

namespace {

constexpr int factrow = keyrow - 1;
constexpr int columns = tesk::textscreen::columns;
std::string fact;
uint8_t under[columns * 2];  // the row as it was before the fact
uint8_t mine[columns * 2];   // the row as the fact drew it

bool stillmine() {
    uint8_t now[columns * 2];
    tesk::vidgetcells(now, factrow, 0, columns, tesk::console.video);
    return std::memcmp(now, mine, sizeof now) == 0;
}

}  // namespace

void sayfact(const std::string& text) {
    // A screen drawn since the last fact is what a clear gives back.
    if (fact.empty() || !stillmine()) tesk::vidgetcells(under, factrow, 0, columns, tesk::console.video);
    // Appended, not joined with +: GCC 12 at -O3 warns falsely on the joined text.
    std::string t(1, ' ');
    t += topc(text);
    for (size_t c = 0; c < size_t(columns); c++) {
        mine[2 * c] = uint8_t(c < t.size() ? t[c] : ' ');
        mine[2 * c + 1] = uint8_t(tesk::console.palette[1]);
    }
    tesk::vidputcells(mine, factrow, 0, columns, tesk::console.video);
    tesk::announce(tesk::Say::message, t.c_str() + 1, factrow, 1);
    fact = text;
}

bool saying(const std::string& text) { return !fact.empty() && fact == text && stillmine(); }

void clearfact() {
    if (fact.empty()) return;
    if (stillmine()) tesk::vidputcells(under, factrow, 0, columns, tesk::console.video);
    fact.clear();
}

}  // namespace cardfile

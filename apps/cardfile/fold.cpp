#include "fold.h"

#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace cardfile {

namespace {

// The letter a search takes for c and its other cases: Unicode's small letter, with
// Greek's final sigma as any other and Turkish's dotless i as i, so that I, ı, İ and i
// all find each other.
char32_t small(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c == U'ς') return U'σ';
    if (c == U'ı') return U'i';
    return tesk::lowercase(c);
}

}  // namespace

std::string fold(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        const char32_t c = tesk::getutf8(utf8, i);
        if (c == tesk::badutf8) {
            out.append(utf8, at, i - at);
            continue;
        }
        tesk::pututf8(out, small(c));
    }
    return out;
}

}  // namespace cardfile

/*
 * Wraps terminfo lookups so that absent and wrongly typed capabilities look alike to callers; the
 * lookups read the library's current entry, so setup must succeed first.
 */
#include <tesk/video/host/terminfo.h>

#include <term.h>

#include <cstring>

namespace tesk::terminfo {

int setup(const char* term, int fd) {
    // setupterm overwrites the global cur_term, so the old entry is saved here to be freed
    // afterwards.
    TERMINAL* const old = cur_term;
    int err = 0;
    if (setupterm(term, fd, &err) != 0) return err;
    // Each entry loaded replaces the one before (tests load one per terminal type).
    if (old && old != cur_term) del_curterm(old);
    return 1;
}

const char* string(const char* name) {
    const char* s = tigetstr(name);
    return !s || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

bool flag(const char* name) { return tigetflag(name) > 0; }

int number(const char* name) {
    const int n = tigetnum(name);
    return n >= 0 ? n : -1;
}

std::string stripped(const char* cap) {
    std::string out;
    if (!cap) return out;
    for (size_t i = 0; cap[i]; i++) {
        if (cap[i] == '$' && cap[i + 1] == '<') {
            if (const char* close = std::strchr(cap + i, '>')) {
                // Lands on the '>' and the loop's increment steps past it: "a$<5>b" jumps from 1
                // to 4 and gives "ab". An unclosed "$<" is copied as it stands.
                i = size_t(close - cap);
                continue;
            }
        }
        out += cap[i];
    }
    return out;
}

std::string get(const char* name) { return stripped(string(name)); }

std::string param(const std::string& cap, int a, int b) {
    if (cap.empty()) return {};
    // Copies the result out of the library's own buffer, which a later tiparm call may overwrite.
    return stripped(tiparm(cap.c_str(), a, b));
}

}  // namespace tesk::terminfo

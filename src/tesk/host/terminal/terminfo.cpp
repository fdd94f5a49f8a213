/*
 * Loads a terminal's terminfo entry and turns it into the TermCaps that say how to drive it. The
 * lookups read the entry that setup made current through the global cur_term, so setup must
 * succeed before terminfocaps runs. Absent capabilities become null, false, -1 or an empty string.
 */
#include <tesk/host/terminal/internal/terminfo.h>

#include <langinfo.h>
#include <strings.h>
#include <term.h>

#include <tesk/host/frame/capstring.h>

namespace tesk::terminfo {

int setup(const char* term, int fd) {
    TERMINAL* const old = cur_term;
    int err = 0;
    if (setupterm(term, fd, &err) != 0) return err;
    // Each entry loaded replaces the one before (tests load one per terminal type).
    if (old && old != cur_term) del_curterm(old);
    return 1;
}

// tigetstr gives null for an absent capability and -1 cast to a pointer for a name that is no
// string capability; both become null here.
const char* string(const char* name) {
    const char* s = tigetstr(name);
    return !s || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

bool flag(const char* name) { return tigetflag(name) > 0; }

int number(const char* name) {
    const int n = tigetnum(name);
    return n >= 0 ? n : -1;
}

std::string get(const char* name) { return nopadding(string(name)); }

}  // namespace tesk::terminfo

namespace tesk {

TermCaps terminfocaps(bool nocolour) {
    TermCaps c;
    const auto raw = [](const char* name) {
        const char* s = terminfo::string(name);
        return std::string(s ? s : "");
    };
    c.cup = raw("cup");
    c.cuf = raw("cuf");
    c.el = terminfo::get("el");
    c.clear = terminfo::get("clear");
    c.civis = terminfo::get("civis");
    c.cnorm = terminfo::get("cnorm");
    c.cvvis = terminfo::get("cvvis");
    c.sgr0 = terminfo::get("sgr0");
    c.bold = terminfo::string("bold");
    c.underline = terminfo::string("smul");
    c.blink = terminfo::string("blink");
    c.reverse = terminfo::string("rev");
    const char* codeset = nl_langinfo(CODESET);
    // nl_langinfo answers for the locale in force, so setlocale must have run for the user's
    // codeset to count.
    c.utf8 = !strcasecmp(codeset, "UTF-8") || !strcasecmp(codeset, "utf8");
    c.acsc = terminfo::get("acsc");
    c.smacs = terminfo::get("smacs");
    c.rmacs = terminfo::get("rmacs");
    c.enacs = terminfo::get("enacs");
    // With no way back out of the alternate character set, it must not be entered.
    if (c.rmacs.empty()) c.smacs.clear();
    c.bce = terminfo::flag("bce");
    const bool am = terminfo::flag("am"), xenl = terminfo::flag("xenl");
    c.wraps = am && xenl;
    c.lastcellscrolls = am && !xenl;
    // Colour as curses would allow it: colours, pairs and a way to set them.
    const int colours = terminfo::number("colors"), pairs = terminfo::number("pairs");
    const bool settable = (terminfo::string("setaf") && terminfo::string("setab")) ||
                          (terminfo::string("setf") && terminfo::string("setb"));
    // Both limits must hold: 256 colours with 64 pairs falls through to colours8, and an absent
    // number, -1, fails every test.
    if (!nocolour && settable) {
        if (colours >= 256 && pairs >= 128) c.depth = Depth::colours256;
        else if (colours >= 16 && pairs >= 128) c.depth = Depth::colours16;
        else if (colours >= 8 && pairs >= 64) c.depth = Depth::colours8;
    }
    return c;
}

}  // namespace tesk

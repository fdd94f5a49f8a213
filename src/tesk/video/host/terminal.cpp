// The terminal host: the modelled PC on the controlling terminal, through ncursesw for
// output. Input is read from the tty directly and decoded by keydecode, so Esc and the
// modified keys behave the same whatever the terminfo entry says.
#include <tesk/video/host/terminal.h>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include <tesk/video/host/cp437.h>
#include <tesk/video/host/keydecode.h>
#include <tesk/video/host/keys.h>
#include <tesk/video/pc/host.h>

namespace tesk {

// ---- Colours -------------------------------------------------------------------------

namespace {

// The PC's 16 colours as the VGA shows them.
const uint32_t pcrgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                            0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

uint32_t xtermrgb(int i) {
    if (i < 232) {
        static const int level[6] = {0, 95, 135, 175, 215, 255};
        const int n = i - 16;
        return uint32_t(level[n / 36] << 16 | level[n / 6 % 6] << 8 | level[n % 6]);
    }
    const int g = 8 + 10 * (i - 232);
    return uint32_t(g << 16 | g << 8 | g);
}

}  // namespace

namespace {

int nearest256(uint8_t pc) {
    const uint32_t want = pcrgb[pc & 15];
    int best = 16;
    long bestd = -1;
    for (int i = 16; i < 256; i++) {
        const uint32_t have = xtermrgb(i);
        long d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const long e = long(want >> shift & 0xFF) - long(have >> shift & 0xFF);
            d += e * e;
        }
        if (bestd < 0 || d < bestd) {
            bestd = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

int xterm256(uint8_t pc) {
    // Asked for every changed cell: the 16 answers are worked out once.
    static const auto table = [] {
        std::array<int16_t, 16> t{};
        for (int i = 0; i < 16; i++) t[size_t(i)] = int16_t(nearest256(uint8_t(i)));
        return t;
    }();
    return table[pc & 15];
}

int ansicolour(uint8_t pc) {
    // Blue and red swap places: the PC counts BGR, ANSI RGB.
    return (pc & 8) | (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2;
}

CellLook celllook(uint8_t attr, Depth depth) {
    CellLook l;
    if (depth == Depth::mono) {
        // The monochrome adapter: only a few attributes differ from normal.
        switch (attr & 0x77) {
        case 0x00: l.invisible = true; return l;
        case 0x70: l.reverse = true; break;
        case 0x01: l.underline = true; break;
        default: break;
        }
        l.bold = (attr & 0x08) && !l.reverse;
        l.blink = attr & 0x80;
        return l;
    }
    const uint8_t fg = attr & 0x0F, bg = attr >> 4 & 0x07;
    l.blink = attr & 0x80;
    switch (depth) {
    case Depth::colours256:
        l.fg = int16_t(xterm256(fg));
        l.bg = int16_t(xterm256(bg));
        break;
    case Depth::colours16:
        l.fg = int16_t(ansicolour(fg));
        l.bg = int16_t(ansicolour(bg));
        break;
    default:
        l.fg = int16_t(ansicolour(fg & 7));
        l.bg = int16_t(ansicolour(bg));
        l.bold = fg & 8;
        break;
    }
    return l;
}

char32_t screenglyph(uint8_t code) { return code == 0 || code == 0xFF ? U' ' : cp437[code]; }

namespace {

// ---- Settings ------------------------------------------------------------------------

struct Settings {
    Adapter adapter = Adapter::ega;
    uint8_t rows = 25;
    bool nocolour = false;
    uint64_t failallocation = 0;  // a testing aid: this heap allocation fails (0: none)
};

const char* progname() { return program_invocation_short_name; }

bool readsettings(Settings& s) {
    if (const char* a = std::getenv("TESK_ADAPTER"); a && *a) {
        if (!std::strcmp(a, "vga")) s.adapter = Adapter::ega;
        else if (!std::strcmp(a, "cga")) s.adapter = Adapter::cga;
        else if (!std::strcmp(a, "mono")) s.adapter = Adapter::mono;
        else {
            std::fprintf(stderr, "%s: TESK_ADAPTER must be vga, cga or mono, not \"%s\"\n", progname(), a);
            return false;
        }
    }
    if (const char* r = std::getenv("TESK_ROWS"); r && *r) {
        if (!std::strcmp(r, "25")) s.rows = 25;
        else if (!std::strcmp(r, "43")) s.rows = 43;
        else if (!std::strcmp(r, "50")) s.rows = 50;
        else {
            std::fprintf(stderr, "%s: TESK_ROWS must be 25, 43 or 50, not \"%s\"\n", progname(), r);
            return false;
        }
        if (s.rows != 25 && s.adapter != Adapter::ega) {
            std::fprintf(stderr, "%s: TESK_ROWS=%s needs TESK_ADAPTER=vga\n", progname(), r);
            return false;
        }
    }
    if (const char* f = std::getenv("TESK_FAIL_ALLOCATION"); f && *f) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(f, &end, 10);
        if (*f < '1' || *f > '9' || *end || errno == ERANGE) {
            std::fprintf(stderr, "%s: TESK_FAIL_ALLOCATION must be a count from 1, not \"%s\"\n", progname(), f);
            return false;
        }
        s.failallocation = n;
    }
    const char* nc = std::getenv("NO_COLOR");
    s.nocolour = nc && *nc;
    return true;
}

// ---- What the signal handlers use: plain data, written once at start-up ---------------

int ttyfd = -1;
termios savedmode;
char restorebytes[256];
size_t restorelen = 0;
char enterbytes[64];  // what takes the alternate screen again after a stop
size_t enterlen = 0;
volatile sig_atomic_t active = 0;  // the terminal is ours and must be given back
volatile sig_atomic_t winched = 0;
volatile sig_atomic_t continued = 0;

// Console output kept for the scrollback, already in UTF-8, in a ring of plain data so
// that a fatal signal can still show it. The count moves only after the bytes are in
// place; a signal in the middle of a wrapped append may spoil the oldest few bytes.
constexpr size_t keptbound = 65536;
char kept[keptbound];
std::atomic<size_t> keptcount{0};  // bytes ever kept since the last showing
static_assert(std::atomic<size_t>::is_always_lock_free);

const int fatalsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
struct sigaction previous[sizeof fatalsignals / sizeof fatalsignals[0]];

// Safe in a signal handler; on a descriptor set not to block it gives up when full.
void writeall(int fd, const char* s, size_t n) {
    while (n) {
        const ssize_t w = write(fd, s, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        n -= size_t(w);
    }
}

// Writes the kept output to fd, oldest first; safe in a signal handler.
void showkept(int fd) {
    const size_t count = keptcount;
    if (!count) return;
    size_t start = 0, length = count;
    if (count > keptbound) {
        start = count % keptbound;
        length = keptbound;
        // The oldest character may have lost its first bytes to the ring.
        for (int i = 0; i < 3 && (uint8_t(kept[start]) & 0xC0) == 0x80; i++) {
            start = (start + 1) % keptbound;
            length--;
        }
    }
    const size_t first = std::min(length, keptbound - start);
    writeall(fd, kept + start, first);
    writeall(fd, kept, length - first);
}

// Gives the terminal back from a signal handler: nothing that can block, nothing that
// allocates. A terminal that has gone away just fails the write. A program that ends
// here also shows what it wrote to the console, as a normal end does.
void restorefromsignal(bool ending) {
    if (!active || ttyfd < 0) return;
    active = 0;
    const int flags = fcntl(ttyfd, F_GETFL);
    if (flags >= 0) fcntl(ttyfd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t w = write(ttyfd, restorebytes, restorelen);
    (void)w;
    tcsetattr(ttyfd, TCSANOW, &savedmode);
    tcflush(ttyfd, TCIFLUSH);
    if (flags >= 0) fcntl(ttyfd, F_SETFL, flags);
    if (ending) {
        const int outflags = fcntl(1, F_GETFL);
        if (outflags >= 0) fcntl(1, F_SETFL, outflags | O_NONBLOCK);
        showkept(1);
        if (outflags >= 0) fcntl(1, F_SETFL, outflags);
    }
}

void onfatal(int sig) {
    const int saved = errno;
    restorefromsignal(true);
    for (size_t i = 0; i < sizeof fatalsignals / sizeof fatalsignals[0]; i++)
        if (fatalsignals[i] == sig) sigaction(sig, &previous[i], nullptr);
    raise(sig);
    errno = saved;
}

void onwinch(int) { winched = 1; }
void oncont(int) { continued = 1; }

void ontstp(int) {
    const int saved = errno;
    const bool had = active;
    restorefromsignal(false);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until continued
    struct sigaction sa {};
    sa.sa_handler = ontstp;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    active = had;
    continued = 1;
    errno = saved;
}

void installsignals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onfatal;
    for (size_t i = 0; i < sizeof fatalsignals / sizeof fatalsignals[0]; i++) {
        sigaction(fatalsignals[i], &sa, &previous[i]);
        // A signal the parent chose to ignore (nohup) stays ignored.
        if (previous[i].sa_handler == SIG_IGN) sigaction(fatalsignals[i], &previous[i], nullptr);
    }
    sa.sa_handler = ontstp;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = onwinch;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = oncont;
    sigaction(SIGCONT, &sa, nullptr);
}

// Terminfo strings may carry padding ($<5>), which only tputs understands.
template <size_t size>
void addcap(char (&buf)[size], size_t& len, const char* name) {
    const char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    for (size_t i = 0; s[i]; i++) {
        if (s[i] == '$' && s[i + 1] == '<') {
            const char* close = std::strchr(s + i, '>');
            if (close) {
                i = size_t(close - s);
                continue;
            }
        }
        if (len < size) buf[len++] = s[i];
    }
}

const char* stringcap(const char* name) {
    const char* s = tigetstr(name);
    return !s || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// A cell as compared with the shadow: the three blank codes are one.
uint16_t shown(uint8_t ch, uint8_t at) { return uint16_t(at << 8 | (ch == 0 || ch == 0xFF ? 0x20 : ch)); }
constexpr uint16_t unknowncell = 0xFFFF;  // never a shown cell: 0xFF is shown as 0x20

bool blankcell(uint16_t cell, const CellLook& l) { return l.invisible || (cell & 0xFF) == 0x20; }

// A blank shows only its background, unless underlined or reversed.
bool sameblank(const CellLook& a, const CellLook& b) {
    if (a.underline != b.underline || a.reverse != b.reverse || a.bg != b.bg) return false;
    return (!a.underline && !a.reverse) || a.fg == b.fg;
}

void addglyph(std::string& out, uint16_t cell, const CellLook& l) {
    const char32_t g = l.invisible ? U' ' : screenglyph(uint8_t(cell));
    if (g < 0x80) out += char(g);
    else pututf8(out, g);
}

// Terminfo strings without their padding ($<5>), which only tputs understands.
void addstripped(std::string& out, const char* s) {
    for (size_t i = 0; s[i]; i++) {
        if (s[i] == '$' && s[i + 1] == '<') {
            if (const char* close = std::strchr(s + i, '>')) {
                i = size_t(close - s);
                continue;
            }
        }
        out += s[i];
    }
}

int64_t monotonic() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// ---- The host ------------------------------------------------------------------------

constexpr int64_t escwait = 25000;   // a lone Esc is the Esc key after this long
constexpr int64_t tick = biostick;   // one BIOS clock tick
constexpr int64_t frame = 16000;     // redraws while the program is busy drawing
constexpr size_t biosbuffer = 15;    // keystrokes the BIOS buffer holds
constexpr size_t queuebound = 4096;  // decoded keys waiting for room in it
constexpr uint8_t insertbit = 0x80;

class TerminalHost final : public Host {
public:
    int start(const Settings& s);
    void finish();

    void poll(bool idle) override;
    int64_t nowmicros() override;
    void busy(uint64_t micros) override;
    void bell() override;
    void speaker(uint32_t) override {}  // a terminal has no tone generator
    void output(const char* s, size_t n) override;
    bool outputisconsole() override { return console_; }
    [[noreturn]] void exit(int status) override;

private:
    void initcolours();
    void draw();
    void flush();
    void moveto(int r, int c, bool forglyph, const uint16_t* row, int cols, Depth depth);
    void setpen(const CellLook& want, bool blank, const CellLook* next = nullptr);
    void fullclear(const CellLook& look);
    void putcap(const char* cap);
    void notice(int rows, int cols);
    void invalidate();
    void readinput(int64_t waitmicros);
    void deliver();
    void resize();
    void resume();
    [[noreturn]] void hangup();

    SCREEN* screen_ = nullptr;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    bool nocolour_ = false;
    Depth depth_ = Depth::mono;
    bool console_ = false;

    std::vector<uint16_t> shadow_;
    bool valid_ = false;       // shadow_ matches the terminal
    uint64_t readatwait_ = 0;  // keys the program had read when the host last waited
    uint8_t lastmode_ = 0xFF, lastrows_ = 0, lastcols_ = 0;
    int cursorvis_ = -1;
    bool noticeshown_ = false;
    bool drewall_ = false;  // the last draw showed everything drawn so far
    int64_t lastdraw_ = 0;

    // What the terminal shows between frames: the rendition and the cursor (-1: not
    // known; column termcols_ is the pending wrap after the last column).
    std::string frame_;
    CellLook pen_;
    bool penknown_ = false;
    int termrow_ = -1, termcol_ = -1;
    int termrows_ = 0, termcols_ = 0;
    bool bce_ = false, wraps_ = false, lastcellscrolls_ = false;
    const char* cup_ = nullptr;
    const char* cuf_ = nullptr;
    const char* el_ = nullptr;
    const char* clear_ = nullptr;
    const char* civis_ = nullptr;
    const char* cnorm_ = nullptr;
    const char* cvvis_ = nullptr;

    KeyDecoder decoder_;
    std::vector<KeyEvent> events_;
    std::deque<KeyEvent> queue_;
    uint8_t insert_ = 0;
};

TerminalHost host;

int TerminalHost::start(const Settings& s) {
    nocolour_ = s.nocolour;
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        std::fprintf(stderr, "%s: no terminal type: TERM is not set\n", progname());
        return 2;
    }
    ttyfd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (ttyfd < 0) {
        std::fprintf(stderr, "%s: no terminal: cannot open /dev/tty\n", progname());
        return 2;
    }
    if (tcgetattr(ttyfd, &savedmode) != 0) {
        std::fprintf(stderr, "%s: no terminal: /dev/tty is not a terminal\n", progname());
        close(ttyfd);
        ttyfd = -1;
        return 2;
    }
    const int infd = dup(ttyfd);
    out_ = fdopen(ttyfd, "w");
    in_ = infd >= 0 ? fdopen(infd, "r") : nullptr;
    if (!out_ || !in_) {
        std::fprintf(stderr, "%s: no terminal: cannot open /dev/tty\n", progname());
        return 2;
    }
    // The glyphs are Unicode. Only the character type is taken from the environment, so
    // that numbers print as the PC prints them; an unset locale means plain C, which
    // today's terminals take as a UTF-8 one.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (!std::strcmp(codeset, "ANSI_X3.4-1968") || !std::strcmp(codeset, "ASCII")) std::setlocale(LC_CTYPE, "C.UTF-8");
    // Ours before ncurses looks, so it installs none of its own.
    installsignals();
    screen_ = newterm(term, out_, in_);
    if (!screen_) {
        std::fprintf(stderr, "%s: unknown terminal type \"%s\"\n", progname(), term);
        return 2;
    }
    set_term(screen_);
    const char* cup = tigetstr("cup");
    if (!cup || cup == reinterpret_cast<const char*>(-1)) {
        endwin();
        std::fprintf(stderr, "%s: terminal type \"%s\" cannot place the cursor\n", progname(), term);
        return 2;
    }
    restorelen = 0;
    restorebytes[restorelen++] = 0x18;  // CAN: ends any sequence cut short by the signal
    addcap(restorebytes, restorelen, "sgr0");
    addcap(restorebytes, restorelen, "rmcup");
    addcap(restorebytes, restorelen, "cnorm");
    enterlen = 0;
    addcap(enterbytes, enterlen, "smcup");
    active = 1;

    raw();
    noecho();
    nonl();
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    typeahead(-1);  // input is ours to read; ncurses must not peek at it
    def_prog_mode();
    initcolours();

    // Keys that this terminal's entry names, in case it sends forms of its own.
    struct Cap {
        const char* name;
        uint16_t key;
    };
    const Cap caps[] = {
        {"kcuu1", keys::up},   {"kcud1", keys::down}, {"kcub1", keys::left},   {"kcuf1", keys::right},
        {"khome", keys::home}, {"kend", keys::end},   {"kpp", keys::pgup},     {"knp", keys::pgdn},
        {"kich1", keys::ins},  {"kdch1", keys::del},  {"kcbt", keys::backtab},
    };
    for (const Cap& c : caps) {
        const char* v = tigetstr(c.name);
        if (v && v != reinterpret_cast<const char*>(-1) && v[0] == 0x1B && v[1])
            decoder_.extra.push_back({v, c.key, c.key == keys::backtab ? shiftbit : uint8_t(0)});
    }
    for (int n = 1; n <= 12; n++) {
        const std::string name = "kf" + std::to_string(n);
        const char* v = tigetstr(name.c_str());
        if (v && v != reinterpret_cast<const char*>(-1) && v[0] == 0x1B && v[1])
            decoder_.extra.push_back({v, keys::fkey(n), 0});
    }

    console_ = isatty(1);

    // From here on the host writes the screen itself; ncurses only shows its empty
    // screen once, which also sends what it keeps for its first update.
    cup_ = stringcap("cup");
    cuf_ = stringcap("cuf");
    el_ = stringcap("el");
    clear_ = stringcap("clear");
    civis_ = stringcap("civis");
    cnorm_ = stringcap("cnorm");
    cvvis_ = stringcap("cvvis");
    bce_ = tigetflag("bce") > 0;
    const bool am = tigetflag("am") > 0, xenl = tigetflag("xenl") > 0;
    wraps_ = am && xenl;
    lastcellscrolls_ = am && !xenl;
    ::wrefresh(stdscr);

    StartState st;
    st.adapter = s.adapter;
    st.mode = s.adapter == Adapter::mono ? 7 : 3;
    st.rows = s.rows;
    pcreset(st);
    if (s.failallocation) heapfailat(s.failallocation);
    sethost(this);
    invalidate();
    return 0;
}

void TerminalHost::initcolours() {
    depth_ = Depth::mono;
    if (nocolour_ || !has_colors() || start_color() == ERR) return;
    if (COLORS >= 256 && COLOR_PAIRS >= 128) depth_ = Depth::colours256;
    else if (COLORS >= 16 && COLOR_PAIRS >= 128) depth_ = Depth::colours16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64) depth_ = Depth::colours8;
}

void TerminalHost::invalidate() {
    valid_ = false;
    cursorvis_ = -1;
    penknown_ = false;
    termrow_ = termcol_ = -1;
}

void TerminalHost::putcap(const char* cap) {
    if (cap) addstripped(frame_, cap);
}

void TerminalHost::flush() {
    if (frame_.empty()) return;
    writeall(ttyfd, frame_.data(), frame_.size());
    frame_.clear();
}

// One SGR sequence with only what changes. A blank's foreground, bold and blink do not
// show, so it keeps whatever the terminal has, or takes the next glyph's at once.
void TerminalHost::setpen(const CellLook& want, bool blank, const CellLook* next) {
    CellLook w = want.invisible ? CellLook{} : want;
    bool free = blank && !w.underline && !w.reverse;
    if (free && next && next->bg == w.bg && !next->underline && !next->reverse) {
        w.fg = next->fg;
        w.bold = next->bold;
        w.blink = next->blink;
        free = false;
    }
    const bool reset = !penknown_ || (pen_.underline && !w.underline) || (pen_.reverse && !w.reverse) ||
                       (!free && ((pen_.bold && !w.bold) || (pen_.blink && !w.blink)));
    const CellLook base = reset ? CellLook{} : pen_;
    if (free) {
        w.fg = base.fg;
        w.bold = base.bold;
        w.blink = base.blink;
    }
    char params[64];
    size_t n = 0;
    const auto add = [&](const char* fmt, int v) {
        if (n) params[n++] = ';';
        const int m = std::snprintf(params + n, sizeof params - n, fmt, v);
        n = std::min(sizeof params - 1, n + size_t(std::max(m, 0)));
    };
    if (reset) add("%d", 0);
    if (w.bold && !base.bold) add("%d", 1);
    if (w.underline && !base.underline) add("%d", 4);
    if (w.blink && !base.blink) add("%d", 5);
    if (w.reverse && !base.reverse) add("%d", 7);
    if (w.fg != base.fg) {
        if (w.fg < 0) add("%d", 39);
        else if (depth_ == Depth::colours256) add("38;5;%d", w.fg);
        else add("%d", w.fg < 8 ? 30 + w.fg : 90 + w.fg - 8);
    }
    if (w.bg != base.bg) {
        if (w.bg < 0) add("%d", 49);
        else if (depth_ == Depth::colours256) add("48;5;%d", w.bg);
        else add("%d", 40 + w.bg);
    }
    if (n) {
        frame_ += "\x1b[";
        frame_.append(params, n);
        frame_ += 'm';
    }
    pen_ = w;
    penknown_ = true;
}

// The cheapest way there: nothing, the wrap after a full row, a carriage return, cells
// rewritten that already show the right thing, a relative move or a cursor address.
void TerminalHost::moveto(int r, int c, bool forglyph, const uint16_t* row, int cols, Depth depth) {
    if (termrow_ == r && termcol_ == c) return;
    if (forglyph && wraps_ && termcol_ == termcols_ && termrow_ + 1 == r && c == 0 && r < termrows_) {
        termrow_ = r;
        termcol_ = 0;
        return;
    }
    std::string best;
    addstripped(best, tiparm(cup_, r, c));
    if (termrow_ == r && termcol_ >= 0 && termcol_ < termcols_) {
        if (c == 0 && best.size() > 1) best = "\r";
        if (c > termcol_ && cuf_) {
            std::string rel;
            addstripped(rel, tiparm(cuf_, c - termcol_));
            if (rel.size() < best.size()) best = rel;
        }
        if (c > termcol_ && penknown_ && c - termcol_ < int(best.size())) {
            std::string again;
            bool ok = true;
            for (int k = termcol_; k < c && k < cols && ok; k++) {
                const uint16_t cell = row[k];
                const CellLook l = celllook(uint8_t(cell >> 8), depth);
                const CellLook w = l.invisible ? CellLook{} : l;
                ok = w == pen_ || (blankcell(cell, l) && sameblank(w, pen_));
                if (ok) addglyph(again, cell, l);
                ok = ok && again.size() < best.size();
            }
            if (ok) best = again;
        }
    }
    frame_ += best;
    termrow_ = r;
    termcol_ = c;
}

void TerminalHost::fullclear(const CellLook& look) {
    penknown_ = false;
    setpen(look, true);
    putcap(clear_);
    termrow_ = termcol_ = 0;
}

void TerminalHost::notice(int rows, int cols) {
    if (noticeshown_) return;
    termrows_ = LINES;
    termcols_ = COLS;
    fullclear(CellLook{});
    char text[80];
    const int n = std::snprintf(text, sizeof text, "Please enlarge the terminal to %d x %d", cols, rows);
    frame_.append(text, size_t(std::clamp(std::min(n, COLS), 0, int(sizeof text) - 1)));
    putcap(civis_);
    flush();
    noticeshown_ = true;
    invalidate();
}

void TerminalHost::draw() {
    lastdraw_ = monotonic();
    drewall_ = true;
    const ScreenGeometry g = screengeometry();
    const int rows = std::min<int>(g.rows, 60), cols = std::min<int>(g.columns, 132);
    if (rows > LINES || cols > COLS) return notice(rows, cols);
    if (noticeshown_) {
        noticeshown_ = false;
        invalidate();
    }
    if (g.mode != lastmode_ || rows != lastrows_ || cols != lastcols_) {
        lastmode_ = g.mode;
        lastrows_ = uint8_t(rows);
        lastcols_ = uint8_t(cols);
        invalidate();
    }
    termrows_ = LINES;
    termcols_ = COLS;
    const Depth depth = g.mode == 7 ? Depth::mono : depth_;
    const uint8_t* mem = memory();
    const auto cellat = [&](int r, int c) {
        const uint16_t off = uint16_t(g.pageoffset + (r * cols + c) * 2);
        return shown(mem[(uint32_t(g.segment) << 4) + off], mem[(uint32_t(g.segment) << 4) + uint16_t(off + 1)]);
    };
    if (!valid_) {
        // Clear in the commonest blank where the erase takes the colour, so those
        // cells need nothing more; elsewhere every cell is written.
        uint16_t clearcell = 0x0720;
        if (depth != Depth::mono && rows == termrows_ && cols == termcols_) {
            int count[256] = {};
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++) {
                    const uint16_t cell = cellat(r, c);
                    if ((cell & 0xFF) == 0x20) count[cell >> 8]++;
                }
            const int best = int(std::max_element(count, count + 256) - count);
            if (count[best]) clearcell = uint16_t(best << 8 | 0x20);
        }
        const CellLook look = celllook(uint8_t(clearcell >> 8), depth);
        const bool erasematches = depth == Depth::mono || bce_;
        fullclear(depth == Depth::mono || look.underline || look.reverse ? CellLook{} : look);
        shadow_.assign(size_t(rows) * cols, erasematches && !look.underline && !look.reverse ? clearcell : unknowncell);
        valid_ = true;
    }
    for (int r = 0; r < rows; r++) {
        uint16_t* row = &shadow_[size_t(r) * cols];
        for (int c = 0; c < cols; c++) {
            const uint16_t cell = cellat(r, c);
            if (row[c] == cell) continue;
            const CellLook l = celllook(uint8_t(cell >> 8), depth);
            const bool blank = blankcell(cell, l);
            if (blank && row[c] != unknowncell) {
                const uint16_t was = row[c];
                const CellLook wl = celllook(uint8_t(was >> 8), depth);
                if (blankcell(was, wl) && sameblank(wl.invisible ? CellLook{} : wl, l.invisible ? CellLook{} : l)) {
                    row[c] = cell;
                    continue;
                }
            }
            if (lastcellscrolls_ && r == termrows_ - 1 && c == termcols_ - 1) {
                row[c] = cell;  // writing there would scroll the screen
                continue;
            }
            // Blanks to the end of the row: one erase, where the erase takes the colour.
            const CellLook lb = l.invisible ? CellLook{} : l;
            if (blank && el_ && cols == termcols_ && !lb.underline && !lb.reverse && (bce_ || lb.bg < 0)) {
                int k = c + 1;
                for (; k < cols; k++) {
                    const uint16_t other = cellat(r, k);
                    const CellLook ol = celllook(uint8_t(other >> 8), depth);
                    if (!blankcell(other, ol) || !sameblank(ol.invisible ? CellLook{} : ol, lb)) break;
                }
                int changed = 0;
                for (int j = c; j < cols; j++) changed += row[j] != cellat(r, j);
                if (k == cols && changed > int(std::strlen(el_)) + 1) {
                    if (termrow_ == r && termcol_ == termcols_) termrow_ = termcol_ = -1;  // not from a pending wrap
                    moveto(r, c, false, row, cols, depth);
                    setpen(l, true);
                    putcap(el_);
                    for (int j = c; j < cols; j++) row[j] = cellat(r, j);
                    break;
                }
            }
            moveto(r, c, true, row, cols, depth);
            CellLook next;
            bool hasnext = false;
            if (blank && c + 1 < cols) {
                const uint16_t other = cellat(r, c + 1);
                next = celllook(uint8_t(other >> 8), depth);
                hasnext = other != row[c + 1] && !blankcell(other, next);
            }
            setpen(l, blank, hasnext ? &next : nullptr);
            addglyph(frame_, cell, l);
            row[c] = cell;
            termcol_ = c + 1;
            if (termcol_ >= termcols_) {
                if (wraps_) termcol_ = termcols_;
                else termrow_ = termcol_ = -1;
            }
        }
    }

    // The hardware cursor: hidden by bit 5 of the start line or by a place off the page.
    int vis = 0;
    if (!g.cursorhidden && g.cursorrow < rows && g.cursorcol < cols)
        vis = (g.cursorend & 0x1F) - (g.cursorstart & 0x1F) >= 3 ? 2 : 1;
    if (vis != cursorvis_) {
        // A shape believed set may not be after a resume: both are sent then.
        if (cursorvis_ < 0) putcap(vis == 1 ? (cvvis_ ? cvvis_ : cnorm_) : cnorm_);
        putcap(vis == 0 ? civis_ : vis == 2 && cvvis_ ? cvvis_ : cnorm_);
        cursorvis_ = vis;
    }
    if (vis) {
        if (termcol_ == termcols_) termrow_ = termcol_ = -1;
        moveto(g.cursorrow, g.cursorcol, false, &shadow_[size_t(g.cursorrow) * cols], cols, depth);
    }
    flush();
}

void TerminalHost::resize() {
    winched = 0;
    winsize ws{};
    if (ioctl(ttyfd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
    noticeshown_ = false;
    invalidate();
}

void TerminalHost::resume() {
    continued = 0;
    // The stop handler put the terminal back as the shell wants it; take it again.
    reset_prog_mode();
    writeall(ttyfd, enterbytes, enterlen);
    active = 1;
    resize();
}

void TerminalHost::hangup() {
    restorefromsignal(true);
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    std::_Exit(129);
}

void TerminalHost::readinput(int64_t waitmicros) {
    const timespec ts{time_t(waitmicros / 1000000), long(waitmicros % 1000000 * 1000)};
    if (queue_.size() >= queuebound) {
        // No room for more keys: the rest stays in the tty until the program takes some.
        ppoll(nullptr, 0, &ts, nullptr);
        return;
    }
    pollfd p{ttyfd, POLLIN, 0};
    const int n = ppoll(&p, 1, &ts, nullptr);
    events_.clear();
    if (n > 0 && (p.revents & POLLIN)) {
        uint8_t buf[4096];
        const ssize_t got = read(ttyfd, buf, sizeof buf);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) hangup();
        if (got > 0) keydecode(decoder_, buf, size_t(got), monotonic(), escwait, events_);
    } else if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        hangup();
    } else {
        keydecode(decoder_, nullptr, 0, monotonic(), escwait, events_);
    }
    for (const KeyEvent& e : events_) {
        if (e.kind == KeyEvent::interrupt) exit(130);  // as DOS ends a program on Ctrl-C
        if (e.kind == KeyEvent::suspend) {
            draw();
            raise(SIGTSTP);
            continue;
        }
        queue_.push_back(e);
    }
    events_.clear();
    if (continued) resume();
}

void TerminalHost::deliver() {
    while (!queue_.empty() && keyswaiting() < biosbuffer) {
        const KeyEvent e = queue_.front();
        queue_.pop_front();
        if (e.keystroke == keys::ins) insert_ ^= insertbit;  // the BIOS flips it on each Ins
        pushkey(e.keystroke);
        setshiftflags(uint8_t(insert_ | e.shifts));
    }
}

void TerminalHost::poll(bool idle) {
    if (continued) resume();
    if (winched) resize();
    if (!idle) {
        if (monotonic() - lastdraw_ >= frame) draw();
        else drewall_ = false;
        readinput(0);
        deliver();
        return;
    }
    // Nothing drawn may stay unshown while the host waits; with nothing drawn since a
    // draw that showed everything, there is nothing to look for.
    if (!drewall_ || !valid_) draw();
    deliver();
    // With keys in the buffer this is a look at the clock: a program working through
    // typed-ahead keys goes straight on, one that never reads its keys still waits.
    if (keyswaiting() && keysread() != readatwait_) {
        readinput(0);
        deliver();
        return;
    }
    readatwait_ = keysread();
    int64_t wait = tick;
    if (const int64_t due = keydeadline(decoder_, escwait); due >= 0)
        wait = std::min(wait, std::max<int64_t>(due - monotonic(), 0));
    readinput(wait);
    deliver();
    if (winched) resize();
}

int64_t TerminalHost::nowmicros() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    return (int64_t(secs) + local.tm_gmtoff) * 1000000 + ts.tv_nsec / 1000;
}

void TerminalHost::busy(uint64_t micros) {
    draw();
    if (!micros) return;
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += time_t(micros / 1000000);
    until.tv_nsec += long(micros % 1000000 * 1000);
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

void TerminalHost::bell() {
    draw();
    ::beep();
}

void TerminalHost::output(const char* s, size_t n) {
    if (!console_) {
        writeall(1, s, n);
        return;
    }
    // Shown on the PC's screen in code page 437; the user's terminal wants UTF-8.
    size_t count = keptcount;
    std::string glyph;
    for (size_t i = 0; i < n; i++) {
        const auto c = uint8_t(s[i]);
        glyph.clear();
        if (c < 0x80) glyph += char(c);
        else pututf8(glyph, cp437[c]);
        for (const char b : glyph) kept[count++ % keptbound] = b;
    }
    keptcount = count;
}

void TerminalHost::finish() {
    if (!screen_) return;
    if (active) {
        draw();
        // ncurses does not know of our rendition or cursor shape.
        putcap(stringcap("sgr0"));
        putcap(cnorm_);
        flush();
    }
    active = 0;
    endwin();
    tcsetattr(ttyfd, TCSADRAIN, &savedmode);
    // Keys typed ahead and answers from the terminal stay out of the shell.
    tcflush(ttyfd, TCIFLUSH);
    showkept(1);
    keptcount = 0;
    sethost(nullptr);
    delscreen(screen_);
    screen_ = nullptr;
    std::fclose(out_);
    std::fclose(in_);
    ttyfd = -1;
}

void TerminalHost::exit(int status) {
    finish();
    std::exit(status);
}

}  // namespace

int terminalmain(int (*program)()) {
    Settings s;
    if (!readsettings(s)) return 2;
    if (const int failed = host.start(s)) return failed;
    const int status = program();
    host.finish();
    return status;
}

}  // namespace tesk

// The terminal host: the modelled PC on the controlling terminal. The frame writer
// turns video memory into bytes; input is read from the tty directly and decoded by
// keydecode, so Esc and the modified keys behave the same whatever the terminfo entry
// says.
#include <tesk/host/terminal/terminal.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <tesk/host/base/clock.h>
#include <tesk/host/base/keydecode.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/base/pacedhost.h>
#include <tesk/host/frame/capstring.h>
#include <tesk/host/frame/framewriter.h>
#include <tesk/host/sound/audio.h>
#include <tesk/host/terminal/internal/restore.h>
#include <tesk/host/terminal/internal/settings.h>
#include <tesk/host/terminal/internal/terminfo.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace tesk {

namespace {

using tty::writeall;

// The modes the host runs in: every byte as it comes, no echo, no signals from keys
// (Ctrl-C and Ctrl-Z are decoded as keys), no flow control, eight bits.
termios rawmode(termios t) {
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~tcflag_t(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// A line mode to give back when the terminal was found raw (another program on it, a
// shell left raw): handing back what was found would leave the shell unusable.
termios sanemode(termios t) {
    t.c_lflag |= tcflag_t(ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK);
    t.c_lflag &= ~tcflag_t(ECHONL | NOFLSH | TOSTOP);
    t.c_iflag |= tcflag_t(ICRNL | BRKINT);
    t.c_iflag &= ~tcflag_t(INLCR | IGNCR | ISTRIP);
    t.c_oflag |= tcflag_t(OPOST | ONLCR);
    const auto set = [&](int i, cc_t c) {
        if (t.c_cc[i] == 0 || t.c_cc[i] == _POSIX_VDISABLE) t.c_cc[i] = c;
    };
    set(VINTR, 0x03);
    set(VQUIT, 0x1C);
    set(VERASE, 0x7F);
    set(VKILL, 0x15);
    set(VEOF, 0x04);
    set(VSUSP, 0x1A);
    return t;
}

bool foundraw(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO); }

int64_t monotonic() { return monotonicmicros(); }

constexpr int outputfailed = 74;                // standard output could not be written (EX_IOERR)
constexpr const char* titlepop = "\x1B[23;2t";  // the title saved at the start put back

class TerminalHost final : public PacedHost {
public:
    int start(const Settings& s);
    // Gives the terminal back and writes out the kept output; the status to end with,
    // which a failed write of standard output turns into a failure.
    int finish(int status);

    void bell() override;
    void speaker(const SpeakerChange& c) override;
    void output(const char* s, size_t n) override;
    bool outputisconsole() override { return console_; }
    [[noreturn]] void exit(int status) override;
    bool mouse(bool on) override;
    void announce(const Announcement& a) override;
    Printer* printer() override { return printer_.get(); }

protected:
    void draw() override;
    bool readinput(int64_t waitmicros) override;
    void busywait(int64_t leftnanos) override;
    bool stale() override { return !writer_.valid() || writer_.page() != activecodepage(); }
    void beforepoll() override {
        if (printer_) printer_->tick(monotonic());
        if (tty::continued) resume();
        if (tty::winched) resize();
    }
    void resting() override {
        if (audio_->idle(monotonic() * 1000)) bell();
    }
    void afterwait() override {
        if (tty::winched) resize();
    }
    bool keep(KeyEvent& e) override;

private:
    // The phases of start; the two that can fail say why on standard error.
    bool opentty();
    void closetty();
    bool loadentry(const char* term);
    void takeover();
    void learnkeys();
    void learncharset();
    void followpage();

    void flush();
    void resize();
    void readsize();
    void resume();
    [[noreturn]] void hangup();

    bool started_ = false;
    bool console_ = false;
    bool hold_ = false;  // standard output is a pipe: kept until the terminal is back
    int outerror_ = 0;   // the first failed write of standard output
    termios rawmode_{};
    std::string rmcup_, bel_;
    int lines_ = 24;
    // Where the cursor waits while the PC hides it: the last choice or message
    // announced (-1: none since the PC last showed its cursor).
    int focusrow_ = -1, focuscol_ = -1;
    // With TESK_ACCESSIBLE, each announcement as the terminal's title: how a title is
    // begun and ended (empty: the terminal has none), and the title waiting to be sent.
    bool accessible_ = false;
    std::string titleon_, titleoff_, title_;

    FrameWriter writer_;
    std::unique_ptr<AudioOut> audio_;
    std::unique_ptr<SettingPrinter> printer_;  // null: the PC has none
};

TerminalHost host;

int TerminalHost::start(const Settings& s) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        std::fprintf(stderr, "%s: no terminal type: TERM is not set\n", progname());
        return 2;
    }
    if (!opentty()) return 2;
    // The screen and the keys in the locale's character set. Only the character type is
    // taken from the environment, so that numbers print as the PC prints them.
    std::setlocale(LC_CTYPE, "");
    if (!loadentry(term)) return 2;
    accessible_ = s.accessible;
    takeover();
    learnkeys();

    console_ = isatty(1);
    struct stat out {};
    hold_ = !console_ && fstat(1, &out) == 0 && S_ISFIFO(out.st_mode);
    tty::keepfor(console_);
    escwait_ = s.escdelay;
    audio_ = std::make_unique<AudioOut>(s.sound);
    if (s.printer.kind != PrinterSetting::none) printer_ = std::make_unique<SettingPrinter>(s.printer);

    writer_.setcaps(terminfocaps(s.nocolour));
    readsize();

    StartState st;
    st.adapter = s.adapter;
    st.mode = s.adapter == Adapter::mono ? 7 : 3;
    st.rows = s.rows;
    st.codepage = s.codepage;
    pcreset(st);
    followpage();
    if (s.failallocation) heapfailat(s.failallocation);
    sethost(this);
    lastactive_ = monotonic();
    return 0;
}

bool TerminalHost::opentty() {
    // Reads never block: a read that finds the terminal back in line mode (a stop that
    // came between the poll and the read) takes nothing instead of waiting for a line.
    tty::fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (tty::fd < 0) {
        std::fprintf(stderr, "%s: no terminal: cannot open /dev/tty\n", progname());
        return false;
    }
    if (tcgetattr(tty::fd, &tty::savedmode) != 0) {
        std::fprintf(stderr, "%s: no terminal: /dev/tty is not a terminal\n", progname());
        closetty();
        return false;
    }
    return true;
}

void TerminalHost::closetty() {
    close(tty::fd);
    tty::fd = -1;
}

// The terminal's entry, which must at least place the cursor.
bool TerminalHost::loadentry(const char* term) {
    const int found = terminfo::setup(term, tty::fd);
    if (found <= 0) {
        if (found < 0)
            std::fprintf(stderr, "%s: no terminfo database to describe terminal type \"%s\"\n", progname(), term);
        else std::fprintf(stderr, "%s: unknown terminal type \"%s\"\n", progname(), term);
        closetty();
        return false;
    }
    if (!terminfo::string("cup")) {
        std::fprintf(stderr, "%s: terminal type \"%s\" cannot place the cursor\n", progname(), term);
        closetty();
        return false;
    }
    return true;
}

// Raw mode and the alternate screen, with what gives them back ready first.
void TerminalHost::takeover() {
    rmcup_ = terminfo::get("rmcup");
    bel_ = terminfo::get("bel");
    std::string enter = terminfo::get("smcup");
    std::string leave = terminfo::get("sgr0") + terminfo::get("rmacs") + rmcup_ + terminfo::get("cnorm");
    if (accessible_) {
        // The entry's status line where it has one (a title), else xterm's title, which
        // the terminals of that family understand; the user's title is saved first and
        // put back on every way out (xterm's title stack; others ignore it).
        const char* term = std::getenv("TERM");
        static const char* const xtermlike[] = {"xterm",   "rxvt", "vte",   "gnome",
                                                "konsole", "foot", "kitty", "alacritty"};
        if (terminfo::flag("hs") && terminfo::string("tsl") && terminfo::string("fsl")) {
            titleon_ = terminfo::get("tsl");
            titleoff_ = terminfo::get("fsl");
        } else if (term && std::any_of(std::begin(xtermlike), std::end(xtermlike),
                                       [&](const char* t) { return std::strncmp(term, t, std::strlen(t)) == 0; })) {
            // Built, not assigned from a literal: GCC 12 at -O3 warns wrongly of overlap there.
            titleon_ = std::string("\x1B]2;");
            titleoff_ = std::string(1, '\x07');
        }
        if (!titleon_.empty()) {
            enter += "\x1B[22;2t";
            leave += titlepop;
        }
    }
    tty::setrestore(leave, enter);
    tty::installsignals();
    rawmode_ = rawmode(tty::savedmode);
    if (foundraw(tty::savedmode)) tty::savedmode = sanemode(tty::savedmode);
    tty::runmode = rawmode_;
    tty::active = 1;  // from here a signal gives the terminal back
    tcsetattr(tty::fd, TCSADRAIN, &rawmode_);
    writeall(tty::fd, enter.data(), enter.size());
    started_ = true;
}

// Keys that this terminal's entry names, in case it sends forms of its own.
void TerminalHost::learnkeys() {
    struct Cap {
        const char* name;
        uint16_t key;
    };
    const Cap caps[] = {
        {"kcuu1", keystroke::up},    {"kcud1", keystroke::down},   {"kcub1", keystroke::left},
        {"kcuf1", keystroke::right}, {"khome", keystroke::home},   {"kend", keystroke::end},
        {"kpp", keystroke::pgup},    {"knp", keystroke::pgdn},     {"kich1", keystroke::ins},
        {"kdch1", keystroke::del},   {"kcbt", keystroke::backtab},
    };
    for (const Cap& c : caps) {
        const char* v = terminfo::string(c.name);
        if (v && v[0] == 0x1B && v[1])
            decoder_.extra.push_back({v, c.key, c.key == keystroke::backtab ? shiftbit : uint8_t(0)});
    }
    for (int n = 1; n <= 12; n++) {
        const std::string name = "kf" + std::to_string(n);
        const char* v = terminfo::string(name.c_str());
        if (v && v[0] == 0x1B && v[1]) decoder_.extra.push_back({v, keystroke::fkey(n), 0});
    }
}

// Typed characters as the screen shows them: UTF-8, or the code in the page of each byte
// of the locale's single-byte set.
void TerminalHost::learncharset() {
    decoder_.inutf8 = writer_.caps().utf8;
    decoder_.narrow.fill(0);
    if (decoder_.inutf8) return;
    for (int b = 0x80; b < 0x100; b++) {
        const char byte = char(b);
        wchar_t c = 0;
        std::mbstate_t state{};
        if (std::mbrtowc(&c, &byte, 1, &state) != 1) continue;
        if (const int pc = fromunicode(decoder_.codepage, char32_t(c)); pc > 0)
            decoder_.narrow[size_t(b - 0x80)] = uint8_t(pc);
    }
}

// The program may switch the code page at any time: the screen is drawn again in the new
// one and typing goes into it.
void TerminalHost::followpage() {
    const int page = activecodepage();
    if (page == decoder_.codepage && page == writer_.page()) return;
    writer_.setpage(page);
    decoder_.codepage = page;
    learncharset();
}

void TerminalHost::flush() {
    std::string& bytes = writer_.output();
    if (bytes.empty()) return;
    writeall(tty::fd, bytes.data(), bytes.size());
    bytes.clear();
}

void TerminalHost::draw() {
    followpage();
    drawn();
    const ScreenGeometry g = screengeometry();
    // The PC's own cursor wins wherever it shows one; a choice or message announced
    // before it hid the cursor keeps it, hidden, there.
    if (!g.cursorhidden) focusrow_ = focuscol_ = -1;
    writer_.park(focusrow_, focuscol_);
    writer_.frame(memory(), g);
    if (!title_.empty()) {
        writer_.output() += titleon_ + title_ + titleoff_;
        title_.clear();
    }
    flush();
}

void TerminalHost::announce(const Announcement& a) {
    if (a.kind != Say::field) {
        focusrow_ = a.row;
        focuscol_ = a.col;
    }
    drewall_ = false;  // the next look draws, leaving the cursor there
    if (!accessible_ || titleon_.empty()) return;
    // Printable text alone, in the terminal's character set (ASCII where it is not UTF-8).
    title_.clear();
    for (size_t at = 0; at < a.text.size() && title_.size() < 400;) {
        const char32_t c = getutf8(a.text, at);
        if (c == badutf8 || c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
        if (writer_.caps().utf8) pututf8(title_, c);
        else title_ += c < 0x80 ? char(c) : '?';
    }
    if (title_.empty()) title_.push_back(' ');
}

// The size from the terminal, or from its entry where it does not tell.
void TerminalHost::readsize() {
    winsize ws{};
    int rows = 0, cols = 0;
    if (ioctl(tty::fd, TIOCGWINSZ, &ws) == 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    }
    if (rows <= 0) rows = terminfo::number("lines");
    if (cols <= 0) cols = terminfo::number("cols");
    lines_ = rows > 0 ? rows : 24;
    writer_.setsize(lines_, cols > 0 ? cols : 80);
}

void TerminalHost::resize() {
    tty::winched = 0;
    lastactive_ = monotonic();
    readsize();
}

void TerminalHost::resume() {
    tty::continued = 0;
    // The stop handler put the terminal back as the shell wants it; take it again.
    tcsetattr(tty::fd, TCSADRAIN, &rawmode_);
    tty::reenter();
    resize();
}

void TerminalHost::hangup() {
    tty::restorefromsignal(true);
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    std::_Exit(129);
}

// Reads and decodes what the terminal sent, waiting up to waitmicros for it; true when
// the wait ran out with nothing.
bool TerminalHost::readinput(int64_t waitmicros) {
    const timespec ts{time_t(waitmicros / 1000000), long(waitmicros % 1000000 * 1000)};
    // Read even with the queue full, so that a Ctrl-C behind a long paste acts at once.
    // The program's own descriptor, when it asked for one, wakes the wait as well.
    pollfd fds[2] = {{tty::fd, POLLIN, 0}, {watcheddescriptor(), POLLIN, 0}};
    const int n = ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &ts, nullptr);
    const pollfd& p = fds[0];
    if (n > 0 && fds[1].fd >= 0) descriptorpolled(fds[1].revents);
    events_.clear();
    followpage();
    if (n > 0 && (p.revents & POLLIN)) {
        uint8_t buf[4096];
        const ssize_t got = read(tty::fd, buf, sizeof buf);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) hangup();
        if (got > 0) keydecode(decoder_, buf, size_t(got), monotonic(), escwait_, events_);
    } else if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        hangup();
    } else {
        keydecode(decoder_, nullptr, 0, monotonic(), escwait_, events_);
    }
    takekeys();
    if (tty::continued) resume();
    return n == 0;
}

bool TerminalHost::keep(KeyEvent& e) {
    if (e.kind != KeyEvent::suspend) return true;
    draw();
    raise(SIGTSTP);
    return false;
}

bool TerminalHost::mouse(bool on) {
    // Terminals that know the mouse say so in their entry; the reports are asked for
    // only now, and given up on every way out (restore.cpp).
    if (on && !terminfo::string("kmous")) return false;
    if (bool(tty::mousereports) == on) return on;
    tty::mousereports = on;
    const char* bytes = on ? tty::mouseonbytes : tty::mouseoffbytes;
    tty::writeall(tty::fd, bytes, std::strlen(bytes), monotonicmicros() + 1000000);
    return on;
}

// Keys are read all the while, as the PC's keyboard interrupt would: a Ctrl-C ends even a
// long run of tunes at once.
void TerminalHost::busywait(int64_t left) {
    const timespec ts{time_t(left / 1000000000), long(left % 1000000000)};
    pollfd p{tty::fd, POLLIN, 0};
    if (ppoll(&p, 1, &ts, nullptr) > 0) {
        readinput(0);
        deliver();
    }
    if (tty::continued) resume();
}

void TerminalHost::bell() {
    draw();
    writeall(tty::fd, bel_.data(), bel_.size());
}

void TerminalHost::speaker(const SpeakerChange& c) {
    spoke(c.at);
    if (audio_->change(c)) bell();
}

void TerminalHost::output(const char* s, size_t n) {
    if (hold_) return tty::keep(s, n);
    if (!console_) {
        // A file gets the bytes as they are written; a failure is remembered for the end.
        const int e = writeall(1, s, n);
        if (e && !outerror_) outerror_ = e;
        return;
    }
    // Shown on the PC's screen in its code page; the user's terminal wants UTF-8.
    const CodePage* page = codepagechars(activecodepage());
    std::string glyphs;
    for (size_t i = 0; i < n; i++) {
        const auto c = uint8_t(s[i]);
        if (c < 0x80) glyphs += char(c);
        else pututf8(glyphs, page ? (*page)[c] : cp437[c]);
    }
    tty::keep(glyphs.data(), glyphs.size());
}

int TerminalHost::finish(int status) {
    if (!started_) return status;
    // The last job sent before the terminal is given back; what failed said after.
    std::string printfailed;
    if (printer_ && !printer_->finish()) printfailed = printer_->error();
    printer_.reset();
    audio_->drain();
    audio_->shutdown();
    if (tty::active) {
        draw();
        writer_.leave();
        if (tty::mousereports) writer_.output() += tty::mouseoffbytes;
        tty::mousereports = 0;
        if (!titleon_.empty()) writer_.output() += titlepop;
        // Without an alternate screen the shell goes on below the program's last screen.
        std::string& bytes = writer_.output();
        bytes += rmcup_.empty() ? capparam(writer_.caps().cup, lines_ - 1, 0) : rmcup_;
        flush();
    }
    tty::active = 0;
    tcsetattr(tty::fd, TCSADRAIN, &tty::savedmode);
    // Keys typed ahead and answers from the terminal stay out of the shell.
    tcflush(tty::fd, TCIFLUSH);
    if (const int e = tty::showkept(1); e && !outerror_) outerror_ = e;
    tty::forgetkept();
    sethost(nullptr);
    close(tty::fd);
    tty::fd = -1;
    started_ = false;
    if (!printfailed.empty()) std::fprintf(stderr, "%s: %s\n", progname(), showable(printfailed).c_str());
    if (!outerror_) return status;
    // Output lost is a failure, whatever the program thought; a status of its own
    // keeps its meaning.
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", progname(), std::strerror(outerror_));
    return status ? status : outputfailed;
}

void TerminalHost::exit(int status) { std::exit(finish(status)); }

}  // namespace

int terminalmain(const Program& program) {
    Settings s;
    if (!readsettings(s)) return 2;
    // Started by teskweb for a web page, which this program cannot show (the chooser,
    // tesk::livemain, would): the terminal it would take is the server's.
    if (const char* web = std::getenv("TESK_WEB_SOCKET"); web && *web) {
        std::fprintf(stderr, "%s: TESK_WEB_SOCKET is set, but this program runs in a terminal alone\n", progname());
        return 2;
    }
    if (const int failed = host.start(s)) return failed;
    std::optional<std::string> escaped;
    const int status = host.finish(runcaught(program, escaped));
    // Said once the terminal is the user's again, so that it stays on the screen.
    if (status == exceptionstatus && escaped && !escaped->empty())
        std::fprintf(stderr, "%s: %s\n", progname(), showable(*escaped).c_str());
    return status;
}

int terminalmain(int argc, char** argv, const Program& program) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s\n", showable(argv[0]).c_str());
        return 2;
    }
    return terminalmain(program);
}

}  // namespace tesk

// The browser host: the modelled PC shown in a web page. The page's server relays
// datagrams between this socket and the page's WebSocket; the host sends what changed
// in video memory, the cursor and the speaker's sound, and decodes the page's keys with
// the terminal's key decoder, since the page sends them as an xterm would.
#include <tesk/host/web/web.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <tesk/host/base/clock.h>
#include <tesk/host/base/keydecode.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/base/printer.h>
#include <tesk/host/base/speaker.h>
#include <tesk/host/web/wire.h>
#include <tesk/pc/pc.h>
#include <tesk/text/cp437.h>

namespace tesk {

namespace {

int64_t monotonicnanos() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t monotonic() { return monotonicnanos() / 1000; }

constexpr int64_t tick = biostick;    // one BIOS clock tick: the longest idle wait
constexpr int64_t frame = 16000;      // redraws while the program is busy drawing
constexpr int64_t soundstep = 10000;  // how often sound is sent while the speaker is heard
constexpr int64_t second = 1000000;
// As on the terminal: after this long with no key and nothing drawn the idle waits stretch
// to a second, ending a tick past whole seconds of the quiet, so that a timed wait still
// ends within a tick of its time.
constexpr int64_t quietafter = 10 * second;
constexpr int64_t stretchlate = tick;
constexpr int64_t escwait = 25000;   // the page never sends a lone Esc; a stray one waits this long
constexpr size_t biosbuffer = 15;    // keystrokes the BIOS buffer holds
constexpr size_t queuebound = 4096;  // decoded keys waiting for room in it
constexpr uint8_t insertbit = 0x80;
// Unchanged cells between two changed ones that are sent rather than start a new run:
// a run's header costs two cells.
constexpr size_t gapbridged = 2;

void putu16(std::string& s, size_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}

class WebHost final : public Host {
public:
    void start(int fd, const WebStart& s);
    // Sends the last screen, the rest of the sound and the status; the status to end with.
    int finish(int status);

    void poll(bool idle) override;
    int64_t nowmicros() override;
    void busy(uint64_t micros) override;
    void bell() override;
    int64_t clocknanos() override;
    void speaker(const SpeakerChange& c) override;
    void output(const char* s, size_t n) override;
    bool outputisconsole() override { return false; }
    [[noreturn]] void exit(int status) override;
    void announce(const Announcement& a) override;
    /// The page is the printer: each job is sent to it whole, to be saved or printed there.
    Printer* printer() override { return printer_.get(); }

private:
    void draw();
    void send(const std::string& m);
    bool readinput(int64_t waitmicros);
    int64_t idlewait(int64_t now, bool& stretched) const;
    void deliver();
    void pumpsound(bool all = false);
    [[noreturn]] void hangup();

    int fd_ = -1;
    bool started_ = false;
    std::unique_ptr<SettingPrinter> printer_;
    std::string job_;              // the printed job so far, UTF-8
    std::vector<uint16_t> shown_;  // the cells the page shows
    std::string head_;             // the geometry and cursor it shows
    bool valid_ = false;           // the page shows shown_ and head_
    bool drewall_ = false;
    int codepage_ = 437;  // the page the page's font is for
    int64_t lastdraw_ = 0;
    uint64_t readatwait_ = 0;
    int64_t busyuntil_ = 0;
    int64_t lastspeaker_ = 0;
    int64_t lastactive_ = 0;  // the last key or drawing
    bool lookfree_ = false;   // a stretched wait ran out: the next look does not wait
    std::string out_;
    std::vector<std::string> said_;  // announcements for after the next frame

    KeyDecoder decoder_;
    std::vector<KeyEvent> events_;
    std::deque<KeyEvent> queue_;
    bool overflowed_ = false;
    uint8_t insert_ = 0;

    SpeakerSound sound_;
    std::vector<int16_t> samples_;
};

WebHost host;

void WebHost::start(int fd, const WebStart& s) {
    fd_ = fd;
    PrinterSetting paper;
    paper.kind = PrinterSetting::nowhere;
    printer_ = std::make_unique<SettingPrinter>(paper);
    printer_->echo = [this](std::string_view text) {
        job_.append(text.substr(0, std::min(text.size(), wire::printjob - std::min(job_.size(), wire::printjob))));
    };
    printer_->jobend = [this] {
        send(std::string(1, wire::print) + job_);
        job_.clear();
    };
    // A program's own children never see the page.
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    unsetenv("TESK_WEB_SOCKET");
    sound_ = SpeakerSound(monotonicnanos());
    StartState st;
    st.adapter = s.adapter;
    st.mode = s.adapter == Adapter::mono ? 7 : 3;
    st.rows = s.rows;
    st.codepage = s.codepage;
    pcreset(st);
    if (s.failallocation) heapfailat(s.failallocation);
    sethost(this);
    started_ = true;
    lastactive_ = monotonic();
}

void WebHost::send(const std::string& m) {
    while (::send(fd_, m.data(), m.size(), MSG_NOSIGNAL) < 0) {
        if (errno == EINTR) continue;
        hangup();  // the server is gone: the page with it
    }
}

void WebHost::draw() {
    lastdraw_ = monotonic();
    drewall_ = true;
    if (activecodepage() != codepage_) {
        // The server sends the page the new page's font; every cell is drawn again in it.
        codepage_ = activecodepage();
        send(std::string{wire::codepage, char(codepage_ & 0xFF), char(codepage_ >> 8)});
        valid_ = false;
    }
    const ScreenGeometry g = screengeometry();
    const bool hidden = g.cursorhidden || g.cursorrow >= g.rows || g.cursorcol >= g.columns;
    std::string head = {wire::frame,
                        char(g.mode),
                        char(g.rows),
                        char(g.columns),
                        char(g.cursorrow),
                        char(g.cursorcol),
                        char(g.cursorstart & 0x1F),
                        char(g.cursorend & 0x1F),
                        char(hidden ? wire::hiddencursor : 0)};
    const size_t cells = size_t(g.rows) * g.columns;
    if (!valid_ || head.compare(0, 4, head_, 0, 4) != 0) {
        valid_ = false;  // a new geometry: everything is sent again
        shown_.assign(cells, 0);
    }
    out_ = head;
    // Video memory against what the page shows, which takes each run as it is sent.
    const uint8_t* page = memory() + (uint32_t(g.segment) << 4);
    const auto cell = [&](size_t i) {
        const uint8_t* c = page + uint16_t(g.pageoffset + i * 2);
        return uint16_t(c[0] | c[1] << 8);
    };
    for (size_t i = 0; i < cells;) {
        if (valid_ && cell(i) == shown_[i]) {
            i++;
            continue;
        }
        size_t last = i;
        for (size_t j = i + 1; j < cells && j <= last + gapbridged + 1; j++)
            if (!valid_ || cell(j) != shown_[j]) last = j;
        putu16(out_, i);
        putu16(out_, last + 1 - i);
        for (size_t k = i; k <= last; k++) {
            shown_[k] = cell(k);
            putu16(out_, shown_[k]);
        }
        i = last + 1;
    }
    const bool same = valid_ && out_.size() == wire::frameheader && head == head_;
    valid_ = true;
    head_ = head;
    if (!same) send(out_);
    // The words follow the frame that shows what they name.
    for (const std::string& m : said_) send(m);
    said_.clear();
}

void WebHost::announce(const Announcement& a) {
    // A program that says more than it draws keeps its latest words, not a backlog.
    if (said_.size() >= 16) said_.erase(said_.begin());
    std::string m = {wire::say, char(a.kind), char(a.row), char(a.col)};
    m += a.text.substr(0, wire::inputmessage);
    said_.push_back(std::move(m));
    drewall_ = false;  // the next wait sends them
}

// Reads the page's keys, waiting up to waitmicros for them; true when the wait ran out
// with nothing.
bool WebHost::readinput(int64_t waitmicros) {
    const timespec ts{time_t(waitmicros / 1000000), long(waitmicros % 1000000 * 1000)};
    // The program's own descriptor, when it asked for one, wakes the wait as well.
    pollfd fds[2] = {{fd_, POLLIN, 0}, {watcheddescriptor(), POLLIN, 0}};
    const int n = ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &ts, nullptr);
    const pollfd& p = fds[0];
    if (n > 0 && fds[1].fd >= 0) descriptorpolled(fds[1].revents);
    events_.clear();
    decoder_.codepage = activecodepage();  // typing goes into the page the program is on
    if (n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
        uint8_t buf[wire::inputmessage];
        for (;;) {
            const ssize_t got = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (got == 0) hangup();
            if (got < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                hangup();
            }
            keydecode(decoder_, buf, size_t(got), monotonic(), escwait, events_);
        }
    } else {
        keydecode(decoder_, nullptr, 0, monotonic(), escwait, events_);
    }
    bool refused = false;
    for (KeyEvent& e : events_) {
        if (e.kind == KeyEvent::interrupt) exit(130);  // as DOS ends a program on Ctrl-C
        if (e.kind == KeyEvent::refused) {
            refused = true;  // one bell for a paste of them
            continue;
        }
        e.kind = KeyEvent::key;  // no job control in a page: Ctrl-Z is a key
        if (queue_.size() >= queuebound) {
            if (!overflowed_) bell();
            overflowed_ = true;
            continue;
        }
        queue_.push_back(e);
    }
    if (!events_.empty()) lastactive_ = monotonic();
    events_.clear();
    if (refused) bell();
    return n == 0;
}

int64_t WebHost::idlewait(int64_t now, bool& stretched) const {
    const int64_t quiet = now - lastactive_;
    stretched = quiet >= quietafter;
    if (!stretched) return tick;
    return ((quiet - stretchlate) / second + 1) * second + stretchlate - quiet;
}

void WebHost::deliver() {
    while (!queue_.empty() && keyswaiting() < biosbuffer) {
        const KeyEvent e = queue_.front();
        queue_.pop_front();
        if (e.keystroke == keystroke::ins) insert_ ^= insertbit;
        pushkey(e.keystroke);
        setshiftflags(uint8_t(insert_ | e.shifts));
    }
    if (queue_.empty()) overflowed_ = false;
}

// Sends the sound rendered up to now; all: one chunk more, whether due or not.
void WebHost::pumpsound(bool all) {
    for (;;) {
        if (sound_.quiet() && !sound_.pending()) {
            sound_.skipto(std::max(sound_.next(), clocknanos()));
            return;
        }
        const int64_t behind = clocknanos() - sound_.next();
        size_t n = behind > 0 ? size_t(behind * SpeakerSound::rate / 1000000000) : 0;
        if (all) n = wire::soundchunk;
        if (n == 0) return;
        n = std::min(n, wire::soundchunk);
        samples_.resize(n);
        sound_.render(samples_.data(), n);
        out_.assign(1, wire::sound);
        for (const int16_t v : samples_) putu16(out_, uint16_t(v));
        send(out_);
        if (all || n < wire::soundchunk) return;
    }
}

void WebHost::poll(bool idle) {
    printer_->tick(monotonic());
    if (!idle) {
        lastactive_ = monotonic();
        if (lastactive_ - lastdraw_ >= frame) draw();
        else drewall_ = false;
        readinput(0);
        deliver();
        pumpsound();
        return;
    }
    // A switch of code page changes every cell without drawing one.
    if (!drewall_ || activecodepage() != codepage_) draw();
    deliver();
    // Keys in the buffer: a program working through them goes straight on.
    if (keyswaiting() && keysread() != readatwait_) {
        readinput(0);
        deliver();
        pumpsound();
        return;
    }
    readatwait_ = keysread();
    if (lookfree_) {
        // The program's next look after a long wait, often at the clock, goes straight on.
        lookfree_ = false;
        readinput(0);
        deliver();
        pumpsound();
        return;
    }
    const int64_t now = monotonic();
    bool stretched = false;
    int64_t wait = idlewait(now, stretched);
    if (!sound_.quiet() || sound_.pending()) {
        wait = std::min(wait, soundstep);
        stretched = false;
    }
    if (const int64_t due = keydeadline(decoder_, escwait); due >= 0)
        wait = std::min(wait, std::max<int64_t>(due - now, 0));
    lookfree_ = readinput(wait) && stretched;
    deliver();
    pumpsound();
}

int64_t WebHost::nowmicros() { return localmicros(); }

void WebHost::busy(uint64_t micros) {
    // Timed as the terminal host times it: from where the last wait was to end, and
    // from a note's stamp, so the notes of a tune keep their lengths.
    const int64_t called = monotonicnanos();
    int64_t from = called - busyuntil_ < 1'000000 ? busyuntil_ : called;
    if (called - lastspeaker_ < 100'000000) from = std::min(from, lastspeaker_);
    draw();
    if (!micros) return;
    busyuntil_ = from + int64_t(std::min<uint64_t>(micros, uint64_t(INT64_MAX / 4000))) * 1000;
    for (int64_t now = monotonicnanos(); now < busyuntil_; now = monotonicnanos()) {
        readinput(std::min((busyuntil_ - now + 999) / 1000, soundstep));
        deliver();
        pumpsound();
    }
}

void WebHost::bell() {
    draw();
    send(std::string(1, wire::bell));
}

int64_t WebHost::clocknanos() {
    const int64_t now = monotonicnanos();
    if (now >= busyuntil_ && now - busyuntil_ < 10'000000) return busyuntil_;
    return now;
}

void WebHost::speaker(const SpeakerChange& c) {
    lastspeaker_ = c.at;
    if (sound_.quiet() && !sound_.pending()) sound_.skipto(std::max(sound_.next(), c.at));
    sound_.change(c);
    pumpsound();
}

void WebHost::output(const char* s, size_t n) {
    // Standard output is the server's log; a page has no console to show it on.
    while (n) {
        const ssize_t w = write(1, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

void WebHost::hangup() {
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    std::_Exit(129);
}

int WebHost::finish(int status) {
    if (!started_) return status;
    started_ = false;
    draw();
    printer_->finish();  // the last job to the page before its end
    // The tune's end is heard, however short the program's last note.
    for (int i = 0; i < 100 && !(sound_.quiet() && !sound_.pending()); i++) pumpsound(true);
    send(std::string{wire::end, char(status & 0xFF)});
    sethost(nullptr);
    close(fd_);
    fd_ = -1;
    return status;
}

void WebHost::exit(int status) { std::exit(finish(status)); }

}  // namespace

int websocketfd() {
    const char* v = std::getenv("TESK_WEB_SOCKET");
    if (!v || !*v) return -1;
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(v, &end, 10);
    if (*v < '0' || *v > '9' || *end || errno == ERANGE || fd > INT_MAX) return -2;
    struct stat st {};
    if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) return -2;
    return int(fd);
}

void webmain(const Program& program, int fd, const WebStart& s) {
    host.start(fd, s);
    int status;
    std::string escaped;
    try {
        status = program();
    } catch (const std::exception& e) {
        status = exceptionstatus;
        escaped = *e.what() ? e.what() : "an exception with no message";
    } catch (...) {
        status = exceptionstatus;
        escaped = "an exception that is no std::exception";
    }
    status = host.finish(status);
    if (!escaped.empty()) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, showable(escaped).c_str());
    std::exit(status);
}

}  // namespace tesk

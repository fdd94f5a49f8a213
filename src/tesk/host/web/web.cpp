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
#include <tesk/host/base/pacedhost.h>
#include <tesk/host/base/printer.h>
#include <tesk/host/base/speaker.h>
#include <tesk/host/web/wire.h>
#include <tesk/pc/pc.h>
#include <tesk/text/cp437.h>

namespace tesk {

namespace {

int64_t monotonic() { return monotonicmicros(); }

constexpr int64_t soundstep = 10000;  // how often sound is sent while the speaker is heard
constexpr int64_t escwait = 25000;    // the page never sends a lone Esc; a stray one waits this long
// Unchanged cells between two changed ones that are sent rather than start a new run:
// a run's header costs two cells.
constexpr size_t gapbridged = 2;

void putu16(std::string& s, size_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}

class WebHost final : public PacedHost {
public:
    void start(int fd, const WebStart& s);
    // Sends the last screen, the rest of the sound and the status; the status to end with.
    int finish(int status);

    void bell() override;
    void speaker(const SpeakerChange& c) override;
    void output(const char* s, size_t n) override;
    bool outputisconsole() override { return false; }
    [[noreturn]] void exit(int status) override;
    void announce(const Announcement& a) override;
    /// The page is the printer: each job is sent to it whole, to be saved or printed there.
    Printer* printer() override { return printer_.get(); }

protected:
    void draw() override;
    bool readinput(int64_t waitmicros) override;
    void busywait(int64_t leftnanos) override;
    // A switch of code page changes every cell without drawing one.
    bool stale() override { return activecodepage() != codepage_; }
    void beforepoll() override { printer_->tick(monotonic()); }
    void afterlook() override { pumpsound(); }
    // While the speaker is heard its sound is sent every step.
    void boundwait(int64_t& wait, bool& stretched) override {
        if (!sound_.quiet() || sound_.pending()) {
            wait = std::min(wait, soundstep);
            stretched = false;
        }
    }
    // No job control in a page: Ctrl-Z is a key.
    bool keep(KeyEvent& e) override {
        e.kind = KeyEvent::key;
        return true;
    }

private:
    void send(const std::string& m);
    void pumpsound(bool all = false);
    [[noreturn]] void hangup();

    int fd_ = -1;
    bool started_ = false;
    std::unique_ptr<SettingPrinter> printer_;
    std::string job_;              // the printed job so far, UTF-8
    std::vector<uint16_t> shown_;  // the cells the page shows
    std::string head_;             // the geometry and cursor it shows
    bool valid_ = false;           // the page shows shown_ and head_
    int codepage_ = 437;           // the page the page's font is for
    std::string out_;
    std::vector<std::string> said_;  // announcements for after the next frame

    SpeakerSound sound_;
    std::vector<int16_t> samples_;
};

WebHost host;

void WebHost::start(int fd, const WebStart& s) {
    fd_ = fd;
    escwait_ = escwait;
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
    drawn();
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
            keydecode(decoder_, buf, size_t(got), monotonic(), escwait_, events_);
        }
    } else {
        keydecode(decoder_, nullptr, 0, monotonic(), escwait_, events_);
    }
    takekeys();
    return n == 0;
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

void WebHost::busywait(int64_t left) {
    readinput(std::min((left + 999) / 1000, soundstep));
    deliver();
    pumpsound();
}

void WebHost::bell() {
    draw();
    send(std::string(1, wire::bell));
}

void WebHost::speaker(const SpeakerChange& c) {
    spoke(c.at);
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
    std::optional<std::string> escaped;
    const int status = host.finish(runcaught(program, escaped));
    if (escaped) {
        const std::string said = escaped->empty() ? "an exception with no message" : *escaped;
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, showable(said).c_str());
    }
    std::exit(status);
}

}  // namespace tesk

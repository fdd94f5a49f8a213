// The terminal given back on every way out: the data the signal handlers use is
// written once at start-up and only read by them.
#include <tesk/video/host/restore.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tesk::tty {

int fd = -1;
termios savedmode;
volatile sig_atomic_t active = 0;
volatile sig_atomic_t winched = 0;
volatile sig_atomic_t continued = 0;

namespace {

char restorebytes[256];
size_t restorelen = 0;
char enterbytes[64];  // what takes the alternate screen again after a stop
size_t enterlen = 0;

// Console output kept for the scrollback, already in UTF-8, in a ring of plain data so
// that a fatal signal can still show it. The count moves only after the bytes are in
// place; a signal in the middle of a wrapped append may spoil the oldest few bytes.
constexpr size_t keptbound = 65536;
char kept[keptbound];
std::atomic<size_t> keptcount{0};  // bytes ever kept since the last showing
static_assert(std::atomic<size_t>::is_always_lock_free);

const int fatalsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
struct sigaction previous[sizeof fatalsignals / sizeof fatalsignals[0]];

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

}  // namespace

void setrestore(const std::string& leave, const std::string& enter) {
    restorelen = 0;
    restorebytes[restorelen++] = 0x18;  // CAN: ends any sequence cut short by the signal
    const size_t n = std::min(leave.size(), sizeof restorebytes - restorelen);
    std::memcpy(restorebytes + restorelen, leave.data(), n);
    restorelen += n;
    enterlen = std::min(enter.size(), sizeof enterbytes);
    std::memcpy(enterbytes, enter.data(), enterlen);
}

void writeall(int to, const char* s, size_t n) {
    while (n) {
        const ssize_t w = write(to, s, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        n -= size_t(w);
    }
}

void keep(const std::string& utf8) {
    size_t count = keptcount;
    for (const char b : utf8) kept[count++ % keptbound] = b;
    keptcount = count;
}

void forgetkept() { keptcount = 0; }

// Oldest first; safe in a signal handler.
void showkept(int to) {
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
    writeall(to, kept + start, first);
    writeall(to, kept, length - first);
    // The shell's prompt on a line of its own after output that ends without one.
    if (kept[(count - 1) % keptbound] != '\n') writeall(to, "\n", 1);
}

// Nothing that can block, nothing that allocates. A terminal that has gone away just
// fails the write. A program that ends here also shows what it wrote to the console,
// as a normal end does.
void restorefromsignal(bool ending) {
    if (!active || fd < 0) return;
    active = 0;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t w = write(fd, restorebytes, restorelen);
    (void)w;
    tcsetattr(fd, TCSANOW, &savedmode);
    tcflush(fd, TCIFLUSH);
    if (flags >= 0) fcntl(fd, F_SETFL, flags);
    if (ending) {
        const int outflags = fcntl(1, F_GETFL);
        if (outflags >= 0) fcntl(1, F_SETFL, outflags | O_NONBLOCK);
        showkept(1);
        if (outflags >= 0) fcntl(1, F_SETFL, outflags);
    }
}

void reenter() {
    writeall(fd, enterbytes, enterlen);
    active = 1;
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

}  // namespace tesk::tty

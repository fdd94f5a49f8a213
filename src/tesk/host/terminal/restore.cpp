// The terminal given back on every way out: the data the signal handlers use is
// written once at start-up, or with the signals held off, and only read by them.
#include <tesk/host/terminal/internal/restore.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <tesk/host/base/clock.h>

namespace tesk::tty {

int fd = -1;
termios savedmode;
termios runmode;
volatile sig_atomic_t active = 0;
volatile sig_atomic_t winched = 0;
volatile sig_atomic_t continued = 0;
bool sessionleader = false;

namespace {

char restorebytes[256];
size_t restorelen = 0;
char enterbytes[64];  // what takes the alternate screen again after a stop
size_t enterlen = 0;

// Output kept for standard output, in a buffer of plain data so that a fatal signal
// can still write it out. The count moves only after the bytes are in place. A full
// buffer goes to the spill file with every signal held off, so a handler sees the file
// and the buffer either before the move or after it. Without a spill file the buffer
// becomes a ring, and a signal in the middle of a wrapped append may spoil the oldest
// few bytes.
constexpr size_t keptbound = 65536;
char kept[keptbound];
std::atomic<size_t> keptcount{0};  // bytes in the buffer; as a ring, bytes ever put in it
std::atomic<uint64_t> spilled{0};  // bytes in the spill file
std::atomic<bool> ring{false};     // spilling failed
std::atomic<char> lastbyte{'\n'};
int spillfd = -1;
bool console = true;
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

// The signals that end a process by default; the first ten were always taken, even
// from a handler someone installed before (a sanitizer's own, which is then called).
int endingsig[64];
size_t endingcount = 0;
constexpr size_t alwaystaken = 10;
struct sigaction previous[64];

void listsignals() {
    if (endingcount) return;
    const int fixed[] = {
        SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS,    SIGFPE,  SIGABRT, SIGILL,
        SIGALRM,   SIGUSR1, SIGUSR2, SIGTRAP, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGIO,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
    };
    for (const int s : fixed) endingsig[endingcount++] = s;
    for (int s = SIGRTMIN; s <= SIGRTMAX && endingcount + 1 < sizeof endingsig / sizeof endingsig[0]; s++)
        endingsig[endingcount++] = s;
    endingsig[endingcount] = 0;
}

void onfatal(int sig) {
    const int saved = errno;
    restorefromsignal(true);
    for (size_t i = 0; i < endingcount; i++)
        if (endingsig[i] == sig) sigaction(sig, &previous[i], nullptr);
    raise(sig);  // delivered as the handler returns, to the disposition there was before
    errno = saved;
}

void onwinch(int) { winched = 1; }
void oncont(int) { continued = 1; }

void ontstp(int) {
    // A process leading its own session (tmux new-session PROGRAM, xterm -e) is in an
    // orphaned group, which a stop signal never stops: giving the terminal back for it
    // would only open a moment in which typed keys echo over the screen.
    if (sessionleader) return;
    const int saved = errno;
    const bool had = active;
    restorefromsignal(false);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until continued (a process leading its own session never stops)
    struct sigaction sa {};
    sa.sa_handler = ontstp;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    // The host's modes again before anything reads: a read in line mode would wait for
    // a whole line while the keys echo over the screen.
    if (had && fd >= 0) tcsetattr(fd, TCSANOW, &runmode);
    active = had;
    continued = 1;
    errno = saved;
}

// A temporary file nobody else can open: unlinked at once, or never named.
int makespill() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
#ifdef O_TMPFILE
    const int t = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (t >= 0) return t;
#endif
    std::string name = std::string(dir) + "/tesk-output-XXXXXX";
    const int m = mkostemp(name.data(), O_CLOEXEC);
    if (m >= 0) unlink(name.c_str());
    return m;
}

void spill() {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    if (spillfd < 0) spillfd = makespill();
    const uint64_t at = spilled;
    if (spillfd >= 0 && pwrite(spillfd, kept, keptbound, off_t(at)) == ssize_t(keptbound)) {
        spilled = at + keptbound;
        keptcount = 0;
    } else {
        ring = true;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The decimal digits of n, for a message written from a signal handler.
size_t digits(uint64_t n, char* out) {
    char buf[24];
    size_t len = 0;
    do {
        buf[len++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    for (size_t i = 0; i < len; i++) out[i] = buf[len - 1 - i];
    return len;
}

}  // namespace

volatile sig_atomic_t mousereports = 0;
const char mouseonbytes[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
const char mouseoffbytes[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

void setrestore(const std::string& leave, const std::string& enter) {
    restorelen = 0;
    restorebytes[restorelen++] = 0x18;  // CAN: ends any sequence cut short by the signal
    const size_t n = std::min(leave.size(), sizeof restorebytes - restorelen);
    leave.copy(restorebytes + restorelen, n);
    restorelen += n;
    enterlen = std::min(enter.size(), sizeof enterbytes);
    enter.copy(enterbytes, enterlen);
}

int writeall(int to, const char* s, size_t n, int64_t deadline) {
    while (n) {
        const ssize_t w = write(to, s, n);
        if (w > 0) {
            s += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        if (w == 0) return EIO;
        // No room: wait for some, up to the deadline.
        int wait = -1;
        if (deadline >= 0) {
            const int64_t left = deadline - monotonicmicros();
            if (left <= 0) return ETIMEDOUT;
            wait = int(std::min<int64_t>((left + 999) / 1000, 1000));
        }
        pollfd p{to, POLLOUT, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR) return errno;
    }
    return 0;
}

void keepfor(bool forconsole) { console = forconsole; }

void keep(const char* s, size_t n) {
    if (!n) return;
    for (size_t i = 0; i < n; i++) {
        size_t count = keptcount;
        if (!ring && count == keptbound) {
            spill();
            count = keptcount;
        }
        kept[count % keptbound] = s[i];
        keptcount = count + 1;
    }
    lastbyte = s[n - 1];
}

void forgetkept() {
    if (spillfd >= 0) close(spillfd);
    spillfd = -1;
    keptcount = 0;
    spilled = 0;
    ring = false;
    lastbyte = '\n';
}

// Oldest first: the spill file, then the buffer.
int showkept(int to, int64_t deadline) {
    const uint64_t fromfile = spilled;
    const size_t count = keptcount;
    if (!fromfile && !count) return 0;
    int error = 0;
    char buf[4096];
    for (uint64_t at = 0; at < fromfile && !error;) {
        const ssize_t r = pread(spillfd, buf, size_t(std::min<uint64_t>(sizeof buf, fromfile - at)), off_t(at));
        if (r <= 0) break;  // what cannot be read back is counted as lost below
        error = writeall(to, buf, size_t(r), deadline);
        at += uint64_t(r);
    }
    size_t start = 0, length = count;
    uint64_t lost = 0;
    if (ring && count > keptbound) {
        start = count % keptbound;
        length = keptbound;
        lost = count - keptbound;
        // The oldest character of the console's text may have lost its first bytes.
        for (int i = 0; console && i < 3 && (uint8_t(kept[start]) & 0xC0) == 0x80; i++) {
            start = (start + 1) % keptbound;
            length--;
            lost++;
        }
    }
    const size_t first = std::min(length, keptbound - start);
    if (!error) error = writeall(to, kept + start, first, deadline);
    if (!error) error = writeall(to, kept, length - first, deadline);
    // The shell's prompt on a line of its own after output that ends without one.
    if (!error && console && lastbyte != '\n') error = writeall(to, "\n", 1, deadline);
    if (lost) {
        char msg[96];
        const char head[] = "output: the oldest ", tail[] = " bytes could not be kept\n";
        size_t len = 0;
        std::memcpy(msg, head, sizeof head - 1);
        len += sizeof head - 1;
        len += digits(lost, msg + len);
        std::memcpy(msg + len, tail, sizeof tail - 1);
        len += sizeof tail - 1;
        writeall(2, msg, len, deadline);
    }
    return error;
}

// Nothing that allocates; a terminal that has stopped reading gets a second to take
// the bytes, one that has gone away just fails the write. A program that ends here
// also writes out its kept output, as a normal end does.
void restorefromsignal(bool ending) {
    if (!active || fd < 0) return;
    active = 0;
    const int64_t deadline = monotonicmicros() + 1000000;
    writeall(fd, restorebytes, restorelen, deadline);
    if (mousereports) writeall(fd, mouseoffbytes, sizeof mouseoffbytes - 1, deadline);
    tcsetattr(fd, TCSANOW, &savedmode);
    tcflush(fd, TCIFLUSH);
    if (ending) {
        const int outflags = fcntl(1, F_GETFL);
        if (outflags >= 0) fcntl(1, F_SETFL, outflags | O_NONBLOCK);
        showkept(1, monotonicmicros() + 1000000);
        if (outflags >= 0) fcntl(1, F_SETFL, outflags);
    }
}

void reenter() {
    writeall(fd, enterbytes, enterlen);
    if (mousereports) writeall(fd, mouseonbytes, sizeof mouseonbytes - 1);
    active = 1;
}

void installsignals() {
    listsignals();
    sessionleader = getsid(0) == getpid();
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onfatal;
    for (size_t i = 0; i < endingcount; i++) {
        sigaction(endingsig[i], nullptr, &previous[i]);
        // A signal the parent chose to ignore (nohup) stays ignored; one that somebody
        // already handles (a profiler's SIGPROF) stays theirs.
        if (previous[i].sa_handler == SIG_IGN) continue;
        if (i >= alwaystaken && (previous[i].sa_flags & SA_SIGINFO || previous[i].sa_handler != SIG_DFL)) continue;
        sigaction(endingsig[i], &sa, nullptr);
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

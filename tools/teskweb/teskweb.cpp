// teskweb: a program on the toolkit served to web pages, one process for each page.
// The page and its WebSocket live behind a random secret in the address; each
// WebSocket starts the named program with a socket to it, and relays datagrams
// between the two as they are (see wire.h). HTTP and WebSocket are libwebsockets'.
#include <libwebsockets.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <tesk/host/base/pagesetting.h>
#include <tesk/host/picture/psf.h>
#include <tesk/host/web/wire.h>
#include <tesk/text/codepage.h>
#include <tesk/version.h>

#include "clientframes.h"
#include "page.h"

namespace {

const char* usage =
    "usage: teskweb [OPTION]... PROGRAM [ARGUMENT]...\n"
    "Serves PROGRAM, a program on the toolkit, to web pages: one instance for each page\n"
    "opened at the address it prints, ended when the page closes.\n"
    "\n"
    "  --listen ADDRESS   the address to listen on and no other (default 127.0.0.1;\n"
    "                     ::1, 0.0.0.0 for every IPv4 address, :: for every IPv6 one)\n"
    "  --port N           the port (default 8437; 0: any free one)\n"
    "  --cert FILE        serve HTTPS with this certificate (PEM) ...\n"
    "  --key FILE         ... and this private key\n"
    "  --origin ORIGIN    a page origin let in besides the printed address's (repeatable),\n"
    "                     as a reverse proxy shows it: https://forms.example.com\n"
    "  --sessions N       pages served at once (default 64)\n"
    "  --idle SECONDS     a page with no key for this long is closed (default 1800; 0: never)\n"
    "  --help             show this and exit\n"
    "  --version          show the version and exit\n";

// Bounds of what a page may send.
constexpr size_t inputrate = 16 * 1024;      // key bytes a second, kept up ...
constexpr size_t inputburst = 64 * 1024;     // ... with this much at once (a paste)
constexpr size_t queuebound = 8 << 20;       // bytes waiting for a page that does not read
constexpr int killafter = 5;                 // seconds a program has to end after its page went
constexpr lws_usec_t housekeeping = 200000;  // reaping and the idle check
constexpr int closegrace = 2;                // seconds a closed page has to take its close
// Connections that have not shown the secret yet: the oldest let go to make room, and
// none kept past the handshake's time.
constexpr size_t strangersper = 16;  // from one address (an IPv6 one's /64)
constexpr double handshake = 5;
constexpr int noiseshown = 5;    // lines of one kind an outsider can cause, each ...
constexpr int noisewindow = 10;  // ... this many seconds

// Filled in by main before the server starts listening; the callbacks just read it. The defaults
// here are repeated in the usage text, so change both together.
struct Options {
    std::string listen = "127.0.0.1";
    int port = 8437;
    std::string cert, key;
    std::vector<std::string> origins;
    int sessions = 64;
    int idle = 1800;
    std::string program;  // where it was found
    std::vector<std::string> argv;
};

Options opts;
std::string secret;
std::string scheme = "http";
std::string ownorigin;  // the origin of the address printed
lws_context* context = nullptr;
lws_vhost* vhost = nullptr;
volatile sig_atomic_t stopping = 0;
int live = 0;  // sessions with a page, until their connection is closed
unsigned long lastid = 0;
size_t strangersmax = 64;  // lowered at start to what the descriptors allow
bool silent = false;       // TESK_SOUND: no speaker for the pages

// Monotonic time, so setting the machine's clock neither closes idle pages nor brings a kill
// forward.
int64_t monotonicsecs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec;
}

void vlogline(const char* fmt, va_list ap) {
    char when[32];
    const time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    char text[512];
    vsnprintf(text, sizeof text, fmt, ap);
    std::fprintf(stderr, "%s teskweb: %s\n", when, text);
}

void logline(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vlogline(fmt, ap);
    va_end(ap);
}

// Lines of a kind that anyone who reaches the port can cause as often as he likes: a
// few each window, then how many were left out.
struct Noise {
    int64_t window = 0;
    int shown = 0;
    int left = 0;
};
std::map<std::string, Noise> noise;

// all: at the end, whatever the window.
void quietnoise(bool all) {
    const int64_t now = monotonicsecs();
    for (auto& [kind, n] : noise)
        if (n.left && (all || now - n.window >= noisewindow)) {
            logline("%d more lines of %s left out of the log", n.left, kind.c_str());
            n.left = 0;
        }
}

void lognoisy(const char* kind, const char* fmt, ...) {
    Noise& n = noise[kind];
    const int64_t now = monotonicsecs();
    if (now - n.window >= noisewindow) {
        quietnoise(false);
        n.window = now;
        n.shown = 0;
    }
    if (n.shown >= noiseshown) {
        n.left++;
        return;
    }
    n.shown++;
    va_list ap;
    va_start(ap, fmt);
    vlogline(fmt, ap);
    va_end(ap);
}

double monotonicfine() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Compared in the same time however much of it matches.
bool samesecret(const std::string& given) {
    // A wrong length sets diff from the start, and the loop still runs over the whole secret with
    // zeros for the characters not given. Bits are only added to diff, so one difference is enough
    // to refuse.
    unsigned diff = given.size() == secret.size() ? 0 : 1;
    for (size_t i = 0; i < secret.size(); i++)
        diff |= unsigned(uint8_t(secret[i]) ^ uint8_t(i < given.size() ? given[i] : 0));
    return diff == 0;
}

// Makes 32 characters out of 24 random bytes, or "" when the system gives none, which main treats
// as fatal.
std::string makesecret() {
    uint8_t raw[24];
    size_t got = 0;
    while (got < sizeof raw) {
        // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on until
        // the buffer is full.
        const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        got += size_t(n);
    }
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string s;
    for (size_t i = 0; i < sizeof raw; i += 3) {
        // Three bytes make 24 bits, written as four digits of six bits, highest first: 0, 0, 1
        // becomes AAAB. The digits need no escaping in a path.
        const uint32_t v = uint32_t(raw[i]) << 16 | uint32_t(raw[i + 1]) << 8 | raw[i + 2];
        for (int k = 3; k >= 0; k--) s += digits[v >> (6 * k) & 63];
    }
    return s;
}

std::string header(lws* wsi, lws_token_indexes token) {
    const int n = lws_hdr_total_length(wsi, token);
    // An absent header and one over 4096 bytes both come back as "", so callers have a single case
    // to refuse.
    if (n <= 0 || n > 4096) return "";
    // One byte more than the header, because libwebsockets writes a closing null; the resize below
    // takes it off again.
    std::string s(size_t(n) + 1, '\0');
    if (lws_hdr_copy(wsi, s.data(), n + 1, token) < 0) return "";
    s.resize(size_t(n));
    return s;
}

std::string peer(lws* wsi) {
    char name[64] = "?";
    lws_get_peer_simple(wsi, name, sizeof name);
    return name;
}

// The path with the secret taken off its front, or "" without the right one.
bool undersecret(const std::string& path, std::string& rest) {
    if (path.size() < 2 || path[0] != '/') return false;
    // Looks for the slash that ends the secret, past the leading one. "/S/ws" leaves "/ws", "/S/"
    // leaves "/", and "/S" leaves "", which onpage answers with a redirect.
    const size_t slash = path.find('/', 1);
    const std::string given = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    if (!samesecret(given)) return false;
    rest = slash == std::string::npos ? "" : path.substr(slash);
    return true;
}

// A program and a page. Freed when both its WebSocket and its socket have closed.
struct Session {
    unsigned long id = 0;
    lws* ws = nullptr;
    lws* raw = nullptr;
    int fd = -1;
    pid_t pid = -1;
    std::deque<std::string> queue;  // messages for the page, each with LWS_PRE bytes before it
    size_t queued = 0;
    std::string input;           // the message from the page being gathered
    double tokens = inputburst;  // input the page may still send at once
    double refilled = 0;
    int64_t lastkey = 0;
    int codepage = 437;   // the page whose font the page has
    bool ended = false;   // the program's socket closed: the page is told once the queue is out
    int waitstatus = -1;  // how the program ended, once reaped (or given up on)
    int64_t endedat = 0;
    const char* closing = nullptr;  // why the server closes the page
    double closedat = 0;            // ... and since when
    bool reset = false;
    lws_close_status closestatus = LWS_CLOSE_STATUS_NORMAL;
};

// Kept apart from Session because a program can outlive its page: the entry stays until the
// process has been reaped, when the session may be long freed.
struct Child {
    unsigned long id;
    int64_t killat;  // 0: its page is still there
};
// The pid is also the program's process group, since the child calls setsid, so a negated key
// signals the whole group.
std::map<pid_t, Child> children;

// What the WebSocket protocol keeps for each connection: the session, if one started.
struct PerWs {
    Session* s;
};

std::set<Session*> sessions;

void release(Session* s) {
    // Each closing side clears its own pointer and then calls this; whichever comes second frees
    // the session. After a call the caller must not touch s again.
    if (s->ws || s->raw) return;
    sessions.erase(s);
    delete s;
}

void closepage(Session* s, lws_close_status status, const char* why);
void resetpage(Session* s);

// The font message of a code page: its glyphs and each code's character, made the
// first time a program shows the page. Throws FontError.
const std::string& fontmessage(int page) {
    // Map nodes do not move, so the references returned stay good while other pages are added.
    static std::map<int, std::string> made;
    if (const auto it = made.find(page); it != made.end()) return it->second;
    const tesk::Font& f = tesk::consolefont(page);
    // The message is a type byte, the glyph height, the glyph bits, one 16-bit character for each
    // code, and last the code page number.
    std::string m = {tesk::wire::font, char(f.height)};
    m.append(reinterpret_cast<const char*>(f.bits.data()), f.bits.size());
    // Low byte first: U+0141 goes out as 41 01.
    const auto put16 = [&](unsigned v) {
        m += char(v & 0xFF);
        m += char(v >> 8 & 0xFF);
    };
    for (const char32_t c : *tesk::codepagechars(page)) put16(unsigned(c));
    put16(unsigned(page));
    return made.emplace(page, std::move(m)).first->second;
}

void queue(Session* s, const char* data, size_t n) {
    if (s->closing) return;
    std::string m(LWS_PRE, '\0');
    m.append(data, n);
    s->queued += n;
    s->queue.push_back(std::move(m));
    if (s->queued > queuebound) {
        logline("session %lu: closed: the page is not reading what it is sent", s->id);
        closepage(s, LWS_CLOSE_STATUS_POLICY_VIOLATION, "the page is not reading");
        // Its close would wait behind all it has not read.
        resetpage(s);
        return;
    }
    if (s->ws) lws_callback_on_writable(s->ws);
}

// The page's connection closed now with a reset, so that what it has not read neither
// keeps it open nor stays queued in the system after it.
void resetpage(Session* s) {
    if (!s->ws || s->reset) return;
    s->reset = true;
    const linger now{1, 0};
    setsockopt(lws_get_socket_fd(s->ws), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    lws_set_timeout(s->ws, PENDING_TIMEOUT_CLOSE_SEND, LWS_TO_KILL_ASYNC);
}

// The session ends now, whenever the page reads its close: it no longer counts.
void endprogram(Session* s);

// The program ends now and what the page was still to be sent is dropped; the page is
// sent its close, and the session counts until the connection is gone, which it is
// within the grace (reset after it) even if the page never reads.
void closepage(Session* s, lws_close_status status, const char* why) {
    if (!s->closing) {
        s->closing = why;
        s->closestatus = status;
        s->closedat = monotonicfine();
    }
    s->queue.clear();
    s->queued = 0;
    endprogram(s);
    if (s->ws) lws_callback_on_writable(s->ws);
}

bool startprogram(Session* s) {
    int pair[2];
    // SOCK_SEQPACKET keeps message borders, so one send by the program arrives as one message for
    // the page and the other way round.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        logline("session %lu: cannot make a socket: %s", s->id, std::strerror(errno));
        return false;
    }
    // The program's output goes to the log, its input is nothing.
    const pid_t pid = fork();
    if (pid < 0) {
        logline("session %lu: cannot start %s: %s", s->id, opts.program.c_str(), std::strerror(errno));
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    if (pid == 0) {
        // Makes the child the leader of its own session and process group. The signals sent to
        // -pid then reach what it starts as well, and a Ctrl-C at the server's terminal does not.
        setsid();
        // The server ignores SIGPIPE, and an ignored signal stays ignored through exec. SIGHUP is
        // reset because it is how a program learns that its page has gone.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        // The server's standard output is kept for the address it prints, so the program's goes to
        // standard error with the log.
        dup2(2, 1);
        dup2(pair[1], 3);        // dup2 clears close-on-exec on the copy
        close_range(4, ~0U, 0);  // the other pages' sockets stay out of this program
        // Tells the program which descriptor its page is on; 3 has to agree with the dup2 above.
        setenv("TESK_WEB_SOCKET", "3", 1);
        std::vector<char*> argv;
        for (std::string& a : opts.argv) argv.push_back(a.data());
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        execv(opts.program.c_str(), argv.data());
        std::fprintf(stderr, "teskweb: cannot run %s: %s\n", opts.program.c_str(), std::strerror(errno));
        // _exit leaves out the exit handlers and buffered output that the child copied from the
        // server. A program that cannot be run then shows in the log as ended with status 127.
        _exit(127);
    }
    // The server must not keep the program's end open: recv reports the end of the connection only
    // when the last copy has been closed.
    close(pair[1]);
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    s->fd = pair[0];
    s->pid = pid;
    // Entered as soon as the process exists, so that house can name its session even if the next
    // step fails.
    children[pid] = {s->id, 0};
    lws_sock_file_fd_type fd;
    fd.filefd = pair[0];
    // From here data and the closing of this socket come to onprogram, in the same event loop as
    // the pages. The name must match the second entry of protocols.
    s->raw = lws_adopt_descriptor_vhost(lws_get_vhost(s->ws), LWS_ADOPT_RAW_FILE_DESC, fd, "tesk-program", nullptr);
    if (!s->raw) {
        logline("session %lu: cannot watch the program's socket", s->id);
        close(pair[0]);
        s->fd = -1;
        kill(-pid, SIGHUP);
        // The program is already running, so it gets the usual grace time before the kill. The
        // caller closes the page.
        children[pid].killat = monotonicsecs() + killafter;
        return false;
    }
    // onprogram finds its session through this pointer, and takes null to mean that the session
    // has let go.
    lws_set_opaque_user_data(s->raw, s);
    return true;
}

// Can be called more than once: pid and raw are cleared on the first call, so a later one does
// nothing. closepage calls it, and so does the closing of the page's WebSocket.
void endprogram(Session* s) {
    if (s->pid > 0) {
        // The page went: the program ends as on a hang-up, and surely a little later.
        kill(-s->pid, SIGHUP);
        if (auto c = children.find(s->pid); c != children.end()) c->second.killat = monotonicsecs() + killafter;
        s->pid = -1;
    }
    if (s->raw) {
        // Cleared first, because the socket's close callback comes later, when s may have been
        // freed.
        lws_set_opaque_user_data(s->raw, nullptr);
        // The close is put off to the event loop since this can run inside that socket's own
        // callback, when a message from the program overfills the queue.
        lws_set_timeout(s->raw, PENDING_TIMEOUT_AWAITING_PROXY_RESPONSE, LWS_TO_KILL_ASYNC);
        s->raw = nullptr;
    }
}

// The page's own origin, or one named at start; never one made from what the request
// says of itself, which a page on a rebound name says as well.
bool originallowed(const std::string& origin) {
    if (origin.empty()) return false;
    if (origin == ownorigin) return true;
    return std::find(opts.origins.begin(), opts.origins.end(), origin) != opts.origins.end();
}

// Connections not yet past the secret, each with where it came from and since when.
struct Stranger {
    std::string from;
    double since;
};
std::map<lws*, Stranger> strangers;

void letgo(lws* wsi) {
    strangers.erase(wsi);
    lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
}

// A request that showed the secret: its connection (an HTTP/2 stream's too) is a stranger no more.
void known(lws* wsi) { strangers.erase(lws_get_network_wsi(wsi)); }

// The stranger that came first, of all or from one place.
lws* oldeststranger(const std::string* from = nullptr) {
    auto oldest = strangers.end();
    for (auto it = strangers.begin(); it != strangers.end(); ++it)
        if ((!from || it->second.from == *from) &&
            (oldest == strangers.end() || it->second.since < oldest->second.since))
            oldest = it;
    return oldest == strangers.end() ? nullptr : oldest->first;
}

// Each page's connection by its socket, while it is open: what it sent, followed.
struct PageStream {
    lws* wsi;
    ClientFrames frames;
};
std::unordered_map<int, PageStream> pagestreams;

bool unmaskedfrom(lws* wsi) {
    const auto it = pagestreams.find(lws_get_socket_fd(lws_get_network_wsi(wsi)));
    return it != pagestreams.end() && it->second.frames.broken();
}

// A page sent a frame unmasked: its session closes as a protocol error, and a connection
// still in its handshake gets none (see onopen).
void unmasked(lws* wsi) {
    for (Session* s : sessions)
        if (s->ws == wsi && !s->closing) {
            logline("session %lu: closed: the page sent a frame unmasked", s->id);
            closepage(s, LWS_CLOSE_STATUS_PROTOCOL_ERR, "frames from a page must be masked");
            return;
        }
    lognoisy("unmasked frames", "refused %s: a frame unmasked", peer(wsi).c_str());
}

// What was read from a socket: a page's bytes up to a frame it sent unmasked, and none
// after it; any other socket's as they came.
ssize_t followed(int fd, void* buf, ssize_t n) {
    const auto it = pagestreams.find(fd);
    if (n <= 0 || it == pagestreams.end()) return n;
    PageStream& ps = it->second;
    const bool before = ps.frames.broken();
    const size_t good = ps.frames.take(static_cast<const uint8_t*>(buf), size_t(n));
    if (!ps.frames.broken()) return n;
    if (!before) unmasked(ps.wsi);
    if (good) return ssize_t(good);
    errno = EAGAIN;
    return -1;
}

// Where a connection comes from, as its bound counts it.
std::string source(const sockaddr_storage& sa) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (sa.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(sa).sin_addr, text, sizeof text);
    } else if (sa.ss_family == AF_INET6) {
        in6_addr a = reinterpret_cast<const sockaddr_in6&>(sa).sin6_addr;
        if (!IN6_IS_ADDR_V4MAPPED(&a)) std::memset(a.s6_addr + 8, 0, 8);  // one holder has the /64
        inet_ntop(AF_INET6, &a, text, sizeof text);
    }
    return text;
}

// A new connection: the oldest stranger from the same place, once it has had a moment to
// speak (a proxy brings many clerks from one address at once), or failing that the oldest
// of all, makes room when the bounds are reached, so holding sockets open keeps nobody out.
void admit(int fd, const sockaddr_storage& sa) {
    std::string from = source(sa);
    const double now = monotonicfine();
    const auto there =
        size_t(std::count_if(strangers.begin(), strangers.end(), [&](const auto& s) { return s.second.from == from; }));
    lws* first = there >= std::min(strangersper, strangersmax) ? oldeststranger(&from) : nullptr;
    if (first && now - strangers[first].since >= 1) letgo(first);
    else if (strangers.size() >= strangersmax) letgo(oldeststranger());
    // A key's answer is one small message: sent at once, not held for the last one's ack.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    lws_sock_file_fd_type d;
    d.sockfd = fd;
    const int type = LWS_ADOPT_SOCKET | LWS_ADOPT_HTTP | (scheme == "https" ? LWS_ADOPT_ALLOW_SSL : 0);
    lws* wsi = lws_adopt_descriptor_vhost(vhost, lws_adoption_type(type), d, nullptr, nullptr);
    if (!wsi) {
        lognoisy("connections without room", "refused %s: no room for its connection", from.c_str());
        return;
    }
    strangers[wsi] = {std::move(from), now};
    pagestreams[fd] = {wsi, {}};
}

// The listening socket is ours, bound to the address asked for alone.
struct Listener {
    int fd = -1;
    lws* wsi = nullptr;
    lws_usec_t backoff = 0;
    lws_sorted_usec_list_t sul;
} listener;

void listenagain(lws_sorted_usec_list_t*) { lws_rx_flow_control(listener.wsi, 1); }

void acceptsome() {
    for (int i = 0; i < 64; i++) {
        sockaddr_storage sa{};
        socklen_t n = sizeof sa;
        const int fd = accept4(listener.fd, reinterpret_cast<sockaddr*>(&sa), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            listener.backoff = 0;
            admit(fd, sa);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // Out of descriptors or memory: the oldest stranger makes room, and the door
        // waits a little longer each time rather than spin on what it cannot take.
        lognoisy("failed accepts", "cannot take a connection: %s", std::strerror(errno));
        if (lws* oldest = oldeststranger()) letgo(oldest);
        listener.backoff = std::clamp<lws_usec_t>(listener.backoff * 2, 10000, 1000000);
        lws_rx_flow_control(listener.wsi, 0);
        lws_sul_schedule(context, 0, &listener.sul, listenagain, listener.backoff);
        return;
    }
}

int onlisten(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    if (reason == LWS_CALLBACK_RAW_RX_FILE) {
        acceptsome();
        return 0;
    }
    return lws_callback_http_dummy(wsi, reason, user, in, len);
}

// Returns what the callback should return: -1 has libwebsockets close the connection, 0 keeps it
// open for another request.
int refuse(lws* wsi, unsigned status, const char* text) {
    if (lws_return_http_status(wsi, status, text)) return -1;
    return lws_http_transaction_completed(wsi) ? -1 : 0;
}

int servefile(lws* wsi, const std::string& rest) {
    // rest starts with a slash here, since onpage has already redirected the empty one, so
    // substr(1) is the bare name.
    const PageFile* f = pagefile(rest == "/" ? "index.html" : rest.substr(1));
    if (!f) return refuse(wsi, HTTP_STATUS_NOT_FOUND, "No such file");
    uint8_t buf[LWS_PRE + 2048];
    uint8_t *start = buf + LWS_PRE, *p = start, *end = buf + sizeof buf - 1;
    // The page may load scripts, styles and connections from this server alone, and no other page
    // may frame it.
    static const char csp[] =
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
        "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
    const auto add = [&](const char* name, const char* value) {
        return lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                           reinterpret_cast<const unsigned char*>(value), int(std::strlen(value)), &p,
                                           end);
    };
    // Each call returns nonzero when the header does not fit, and the chain stops at the first
    // failure. All of them move p along the same buffer, so finalize has to come last.
    if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, f->type, f->size, &p, end) ||
        add("content-security-policy:", csp) || add("x-content-type-options:", "nosniff") ||
        add("referrer-policy:", "no-referrer") || add("cache-control:", "no-store") ||
        lws_finalize_write_http_header(wsi, start, &p, end))
        return -1;
    // The file's bytes are constant, so they are copied into a buffer that has the LWS_PRE room
    // lws_write wants in front.
    std::string body(LWS_PRE, '\0');
    body.append(reinterpret_cast<const char*>(f->data), f->size);
    if (lws_write(wsi, reinterpret_cast<unsigned char*>(body.data()) + LWS_PRE, f->size, LWS_WRITE_HTTP_FINAL) !=
        int(f->size))
        return -1;
    return lws_http_transaction_completed(wsi) ? -1 : 0;
}

// A page or a file asked for: under the secret, or refused.
int onhttp(lws* wsi) {
    const std::string path = header(wsi, WSI_TOKEN_GET_URI);
    std::string rest;
    if (path.empty()) return refuse(wsi, HTTP_STATUS_METHOD_NOT_ALLOWED, "Only GET is served");
    if (!undersecret(path, rest)) {
        lognoisy("requests without the secret", "refused %s: an address without the secret", peer(wsi).c_str());
        return refuse(wsi, HTTP_STATUS_FORBIDDEN, "This address needs its secret: open the one teskweb printed");
    }
    known(wsi);
    if (rest == "/" && live >= opts.sessions) {
        lognoisy("pages past the sessions", "refused %s: the sessions are all taken", peer(wsi).c_str());
        return refuse(wsi, HTTP_STATUS_SERVICE_UNAVAILABLE,
                      "Every session is taken: try again in a little while, or ask for more to be allowed");
    }
    if (rest.empty()) {
        // The page's own addresses are relative to the folder.
        uint8_t buf[LWS_PRE + 512];
        uint8_t *p = buf + LWS_PRE, *end = buf + sizeof buf - 1;
        const std::string to = "/" + secret + "/";
        if (lws_http_redirect(wsi, HTTP_STATUS_MOVED_PERMANENTLY, reinterpret_cast<const unsigned char*>(to.data()),
                              int(to.size()), &p, end) < 0)
            return -1;
        return lws_http_transaction_completed(wsi) ? -1 : 0;
    }
    return servefile(wsi, rest);
}

// Refused before the WebSocket opens, with an answer a client can show.
int onupgrade(lws* wsi) {
    const std::string path = header(wsi, WSI_TOKEN_GET_URI);
    std::string rest;
    unsigned status = HTTP_STATUS_FORBIDDEN;
    const char* why = nullptr;
    const char* answer = nullptr;
    if (!undersecret(path, rest) || rest != "/ws") {
        why = "an address without the secret";
        answer = "This address needs its secret: open the one teskweb printed";
    } else if (!originallowed(header(wsi, WSI_TOKEN_ORIGIN))) {
        why = "a page from a foreign origin";
        answer = "Only the page this server serves may connect";
    } else if (live >= opts.sessions) {
        why = "the sessions are all taken";
        answer = "Every session is taken: try again later";
        status = HTTP_STATUS_SERVICE_UNAVAILABLE;
    }
    if (!why) {
        known(wsi);
        return 0;
    }
    lognoisy(why, "refused %s: %s", peer(wsi).c_str(), why);
    return lws_return_http_status(wsi, status, answer) ? -1 : 1;
}

// A page's WebSocket open: its session, the font, the program started.
int onopen(lws* wsi, PerWs* per) {
    if (unmaskedfrom(wsi)) return -1;
    auto* s = new Session;
    s->id = ++lastid;
    s->ws = wsi;
    s->lastkey = monotonicsecs();
    s->refilled = monotonicfine();
    per->s = s;
    sessions.insert(s);
    live++;
    const std::string& font = fontmessage(437);  // read at start-up
    queue(s, font.data(), font.size());
    if (!startprogram(s)) {
        closepage(s, LWS_CLOSE_STATUS_UNEXPECTED_CONDITION, "the program cannot be started");
        return 0;
    }
    logline("session %lu from %s: %s started (pid %d), %d open", s->id, peer(wsi).c_str(), opts.argv[0].c_str(),
            int(s->pid), live);
    return 0;
}

// The page's keys, checked and bounded, to the program.
int onkeys(lws* wsi, PerWs* per, void* in, size_t len) {
    Session* s = per->s;
    if (!s || s->closing) return 0;
    if (!lws_frame_is_binary(wsi)) {
        logline("session %lu: closed: the page sent text", s->id);
        closepage(s, LWS_CLOSE_STATUS_UNACCEPTABLE_OPCODE, "keys come as binary messages");
        return 0;
    }
    if (s->input.size() + len > tesk::wire::inputmessage) {
        logline("session %lu: closed: a message from the page over %zu bytes", s->id, tesk::wire::inputmessage);
        closepage(s, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, "message too large");
        return 0;
    }
    s->input.append(static_cast<const char*>(in), len);
    if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi)) return 0;
    const double now = monotonicfine();
    s->tokens = std::min(double(inputburst), s->tokens + (now - s->refilled) * double(inputrate));
    s->refilled = now;
    s->tokens -= double(s->input.size());
    if (s->tokens < 0) {
        logline("session %lu: closed: keys faster than %zu bytes a second", s->id, inputrate);
        closepage(s, LWS_CLOSE_STATUS_POLICY_VIOLATION, "keys too fast");
        return 0;
    }
    s->lastkey = monotonicsecs();
    if (!s->input.empty() && s->fd >= 0 &&
        send(s->fd, s->input.data(), s->input.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EPIPE) {
        logline("session %lu: closed: the program does not take its keys", s->id);
        closepage(s, LWS_CLOSE_STATUS_UNEXPECTED_CONDITION, "the program does not take its keys");
    }
    s->input.clear();
    return 0;
}

// Room to write to the page: the next message, or the close.
int onwritable(lws* wsi, PerWs* per) {
    Session* s = per->s;
    if (!s) return 0;
    if (s->closing) {
        lws_close_reason(wsi, s->closestatus, reinterpret_cast<unsigned char*>(const_cast<char*>(s->closing)),
                         std::strlen(s->closing));
        return -1;
    }
    if (!s->queue.empty()) {
        std::string& m = s->queue.front();
        const size_t n = m.size() - LWS_PRE;
        if (lws_write(wsi, reinterpret_cast<unsigned char*>(m.data()) + LWS_PRE, n, LWS_WRITE_BINARY) < int(n))
            return -1;
        s->queued -= n;
        s->queue.pop_front();
    }
    if (!s->queue.empty()) lws_callback_on_writable(wsi);
    else if (s->ended && s->waitstatus >= 0) {
        // Told as it ended: of itself, or killed, which is no normal end.
        std::string why = "the program ended";
        lws_close_status status = LWS_CLOSE_STATUS_NORMAL;
        if (WIFSIGNALED(s->waitstatus)) {
            const int sig = WTERMSIG(s->waitstatus);
            why = "the program was killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
            status = LWS_CLOSE_STATUS_UNEXPECTED_CONDITION;
        }
        lws_close_reason(wsi, status, reinterpret_cast<unsigned char*>(why.data()), why.size());
        return -1;
    }
    return 0;
}

// The page gone: its program ended with it.
int onclosed(PerWs* per) {
    Session* s = per->s;
    if (!s) return 0;
    per->s = nullptr;
    live--;
    logline("session %lu: the page closed, %d open", s->id, live);
    s->ws = nullptr;
    endprogram(s);
    release(s);
    return 0;
}

// A connection gone, whether it showed the secret or not: nothing keeps it.
int ondestroy(lws* wsi) {
    strangers.erase(wsi);
    std::erase_if(pagestreams, [wsi](const auto& p) { return p.second.wsi == wsi; });
    return 0;
}

int onpage(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    auto* per = static_cast<PerWs*>(user);
    switch (reason) {
    case LWS_CALLBACK_HTTP: return onhttp(wsi);
    case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE: return onupgrade(wsi);
    case LWS_CALLBACK_ESTABLISHED: return onopen(wsi, per);
    case LWS_CALLBACK_RECEIVE: return onkeys(wsi, per, in, len);
    case LWS_CALLBACK_SERVER_WRITEABLE: return onwritable(wsi, per);
    case LWS_CALLBACK_CLOSED: return onclosed(per);
    case LWS_CALLBACK_WSI_DESTROY: return ondestroy(wsi);
    default: return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

int onprogram(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    auto* s = static_cast<Session*>(lws_get_opaque_user_data(wsi));
    switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE: {
        if (!s) return -1;
        static char buf[65536];
        for (;;) {
            const ssize_t n = recv(s->fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n >= 3 && buf[0] == tesk::wire::codepage) {
                // The program's page changed: the page is sent its font instead.
                const int page = uint8_t(buf[1]) | uint8_t(buf[2]) << 8;
                if (page == s->codepage) continue;
                try {
                    if (!tesk::codepagechars(page)) throw tesk::FontError("not a code page the PC knows");
                    const std::string& font = fontmessage(page);
                    queue(s, font.data(), font.size());
                    s->codepage = page;
                } catch (const tesk::FontError& e) {
                    logline("session %lu: closed: no font for code page %d: %s", s->id, page, e.what());
                    closepage(s, LWS_CLOSE_STATUS_UNEXPECTED_CONDITION, "no font for the program's code page");
                    return 0;
                }
                continue;
            }
            if (n > 0 && buf[0] == tesk::wire::sound && silent) continue;
            if (n > 0) {
                queue(s, buf, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
            return -1;  // the program closed its end: it has ended
        }
    }
    case LWS_CALLBACK_RAW_CLOSE_FILE:
        if (!s) return 0;
        s->raw = nullptr;
        s->fd = -1;
        s->ended = true;
        s->endedat = monotonicsecs();
        if (s->ws) lws_callback_on_writable(s->ws);
        release(s);
        return 0;
    default: return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

const lws_protocols protocols[] = {
    {"tesk", onpage, sizeof(PerWs), tesk::wire::inputmessage, 0, nullptr, 0},
    {"tesk-program", onprogram, 0, 0, 0, nullptr, 0},
    {"tesk-listen", onlisten, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

lws_sorted_usec_list_t housesul;

void house(lws_sorted_usec_list_t*) {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        const auto c = children.find(pid);
        const unsigned long id = c == children.end() ? 0 : c->second.id;
        if (WIFSIGNALED(status)) logline("session %lu: the program ended on signal %d", id, WTERMSIG(status));
        else logline("session %lu: the program ended with status %d", id, WEXITSTATUS(status));
        if (c != children.end()) children.erase(c);
        for (Session* s : sessions)
            if (s->id == id && s->ws) {
                s->waitstatus = status;
                lws_callback_on_writable(s->ws);
            }
    }
    const int64_t now = monotonicsecs();
    // A program that closed its socket and lives on is not waited for.
    for (Session* s : sessions)
        if (s->ended && s->waitstatus < 0 && s->ws && now - s->endedat >= 2) {
            s->waitstatus = 0;
            lws_callback_on_writable(s->ws);
        }
    const double fine = monotonicfine();
    for (Session* s : sessions)
        if (s->closing && fine - s->closedat >= closegrace) resetpage(s);
    std::vector<lws*> late;
    for (const auto& [w, st] : strangers)
        if (fine - st.since >= handshake) late.push_back(w);
    for (lws* w : late) letgo(w);
    quietnoise(false);
    for (auto& [p, c] : children)
        if (c.killat && now >= c.killat) {
            kill(-p, SIGKILL);
            c.killat = now + killafter;
        }
    for (Session* s : sessions)
        if (opts.idle && s->ws && !s->closing && now - s->lastkey >= opts.idle) {
            logline("session %lu: closed: no key for %d seconds", s->id, opts.idle);
            closepage(s, LWS_CLOSE_STATUS_NORMAL, "idle for too long");
        }
    lws_sul_schedule(context, 0, &housesul, house, housekeeping);
}

void onsignal(int) {
    stopping = 1;
    // Wakes the event loop from its wait, so that main sees the flag without waiting for the next
    // event.
    if (context) lws_cancel_service(context);
}

bool findprogram(const std::string& name, std::string& path) {
    // A name with a slash is taken as a path and not looked up in PATH, as in a shell.
    if (name.find('/') != std::string::npos) {
        path = name;
        return access(path.c_str(), X_OK) == 0;
    }
    const char* env = std::getenv("PATH");
    const std::string dirs = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t at = 0;
    // The test is <= so that a colon at the end still yields a last, empty entry. An empty entry
    // means the current folder: "/bin:" searches /bin and then ".".
    while (at <= dirs.size()) {
        size_t colon = dirs.find(':', at);
        if (colon == std::string::npos) colon = dirs.size();
        const std::string dir = colon > at ? dirs.substr(at, colon - at) : ".";
        std::string candidate = dir;
        candidate += '/';
        candidate += name;
        struct stat st {};
        // Folders can pass the access test too, so the candidate must also be a regular file.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            return true;
        }
        at = colon + 1;
    }
    return false;
}

// Takes a whole decimal number from low to high. On failure out keeps its value. The range is
// checked on the long, before the cast to int could cut it.
bool number(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno == ERANGE || v < low || v > high) return false;
    out = int(v);
    return true;
}

// fmt must hold exactly one %s. Returns 2, which main passes on as the exit status for bad usage.
int fail(const char* fmt, const char* what) {
    std::fprintf(stderr, "teskweb: ");
    std::fprintf(stderr, fmt, what);
    std::fprintf(stderr, "\nTry 'teskweb --help'.\n");
    return 2;
}

std::string lwserror;  // the library's first complaint, the cause when it cannot start
bool serving = false;

void lwslog(int, const char* line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (serving) lognoisy("libwebsockets' complaints", "libwebsockets: %s", text.c_str());
    else if (lwserror.empty()) lwserror = std::move(text);
}

// The address given to --listen, numeric: a name could stand for more than one, or for
// another address tomorrow.
bool listenaddress(const std::string& text, int port, sockaddr_storage& sa, socklen_t& len) {
    sa = {};
    auto& v4 = reinterpret_cast<sockaddr_in&>(sa);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(sa);
    if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(uint16_t(port));
        len = sizeof v4;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(uint16_t(port));
        len = sizeof v6;
        return true;
    }
    return false;
}

// A listening socket on that address alone (an IPv6 one takes no IPv4), or -1 with errno.
int listenon(const sockaddr_storage& sa, socklen_t len) {
    const int fd = socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (sa.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), len) != 0 || listen(fd, 128) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// Whether a file can be read, saying why not.
bool readable(const char* what, const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) {
        std::fprintf(stderr, "teskweb: cannot read the %s %s: %s\n", what, file.c_str(), std::strerror(errno));
        return false;
    }
    std::fclose(f);
    return true;
}

}  // namespace

// libwebsockets reads a page's connection through these two, recv over TCP and SSL_read
// inside TLS; each is the system's own, followed on the way (see clientframes.h).
extern "C" ssize_t recv(int fd, void* buf, size_t len, int flags) {
    const ssize_t n = syscall(SYS_recvfrom, fd, buf, len, flags, nullptr, nullptr);
    return flags & MSG_PEEK ? n : followed(fd, buf, n);
}

extern "C" int SSL_read(SSL* ssl, void* buf, int num) {
    using Read = int (*)(SSL*, void*, int);
    static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "SSL_read"));
    if (!real) return -1;
    return int(followed(SSL_get_fd(ssl), buf, real(ssl, buf, num)));
}

int main(int argc, char** argv) {
    int i = 1;
    for (; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("teskweb (TESK) %s\n", TESK_VERSION);
            return 0;
        }
        if (a == "--") {
            i++;
            break;
        }
        if (a.rfind("--", 0) != 0) break;
        if (i + 1 >= argc) return fail("%s wants a value", a.c_str());
        const char* v = argv[++i];
        if (a == "--listen") {
            sockaddr_storage sa;
            socklen_t n;
            if (!listenaddress(v, 0, sa, n))
                return fail("--listen wants an address such as 127.0.0.1, ::1 or 0.0.0.0, not \"%s\"", v);
            opts.listen = v;
        } else if (a == "--port") {
            if (!number(v, 0, 65535, opts.port)) return fail("--port wants a port from 0 to 65535, not \"%s\"", v);
        } else if (a == "--cert") opts.cert = v;
        else if (a == "--key") opts.key = v;
        else if (a == "--origin") {
            std::string o = v;
            if (o.rfind("http://", 0) != 0 && o.rfind("https://", 0) != 0)
                return fail("--origin wants http://HOST or https://HOST, not \"%s\"", v);
            while (!o.empty() && o.back() == '/') o.pop_back();
            opts.origins.push_back(o);
        } else if (a == "--sessions") {
            if (!number(v, 1, 10000, opts.sessions))
                return fail("--sessions wants a count from 1 to 10000, not \"%s\"", v);
        } else if (a == "--idle") {
            if (!number(v, 0, 1000000, opts.idle)) return fail("--idle wants seconds from 0, not \"%s\"", v);
        } else return fail("unknown option %s", a.c_str());
    }
    if (i >= argc) return fail("%s", "no program given");
    if (opts.cert.empty() != opts.key.empty()) return fail("%s", "--cert and --key go together");
    if (!findprogram(argv[i], opts.program)) return fail("no program %s to run", argv[i]);
    for (; i < argc; i++) opts.argv.emplace_back(argv[i]);

    // The page named for the program is held to the hosts' rule, and its font checked now
    // rather than when a page opens.
    const int page = tesk::codepagesetting("teskweb");
    if (page == 0) return 2;
    // The speaker as the terminal host hears it: off is silence, and a page has no bell
    // to stand in for the error tune, so bell is silence too (the page still flashes).
    if (const char* v = std::getenv("TESK_SOUND"); v && *v) {
        const std::string sound = v;
        if (sound != "auto" && sound != "speaker" && sound != "bell" && sound != "off") {
            std::fprintf(stderr, "teskweb: TESK_SOUND must be auto, speaker, bell or off, not \"%s\"\n", v);
            return 2;
        }
        silent = sound == "off" || sound == "bell";
    }
    try {
        fontmessage(437);
        if (page != 437) fontmessage(page);
    } catch (const tesk::FontError& e) {
        std::fprintf(stderr, "teskweb: %s\n", e.what());
        return 1;
    }
    secret = makesecret();
    if (secret.empty()) {
        std::fprintf(stderr, "teskweb: no random numbers for the secret: %s\n", std::strerror(errno));
        return 1;
    }

    // As many descriptors as the system lets this process have, and a share of them
    // for connections that have not shown the secret, after two for each session.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    // Tables sized by the library for a million descriptors would be memory for nothing.
    const auto usable = unsigned(std::min<rlim_t>(files.rlim_cur, 1 << 16));
    const long room = long(usable) - 2L * opts.sessions - 32;
    strangersmax = size_t(std::clamp(room / 2, 4L, 256L));

    sockaddr_storage sa;
    socklen_t salen;
    listenaddress(opts.listen, opts.port, sa, salen);
    listener.fd = listenon(sa, salen);
    if (listener.fd < 0) {
        std::fprintf(stderr, "teskweb: cannot listen on %s port %d: %s\n", opts.listen.c_str(), opts.port,
                     std::strerror(errno));
        return 1;
    }
    getsockname(listener.fd, reinterpret_cast<sockaddr*>(&sa), &salen);
    const int port = ntohs(sa.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(sa).sin_port
                                                   : reinterpret_cast<sockaddr_in6&>(sa).sin6_port);
    if (!opts.cert.empty() && (!readable("certificate", opts.cert) || !readable("key", opts.key))) return 1;

    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, onsignal);
    signal(SIGTERM, onsignal);
    lws_set_log_level(LLL_ERR, lwslog);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
    info.fd_limit_per_thread = usable;
    info.protocols = protocols;
    info.gid = gid_t(-1);
    info.uid = uid_t(-1);
    info.timeout_secs = 20;
    info.max_http_header_data = 4096;
    info.options = LWS_SERVER_OPTION_VALIDATE_UTF8;
    // HTTP/1.1 alone inside TLS too, so that every WebSocket is a stream whose frames are
    // followed (a WebSocket over HTTP/2 would be framed out of sight); the page is three files.
    info.alpn = "http/1.1";
    if (!opts.cert.empty()) {
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.ssl_cert_filepath = opts.cert.c_str();
        info.ssl_private_key_filepath = opts.key.c_str();
        scheme = "https";
    }
    context = lws_create_context(&info);
    vhost = context ? lws_get_vhost_by_name(context, "default") : nullptr;
    if (!vhost) {
        if (!opts.cert.empty())
            std::fprintf(stderr, "teskweb: cannot serve HTTPS with the certificate %s and the key %s: %s\n",
                         opts.cert.c_str(), opts.key.c_str(), lwserror.c_str());
        else std::fprintf(stderr, "teskweb: cannot start the server: %s\n", lwserror.c_str());
        if (context) lws_context_destroy(context);
        return 1;
    }
    lws_sock_file_fd_type lfd;
    lfd.filefd = listener.fd;
    listener.wsi = lws_adopt_descriptor_vhost(vhost, LWS_ADOPT_RAW_FILE_DESC, lfd, "tesk-listen", nullptr);
    if (!listener.wsi) {
        std::fprintf(stderr, "teskweb: cannot watch the listening socket: %s\n", lwserror.c_str());
        lws_context_destroy(context);
        return 1;
    }
    std::string host = opts.listen;
    if (host == "0.0.0.0" || host == "::") {
        char name[256] = "localhost";
        gethostname(name, sizeof name - 1);
        host = name;
    } else if (host.find(':') != std::string::npos) host = "[" + host + "]";
    ownorigin = scheme + "://" + host;
    if (port != (scheme == "https" ? 443 : 80)) ownorigin += ":" + std::to_string(port);
    std::printf("%s://%s:%d/%s/\n", scheme.c_str(), host.c_str(), port, secret.c_str());
    std::fflush(stdout);
    logline("serving %s on %s port %d", opts.argv[0].c_str(), opts.listen.c_str(), port);
    serving = true;

    lws_sul_schedule(context, 0, &housesul, house, housekeeping);
    while (!stopping && lws_service(context, 0) >= 0) {}
    quietnoise(true);
    logline("stopping");
    for (auto& [p, c] : children) kill(-p, SIGHUP);
    lws_context_destroy(context);
    for (int waited = 0; !children.empty() && waited < killafter * 10; waited++) {
        int status;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) children.erase(pid);
        else usleep(100000);
    }
    for (auto& [p, c] : children) kill(-p, SIGKILL);
    return 0;
}

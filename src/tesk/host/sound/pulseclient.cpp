#include <tesk/host/sound/internal/pulseclient.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tesk {

namespace {

// The protocol's commands that we send or look at.
enum : uint32_t {
    commanderror = 0,
    commandreply = 2,
    createplayback = 3,
    authenticate = 8,
    setclientname = 9,
    drainplayback = 12,
    requestdata = 61,
    playbackkilled = 64,
};

// Version 13 is the first with property lists, which name the client and the stream; every
// server since 2008 speaks it. Neither shared memory nor memfd is offered (the flags in the
// version's top bits stay clear): the samples travel in the socket's own packets.
constexpr uint32_t version = 13;
constexpr uint32_t versionmask = 0x0000ffff;
constexpr uint32_t nochannel = 0xffffffff;  // a control packet's channel, and "no index"
constexpr size_t cookielength = 256;
constexpr size_t descriptorlength = 20;
// The server's control packets to us are a few hundred bytes; anything longer is refused.
constexpr uint32_t maxpacket = 64 * 1024;
// Bytes of data sent in one packet, and the most the server may have asked for.
constexpr size_t maxchunk = 16 * 1024;
constexpr uint64_t maxcredit = 4 * 1024 * 1024;

void set32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    uint8_t p[4];
    set32(p, v);
    b.insert(b.end(), p, p + 4);
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A packet's values, each behind its tag.
struct Tags {
    std::vector<uint8_t> b;  // the descriptor first, filled in by done()

    Tags(uint32_t command, uint32_t tag) {
        b.reserve(512);
        b.resize(descriptorlength);
        u32(command);
        u32(tag);
    }
    void u32(uint32_t v) {
        b.push_back('L');
        put32(b, v);
    }
    void boolean(bool v) { b.push_back(v ? '1' : '0'); }
    void string(const char* s) {
        if (!s) {
            b.push_back('N');
            return;
        }
        b.push_back('t');
        b.insert(b.end(), s, s + std::strlen(s) + 1);
    }
    void arbitrary(const uint8_t* p, size_t n) {
        b.push_back('x');
        put32(b, uint32_t(n));
        b.insert(b.end(), p, p + n);
    }
    // One property: its key, then its value as a string with its terminating NUL.
    void property(const char* key, const char* value) {
        string(key);
        const size_t n = std::strlen(value) + 1;
        u32(uint32_t(n));
        arbitrary(reinterpret_cast<const uint8_t*>(value), n);
    }
    // The descriptor: the length, the control channel, no offset, no flags.
    const std::vector<uint8_t>& done() {
        set32(b.data(), uint32_t(b.size() - descriptorlength));
        set32(b.data() + 4, nochannel);
        return b;
    }
};

// The values of a packet from the server, each checked for its tag and its room.
struct Reader {
    const uint8_t* p;
    size_t n;
    size_t at = 0;

    bool u32(uint32_t& v) {
        if (n - at < 5 || p[at] != 'L') return false;
        v = get32(p + at + 1);
        at += 5;
        return true;
    }
};

// At most a cookie's length from a regular file; false when there is none of that length.
bool readcookie(const std::string& path, uint8_t* cookie) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(cookielength);
    size_t got = 0;
    while (ok && got < cookielength) {
        const ssize_t r = ::read(fd, cookie + got, cookielength - got);
        if (r <= 0) ok = false;
        else got += size_t(r);
    }
    ::close(fd);
    return ok;
}

// The cookie the server may ask for: PULSE_COOKIE's, else the user's; zeros where there is
// none (the server may let us in on our credentials alone). None is ever created.
void findcookie(uint8_t* cookie) {
    std::vector<std::string> paths;
    if (const char* c = std::getenv("PULSE_COOKIE"); c && *c) paths.emplace_back(c);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && *config == '/') paths.push_back(std::string(config) + "/pulse/cookie");
    if (home && *home == '/') {
        paths.push_back(std::string(home) + "/.config/pulse/cookie");
        paths.push_back(std::string(home) + "/.pulse-cookie");
    }
    for (const std::string& p : paths)
        if (readcookie(p, cookie)) return;
    std::memset(cookie, 0, cookielength);
}

int remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60'000));
}

}  // namespace

PulseClient::~PulseClient() { close(); }

std::vector<std::string> PulseClient::servers() {
    std::vector<std::string> found;
    if (const char* list = std::getenv("PULSE_SERVER"); list && *list) {
        // Addresses apart by spaces; each may start with the machine it belongs to, in braces.
        const std::string all(list);
        size_t at = 0;
        while (at < all.size()) {
            const size_t end = std::min(all.find_first_of(" \t", at), all.size());
            std::string one = all.substr(at, end - at);
            at = end + 1;
            if (!one.empty() && one[0] == '{') {
                const size_t close = one.find('}');
                one = close == std::string::npos ? "" : one.substr(close + 1);
            }
            if (one.rfind("unix:", 0) == 0) one = one.substr(5);
            if (!one.empty() && one[0] == '/') found.push_back(one);
        }
        return found;
    }
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
        found.push_back(std::string(run) + "/pulse/native");
    found.emplace_back("/run/pulse/native");
    return found;
}

bool PulseClient::open(const std::vector<std::string>& sockets, const char* name, uint32_t rate, uint32_t bufferbytes) {
    close();
    for (const std::string& path : sockets) {
        if (connectto(path, name, rate, bufferbytes)) return true;
        close();
    }
    return false;
}

bool PulseClient::connectto(const std::string& path, const char* name, uint32_t rate, uint32_t bufferbytes) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A listening Unix socket takes the connection at once, or refuses it (a full backlog
    // says EAGAIN): there is nothing to wait for.
    if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    rate_ = rate;
    buffered_ = bufferbytes;

    // The whole of the handshake within one wait.
    const Clock::time_point deadline = Clock::now() + wait;
    uint8_t cookie[cookielength];
    findcookie(cookie);
    Tags auth(authenticate, 0);
    auth.u32(version);
    auth.arbitrary(cookie, sizeof cookie);
    // Our credentials go with it: the server lets its own user in on them.
    if (!request(auth.done(), 0, deadline, true)) return false;
    Reader said{in_.data(), in_.size(), replyat_};
    uint32_t theirs = 0;
    if (!said.u32(theirs) || (theirs & versionmask) < version) return false;

    Tags client(setclientname, 1);
    client.b.push_back('P');
    // The program's name as the server shows it, in printable ASCII (which is valid UTF-8,
    // as the server requires), whatever the bytes of argv[0].
    std::string shown(name && *name ? name : "tesk");
    for (char& c : shown)
        if (c < ' ' || c > '~') c = '?';
    client.property("application.name", shown.c_str());
    client.string(nullptr);
    if (!request(client.done(), 1, deadline)) return false;

    Tags create(createplayback, 2);
    const uint8_t s16ne = std::endian::native == std::endian::little ? 3 : 4;
    create.b.insert(create.b.end(), {'a', s16ne, 1});
    put32(create.b, rate);
    create.b.insert(create.b.end(), {'m', 1, 0});  // one channel, mono
    create.u32(nochannel);                         // the default sink
    create.string(nullptr);
    create.u32(nochannel);  // the longest queue: the server's choice
    create.boolean(false);  // not corked
    create.u32(bufferbytes);
    create.u32(nochannel);  // prebuffering and the least request: the server's choice
    create.u32(nochannel);
    create.u32(0);  // in no group of streams
    create.b.insert(create.b.end(), {'v', 1});
    put32(create.b, 0x10000);  // the volume: as it is
    // No remapping, remixing or fixing of the format, rate or channels; may be moved;
    // no variable rate; not started muted.
    for (int i = 0; i < 8; i++) create.boolean(false);
    create.boolean(true);  // the latency asked for is the whole of it, the sink's included
    create.b.push_back('P');
    create.property("media.name", "speaker");
    create.string(nullptr);
    if (!request(create.done(), 2, deadline)) return false;
    Reader stream{in_.data(), in_.size(), replyat_};
    uint32_t input = 0, missing = 0;
    if (!stream.u32(channel_) || !stream.u32(input) || !stream.u32(missing) || channel_ == nochannel) return false;
    credit_ = std::min<uint64_t>(missing, maxcredit);
    return true;
}

void PulseClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    credit_ = 0;
}

bool PulseClient::sendall(const uint8_t* data, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        const ssize_t w = ::send(fd_, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            data += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, remaining(deadline)) <= 0) return false;
    }
    return true;
}

bool PulseClient::send(const std::vector<uint8_t>& packet, bool credentials, Clock::time_point deadline) {
    if (!credentials) return sendall(packet.data(), packet.size(), deadline);
    // The credentials ride on the packet's first bytes; the rest follows as any.
    iovec io{const_cast<uint8_t*>(packet.data()), packet.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_CREDENTIALS;
    c->cmsg_len = CMSG_LEN(sizeof(ucred));
    const ucred mine{getpid(), getuid(), getgid()};
    std::memcpy(CMSG_DATA(c), &mine, sizeof mine);
    ssize_t w;
    do w = ::sendmsg(fd_, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (w < 0 && errno == EINTR);
    // An empty socket buffer takes a first packet whole; a refusal here is the server's end.
    if (w <= 0) return false;
    return sendall(packet.data() + w, packet.size() - size_t(w), deadline);
}

bool PulseClient::receiveall(uint8_t* data, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        const ssize_t r = ::recv(fd_, data, n, MSG_DONTWAIT);
        if (r > 0) {
            data += r;
            n -= size_t(r);
            continue;
        }
        if (r == 0) return false;  // the server has gone
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, remaining(deadline)) <= 0) return false;
    }
    return true;
}

// One packet into in_: a control packet's payload, or nothing for any other (data on a
// channel, memory blocks of a pool we never offered).
bool PulseClient::receive(Clock::time_point deadline) {
    uint8_t d[descriptorlength];
    if (!receiveall(d, sizeof d, deadline)) return false;
    const uint32_t length = get32(d), channel = get32(d + 4), flags = get32(d + 16);
    if (length > maxpacket) return false;
    in_.resize(length);
    if (!receiveall(in_.data(), length, deadline)) return false;
    if (channel != nochannel || flags != 0) in_.clear();
    return true;
}

PulseClient::Got PulseClient::handle(uint32_t& tag) {
    Reader r{in_.data(), in_.size()};
    uint32_t command = 0;
    if (!r.u32(command) || !r.u32(tag)) return Got::other;
    replyat_ = r.at;
    uint32_t channel = 0, bytes = 0;
    switch (command) {
    case commandreply: return Got::reply;
    case commanderror: return Got::error;
    case requestdata:
        if (r.u32(channel) && r.u32(bytes) && channel == channel_) credit_ = std::min(credit_ + bytes, maxcredit);
        return Got::other;
    case playbackkilled: return r.u32(channel) && channel == channel_ ? Got::gone : Got::other;
    default: return Got::other;  // what else the server tells (latency, underruns, moves)
    }
}

bool PulseClient::request(const std::vector<uint8_t>& packet, uint32_t tag, Clock::time_point deadline,
                          bool credentials) {
    if (!send(packet, credentials, deadline)) return false;
    for (;;) {
        if (!receive(deadline)) return false;
        uint32_t got = 0;
        switch (handle(got)) {
        case Got::reply:
            if (got == tag) return true;
            break;
        case Got::error:
            if (got == tag) return false;
            break;
        case Got::gone: return false;
        case Got::other: break;
        }
    }
}

// What the server has sent meanwhile, taken in without waiting for more. False when it has
// gone or killed the stream.
bool PulseClient::pending(Clock::time_point deadline) {
    // A server that never stops talking is heard out over the next writes, a few packets at
    // a time.
    for (int i = 0; i < 64; i++) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, 0);
        if (ready < 0) return errno == EINTR;
        if (ready == 0) return true;
        if (!receive(deadline)) return false;
        uint32_t tag = 0;
        if (handle(tag) == Got::gone) return false;
    }
    return true;
}

bool PulseClient::write(const int16_t* samples, size_t n) {
    if (fd_ < 0) return false;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(samples);
    size_t bytes = n * sizeof(int16_t);
    // The server asks for the samples as it plays them: all of them asked for within their
    // own length and the wait, however the server parcels its requests.
    const Clock::time_point deadline = Clock::now() + wait + playing(bytes);
    if (!pending(deadline)) return false;
    while (bytes > 0) {
        while (credit_ < sizeof(int16_t)) {
            uint32_t tag = 0;
            if (!receive(deadline) || handle(tag) == Got::gone) return false;
        }
        // Whole samples only, as the server keeps them.
        const size_t chunk = std::min({bytes, maxchunk, size_t(credit_)}) & ~size_t(1);
        // No offset and no seek: on from where the last one ended.
        uint8_t descriptor[descriptorlength] = {};
        set32(descriptor, uint32_t(chunk));
        set32(descriptor + 4, channel_);
        if (!sendall(descriptor, sizeof descriptor, deadline) || !sendall(data, chunk, deadline)) return false;
        data += chunk;
        bytes -= chunk;
        credit_ -= chunk;
    }
    return true;
}

std::chrono::milliseconds PulseClient::playing(uint64_t bytes) const {
    return std::chrono::milliseconds(bytes * 1000 / (uint64_t(rate_ ? rate_ : 1) * sizeof(int16_t)));
}

bool PulseClient::drain() {
    if (fd_ < 0) return false;
    Tags t(drainplayback, 3);
    t.u32(channel_);
    // Waited for as long as the buffer plays, beyond the usual wait.
    return request(t.done(), 3, Clock::now() + wait + playing(buffered_));
}

}  // namespace tesk

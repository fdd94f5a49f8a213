// Our client of the PulseAudio server's native protocol against servers that misbehave:
// each gives up within its wait, reads nothing out of bounds and allocates nothing it was
// told to. The real server is heard through it in tests/host/tmux/pulse.sh.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <tesk/host/sound/internal/pulseclient.h>

namespace tesk {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A packet as a server frames it: the descriptor (length, channel, offset, flags) and then
// the payload.
Bytes framed(const Bytes& payload, uint32_t length = 0, uint32_t channel = 0xffffffff) {
    Bytes b;
    put32(b, length ? length : uint32_t(payload.size()));
    put32(b, channel);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A command or reply: tagged values, each a u32.
Bytes values(std::initializer_list<uint32_t> vs) {
    Bytes b;
    for (uint32_t v : vs) {
        b.push_back('L');
        put32(b, v);
    }
    return b;
}

// A server of the test's own on a Unix socket, answering one connection as `script` says.
struct FakeServer {
    std::string dir, path;
    int listener = -1;
    std::thread thread;

    explicit FakeServer(std::function<void(int)> script) {
        char name[] = "/tmp/tesk-pulse-XXXXXX";
        dir = mkdtemp(name);
        path = dir + "/native";
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(listener, 4), 0);
        thread = std::thread([this, script] {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            close(fd);
        });
    }
    ~FakeServer() {
        shutdown(listener, SHUT_RDWR);
        thread.join();
        close(listener);
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
};

// The next packet from the client: its payload (empty when it has gone).
Bytes packet(int fd) {
    uint8_t d[20];
    size_t got = 0;
    while (got < sizeof d) {
        const ssize_t r = read(fd, d + got, sizeof d - got);
        if (r <= 0) return {};
        got += size_t(r);
    }
    Bytes p(get32(d));
    got = 0;
    while (got < p.size()) {
        const ssize_t r = read(fd, p.data() + got, p.size() - got);
        if (r <= 0) return {};
        got += size_t(r);
    }
    return p;
}

// Never a SIGPIPE: the client may have given up already.
void send(int fd, const Bytes& b) { ::send(fd, b.data(), b.size(), MSG_NOSIGNAL); }

// The reply to the client's next request, with these values after its command and tag; none
// when it has gone.
void reply(int fd, std::initializer_list<uint32_t> vs) {
    const Bytes asked = packet(fd);
    if (asked.size() < 10) return;  // the client has gone
    Bytes b = values({2, get32(asked.data() + 6)});
    const Bytes rest = values(vs);
    b.insert(b.end(), rest.begin(), rest.end());
    send(fd, framed(b));
}

// The handshake answered as a server does, the stream given `missing` bytes to start.
void letin(int fd, uint32_t missing) {
    reply(fd, {13});             // authenticated, version 13
    reply(fd, {7});              // the client's index
    reply(fd, {5, 9, missing});  // the stream's channel, its index, what it may send
}

// Waits until the client has gone (or a second has passed).
void untilgone(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c[4096];
    while (poll(&p, 1, 1000) > 0 && read(fd, c, sizeof c) > 0) {}
}

struct Outcome {
    bool opened = false, wrote = false;
    std::chrono::milliseconds took{};
};

// The client opened on the fake server with a short wait, then 20 ms of samples written.
Outcome play(FakeServer& server) {
    PulseClient c;
    c.wait = 300ms;
    const auto start = std::chrono::steady_clock::now();
    Outcome o;
    o.opened = c.open({server.path}, "test", 48000, 4 * 960);
    if (o.opened) {
        const std::vector<int16_t> samples(960, 1000);
        o.wrote = c.write(samples.data(), samples.size());
    }
    c.close();
    o.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return o;
}

TEST(PulseClient, ServersThatFailTheHandshakeAreLeftWithinTheWait) {
    const struct {
        const char* what;
        std::function<void(int)> script;
    } cases[] = {
        {"says nothing", [](int fd) { untilgone(fd); }},
        {"hangs up", [](int fd) { packet(fd); }},
        {"refuses the cookie",
         [](int fd) {
             const Bytes asked = packet(fd);
             send(fd, framed(values({0, get32(asked.data() + 6), 1})));  // an error: access denied
             untilgone(fd);
         }},
        {"claims a packet of 4 GB",
         [](int fd) {
             packet(fd);
             send(fd, framed(values({2, 0, 13}), 0xfffffff0));
             untilgone(fd);
         }},
        {"sends half a packet",
         [](int fd) {
             packet(fd);
             Bytes b = framed(values({2, 0, 13}));
             b.resize(b.size() - 3);
             send(fd, b);
             untilgone(fd);
         }},
        {"answers with no version",
         [](int fd) {
             const Bytes asked = packet(fd);
             send(fd, framed(values({2, get32(asked.data() + 6)})));
             untilgone(fd);
         }},
        {"speaks an older protocol",
         [](int fd) {
             reply(fd, {12});
             untilgone(fd);
         }},
        // Each answer within the wait, the whole handshake not.
        {"answers slowly",
         [](int fd) {
             for (const uint32_t value : {13u, 7u}) {
                 std::this_thread::sleep_for(200ms);
                 reply(fd, {value});
             }
             std::this_thread::sleep_for(200ms);
             reply(fd, {5, 9, 640});
             untilgone(fd);
         }},
        {"answers another request",
         [](int fd) {
             packet(fd);
             send(fd, framed(values({2, 99, 13})));
             untilgone(fd);
         }},
        {"gives the stream a value of the wrong type",
         [](int fd) {
             reply(fd, {13});
             reply(fd, {7});
             const Bytes asked = packet(fd);
             Bytes b = values({2, get32(asked.data() + 6)});
             b.insert(b.end(), {'t', 'x', 0});
             send(fd, framed(b));
             untilgone(fd);
         }},
    };
    for (const auto& c : cases) {
        FakeServer server(c.script);
        const Outcome o = play(server);
        EXPECT_FALSE(o.opened) << c.what;
        EXPECT_LT(o.took, 1500ms) << c.what;
    }
}

TEST(PulseClient, AStreamWhoseServerStopsIsLeftWithinTheWait) {
    const struct {
        const char* what;
        std::function<void(int)> script;
    } cases[] = {
        // Lets in, asks for part of the samples, then for nothing more.
        {"stops asking",
         [](int fd) {
             letin(fd, 640);
             untilgone(fd);
         }},
        {"goes mid-tune", [](int fd) { letin(fd, 640); }},
        {"kills the stream",
         [](int fd) {
             letin(fd, 640);
             send(fd, framed(values({64, 0xffffffff, 5})));
             untilgone(fd);
         }},
        // Each packet just within the wait, and no end of them.
        {"drips its packets",
         [](int fd) {
             letin(fd, 640);
             for (int i = 0; i < 20; i++) {
                 const Bytes b = framed(values({61, 0xffffffff, 5, 2}));
                 send(fd, Bytes(b.begin(), b.begin() + 10));
                 std::this_thread::sleep_for(250ms);
                 if (::send(fd, b.data() + 10, b.size() - 10, MSG_NOSIGNAL) < 0) return;
             }
         }},
        {"sends a packet too long to be one of its own",
         [](int fd) {
             letin(fd, 640);
             send(fd, framed(values({61, 0xffffffff, 5, 4096}), 1 << 20));
             untilgone(fd);
         }},
    };
    for (const auto& c : cases) {
        FakeServer server(c.script);
        const Outcome o = play(server);
        EXPECT_TRUE(o.opened) << c.what;
        EXPECT_FALSE(o.wrote) << c.what;
        EXPECT_LT(o.took, 1500ms) << c.what;
    }
}

// The samples go out as the server asks for them, in whole samples, and no further: a server
// that asks for an odd byte and then for the rest gets every sample exactly once.
TEST(PulseClient, SendsNoMoreThanTheServerAsksFor) {
    Bytes heard;
    bool early = false;
    Outcome o;
    {
        FakeServer server([&](int fd) {
            letin(fd, 1001);  // 500 samples and a half
            for (;;) {
                // Anything beyond what was asked for, arriving before the next request, is early.
                pollfd p{fd, POLLIN, 0};
                if (heard.size() >= 1000 && poll(&p, 1, 100) > 0) early = true;
                if (early || heard.size() >= 1000) break;
                const Bytes data = packet(fd);
                if (data.empty()) return;
                heard.insert(heard.end(), data.begin(), data.end());
            }
            if (early) return;
            send(fd, framed(values({61, 0xffffffff, 5, 920})));
            while (heard.size() < 1920) {
                const Bytes data = packet(fd);
                if (data.empty()) return;
                heard.insert(heard.end(), data.begin(), data.end());
            }
        });
        o = play(server);
    }  // what the server heard, once it has heard it all
    EXPECT_TRUE(o.opened);
    EXPECT_TRUE(o.wrote);
    EXPECT_FALSE(early);
    ASSERT_EQ(heard.size(), 1920u);
    for (size_t i = 0; i < heard.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, heard.data() + i, 2);
        ASSERT_EQ(s, 1000) << "at byte " << i;
    }
}

TEST(PulseClient, TheServersAreThoseThatPulseServerNames) {
    const struct {
        const char* set;
        std::vector<std::string> servers;
    } cases[] = {
        {"unix:/run/a/native", {"/run/a/native"}},
        {"/run/b/native tcp:host:4713 unix:/run/c", {"/run/b/native", "/run/c"}},
        {"{0123abcd}unix:/run/d {ef}tcp6:[::1]", {"/run/d"}},
        {"tcp:elsewhere", {}},
        {"unix:relative", {}},
    };
    for (const auto& c : cases) {
        setenv("PULSE_SERVER", c.set, 1);
        EXPECT_EQ(PulseClient::servers(), c.servers) << c.set;
    }
    unsetenv("PULSE_SERVER");
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(PulseClient::servers(), (std::vector<std::string>{"/run/user/1000/pulse/native", "/run/pulse/native"}));
}

}  // namespace
}  // namespace tesk

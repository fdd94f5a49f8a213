// The relay and the clerk's link to it. Messages go as Unix sequenced packets, one to a
// message: from a clerk '+' or '-' and a channel; to a clerk the channel, the notifying
// server process and the notice's payload, a line each.
#include "relay.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>

namespace cardfile {

namespace {

constexpr size_t maxpacket = 512;  // a channel (63 bytes at most) and a payload of ours

bool address(const std::string& path, sockaddr_un& a) {
    a = {};
    a.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.data(), path.size());
    return true;
}

}  // namespace

RelayLink::~RelayLink() { drop(); }

void RelayLink::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RelayLink::send(char op, const std::string& channel) {
    const std::string m = op + channel;
    if (::send(fd_, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(m.size())) return true;
    drop();
    lost_ = true;
    return false;
}

void RelayLink::want(const std::string& channel) {
    if (channel == channel_) return;
    if (fd_ >= 0 && !channel_.empty()) send('-', channel_);
    channel_ = channel;
    if (fd_ >= 0 && !channel_.empty()) send('+', channel_);
}

int RelayLink::fd() {
    if (fd_ >= 0) return fd_;
    sockaddr_un a;
    if (!address(path_, a)) return -1;
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return -1;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        drop();
        return -1;
    }
    // Whatever came while away is not known: everything is news.
    lost_ = true;
    if (!channel_.empty() && !send('+', channel_)) return -1;
    return fd_;
}

std::vector<RelayLink::Notice> RelayLink::take(bool& lost) {
    std::vector<Notice> out;
    while (fd_ >= 0) {
        char buf[maxpacket];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            drop();
            lost_ = true;
            break;
        }
        const std::string m(buf, size_t(n));
        const size_t nl = m.find('\n'), nl2 = m.find('\n', nl + 1);
        if (nl2 != std::string::npos)
            out.push_back({m.substr(0, nl), std::atoi(m.c_str() + nl + 1), m.substr(nl2 + 1)});
    }
    lost = lost_;
    lost_ = false;
    return out;
}

// ---- the relay itself

namespace {

volatile sig_atomic_t stopping = 0;
void onstop(int) { stopping = 1; }

struct Relay {
    std::string conninfo;
    PGconn* c = nullptr;
    int listener = -1;
    std::map<int, std::set<std::string>> clerks;  // each clerk's channels
    std::map<std::string, int> wanted;            // how many clerks want each channel

    bool exec(const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok;
    }
    std::string ident(const std::string& s) {
        char* q = PQescapeIdentifier(c, s.c_str(), s.size());
        std::string out = q ? q : "\"\"";
        PQfreemem(q);
        return out;
    }

    // Connected to the server itself and listening for every channel wanted; a pooler
    // in transaction mode would lose the LISTEN, a standby refuses it.
    bool connect(bool first) {
        for (;;) {
            if (c) PQfinish(c);
            const char* keys[] = {"application_name", "dbname", nullptr};
            const char* values[] = {"cardfile-relay", conninfo.c_str(), nullptr};
            c = PQconnectdbParams(keys, values, 1);
            if (PQstatus(c) == CONNECTION_OK) {
                PGresult* r = PQexec(c, "SELECT pg_backend_pid(), pg_is_in_recovery()");
                const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
                const bool pooled = ok && std::atoi(PQgetvalue(r, 0, 0)) != PQbackendPID(c);
                const bool standby = ok && std::strcmp(PQgetvalue(r, 0, 1), "t") == 0;
                PQclear(r);
                if (pooled || standby) {
                    std::cerr << "cardfile-relay: "
                              << (pooled ? "the connection goes through a pooler, which may lose LISTEN"
                                         : "the server is a standby, which sends no notices")
                              << ": give the primary server itself\n";
                    return false;
                }
                bool all = ok;
                for (const auto& [channel, n] : wanted) all = all && exec("LISTEN " + ident(channel));
                if (all) return true;
            }
            if (first) {
                std::cerr << "cardfile-relay: cannot connect to the database server: " << PQerrorMessage(c);
                return false;
            }
            for (int i = 0; i < 10 && !stopping; i++) ::usleep(100000);
            if (stopping) return false;
        }
    }

    void drop(int fd) {
        for (const std::string& ch : clerks[fd]) unwant(ch);
        clerks.erase(fd);
        ::close(fd);
    }
    void unwant(const std::string& ch) {
        if (--wanted[ch] > 0) return;
        wanted.erase(ch);
        exec("UNLISTEN " + ident(ch));
    }

    void fromclerk(int fd) {
        char buf[maxpacket];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 1 || size_t(n) > 64) {  // gone, or no channel of ours
            drop(fd);
            return;
        }
        const std::string ch(buf + 1, size_t(n - 1));
        std::set<std::string>& mine = clerks[fd];
        if (buf[0] == '+' && mine.insert(ch).second) {
            if (wanted[ch]++ == 0) exec("LISTEN " + ident(ch));
        } else if (buf[0] == '-' && mine.erase(ch)) {
            unwant(ch);
        } else if (buf[0] != '+' && buf[0] != '-') {
            drop(fd);
        }
    }

    // Each notice to the clerks that want its channel; a clerk too slow to take it is
    // let go (it hears that it may have missed news, and comes back).
    void fromserver() {
        if (PQconsumeInput(c) != 1) {
            for (auto it = clerks.begin(); it != clerks.end();) {
                ::close(it->first);
                it = clerks.erase(it);
            }
            wanted.clear();
            // A server that came back as a standby, or a pooler in its place: the
            // relay's service starts it again once that is mended.
            if (!connect(false)) stopping = 1;
            return;
        }
        std::vector<int> slow;
        while (PGnotify* n = PQnotifies(c)) {
            const std::string m = std::string(n->relname) + "\n" + std::to_string(n->be_pid) + "\n" + n->extra;
            for (auto& [fd, mine] : clerks)
                if (mine.count(n->relname) && ::send(fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
                    slow.push_back(fd);
            PQfreemem(n);
        }
        for (const int fd : slow)
            if (clerks.count(fd)) drop(fd);
    }

    int run(const std::string& path) {
        sockaddr_un a;
        if (!address(path, a)) {
            std::cerr << "cardfile-relay: the socket's path is empty or too long: " << path << "\n";
            return 2;
        }
        if (!connect(true)) return 1;
        listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        // A socket left by a relay that is gone is taken over; one that answers is not.
        const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::connect(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            std::cerr << "cardfile-relay: another relay already serves " << path << "\n";
            return 1;
        }
        ::close(probe);
        ::unlink(path.c_str());
        // Only the relay's user and group may connect: the notices tell which records change.
        const mode_t was = ::umask(007);
        const bool bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        ::umask(was);
        if (!bound || ::listen(listener, 128) != 0) {
            std::cerr << "cardfile-relay: cannot listen on " << path << ": " << std::strerror(errno) << "\n";
            return 1;
        }
        while (!stopping) {
            std::vector<pollfd> fds = {{listener, POLLIN, 0}, {PQsocket(c), POLLIN, 0}};
            for (const auto& [fd, mine] : clerks) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) fromserver();
            for (size_t i = 2; i < fds.size(); i++)
                if (fds[i].revents && clerks.count(fds[i].fd)) fromclerk(fds[i].fd);
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) clerks[fd];
            }
        }
        ::unlink(path.c_str());
        PQfinish(c);
        return 0;
    }
};

}  // namespace

int relaymain(int argc, char** argv) {
    const std::string usage =
        "usage: cardfile-relay [--db DB] SOCKET   hand the server's notices of saves on to this machine's clerks\n"
        "       (DB: a PostgreSQL connection string, the primary server itself, not a pooler; the clerks name\n"
        "       SOCKET in CARDFILE_RELAY)\n";
    Relay r;
    std::string path;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        }
        if (a == "--db" && i + 1 < argc) r.conninfo = argv[++i];
        else if (path.empty() && !a.empty() && a[0] != '-') path = a;
        else {
            std::cerr << usage;
            return 2;
        }
    }
    if (path.empty()) {
        std::cerr << usage;
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = onstop;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return r.run(path);
}

}  // namespace cardfile

// One machine's clerks share one server connection for live refresh: cardfile-relay holds
// it and LISTENs for the channels that its clerks ask for, and hands each notice on to
// the clerks that asked, over a local socket. A clerk whose own connection cannot keep
// a LISTEN (a pooler in transaction mode) hears the others' saves this way.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cardfile {

// The clerk's end: which channel it wants now, and the notices that came for it.
class RelayLink {
public:
    explicit RelayLink(std::string path) : path_(std::move(path)) {}
    ~RelayLink();
    RelayLink(const RelayLink&) = delete;
    RelayLink& operator=(const RelayLink&) = delete;

    // The channel this clerk wants (one at a time; "" for none).
    void want(const std::string& channel);
    // The socket to watch; -1 while the relay is away (tried again on each call).
    int fd();
    const std::string& path() const { return path_; }
    // The notices received since last asked; lost is set when the link broke since,
    // and notices may have been missed.
    struct Notice {
        std::string channel;
        int pid = 0;  // the notifying server process
        std::string payload;
    };
    std::vector<Notice> take(bool& lost);

private:
    bool send(char op, const std::string& channel);
    void drop();
    std::string path_, channel_;
    int fd_ = -1;
    bool lost_ = false;
};

// cardfile-relay's main.
int relaymain(int argc, char** argv);

}  // namespace cardfile

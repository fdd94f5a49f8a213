// What a page sends on its connection, followed as HTTP and then as WebSocket frames, for
// the one rule libwebsockets does not hold a client to: every frame it sends is masked
// (RFC 6455, 5.1), so that a page's script cannot choose the bytes a proxy between it and
// the server sees. The library unmasks what it reads without saying whether it was masked;
// this sees the bytes before it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ClientFrames {
public:
    // The next bytes read from the connection; returns how many of them come before the
    // first frame that is not masked (all of them when every frame so far was).
    size_t take(const uint8_t* p, size_t n);
    // An unmasked frame came: nothing after it is the page's.
    bool broken() const { return phase == Phase::broken; }

private:
    enum class Phase : uint8_t { request, header, payload, broken };
    void endline();
    Phase phase = Phase::request;
    std::string line;        // the request's header line being read (its start, bounded)
    bool upgrading = false;  // this request asks for a WebSocket
    uint8_t head[14] = {};   // the frame header being read
    size_t headlen = 0;
    uint64_t payloadleft = 0;
};

#include "clientframes.h"

#include <algorithm>
#include <cctype>

namespace {

// Enough of a header line to know an Upgrade one; a longer line keeps its start.
constexpr size_t linebound = 256;

bool upgradeline(const std::string& line) {
    std::string lower(line.size(), ' ');
    std::transform(line.begin(), line.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.rfind("upgrade:", 0) == 0 && lower.find("websocket") != std::string::npos;
}

// A masked frame's header: two bytes, the longer length if any, the mask.
size_t headsize(const uint8_t* h) {
    const unsigned len = h[1] & 0x7fU;
    return 2 + (len == 126 ? 2 : len == 127 ? 8 : 0) + 4;
}

uint64_t payloadsize(const uint8_t* h) {
    const unsigned len = h[1] & 0x7fU;
    if (len < 126) return len;
    uint64_t n = 0;
    for (size_t i = 2; i < (len == 126 ? 4U : 10U); i++) n = n << 8 | h[i];
    return n;
}

}  // namespace

// A request ends at its blank line; the one that asked for a WebSocket is followed by
// frames (a refused one by the connection's close).
void ClientFrames::endline() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        phase = upgrading ? Phase::header : Phase::request;
        upgrading = false;
    } else if (upgradeline(line)) {
        upgrading = true;
    }
    line.clear();
}

size_t ClientFrames::take(const uint8_t* p, size_t n) {
    size_t framestart = 0;  // where the frame whose header is being read began in these bytes
    for (size_t i = 0; i < n;) {
        switch (phase) {
        case Phase::broken: return framestart;
        case Phase::request:
            if (p[i] == '\n') endline();
            else if (line.size() < linebound) line += char(p[i]);
            i++;
            break;
        case Phase::header:
            if (headlen == 0) framestart = i;
            head[headlen++] = p[i++];
            if (headlen == 2 && !(head[1] & 0x80U)) {
                phase = Phase::broken;
                return framestart;
            }
            if (headlen >= 2 && headlen == headsize(head)) {
                payloadleft = payloadsize(head);
                headlen = 0;
                if (payloadleft) phase = Phase::payload;
            }
            break;
        case Phase::payload: {
            const size_t k = size_t(std::min<uint64_t>(payloadleft, n - i));
            i += k;
            payloadleft -= k;
            if (!payloadleft) phase = Phase::header;
            break;
        }
        }
    }
    return broken() ? framestart : n;
}

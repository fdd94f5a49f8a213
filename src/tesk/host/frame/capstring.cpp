#include <tesk/host/frame/capstring.h>

#include <term.h>

#include <cstring>

namespace tesk {

std::string nopadding(const char* cap) {
    std::string out;
    if (!cap) return out;
    for (size_t i = 0; cap[i]; i++) {
        if (cap[i] == '$' && cap[i + 1] == '<') {
            if (const char* close = std::strchr(cap + i, '>')) {
                i = size_t(close - cap);
                continue;
            }
        }
        out += cap[i];
    }
    return out;
}

std::string capparam(const std::string& cap, int a, int b) {
    if (cap.empty()) return {};
    return nopadding(tiparm(cap.c_str(), a, b));
}

}  // namespace tesk

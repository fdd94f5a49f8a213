// Port 0x3DA with a modelled beam, timer channel 2, the speaker gate, the interrupt flag.
#include <tesk/pc/internal/machine.h>
#include <tesk/pc/ports.h>

namespace tesk {

using machine::state;

namespace {

// The beam: every status read moves it on; a scan line is eight reads, the last
// three of them in retrace (bit 0 set).
constexpr uint32_t linereads = 8;
constexpr uint32_t retracefrom = 5;

std::vector<uint8_t>* writelog(uint16_t port) {
    auto& w = state().writes;
    switch (port) {
    case port::timer2: return &w[0];
    case port::timercontrol: return &w[1];
    case port::speaker: return &w[2];
    default: return nullptr;
    }
}

}  // namespace

uint8_t inportb(uint16_t port) {
    auto& m = state();
    switch (port) {
    case port::crtstatus: {
        auto& b = m.beam;
        b.phase = (b.phase + 1) % linereads;
        if (b.phase == retracefrom) b.retrace++;
        return uint8_t(b.phase >= retracefrom ? 0x09 : 0x00);
    }
    case port::speaker: return m.port61;
    default: return 0xFF;
    }
}

void outportb(uint16_t port, uint8_t v) {
    auto& m = state();
    if (auto* log = writelog(port)) log->push_back(v);
    switch (port) {
    case port::timercontrol:
        if ((v & 0xC0) == 0x80) m.timer.lowbyte = true;  // channel 2 reprogrammed
        break;
    case port::timer2:
        if (m.timer.lowbyte) {
            m.timer.latch = v;
        } else {
            m.timer.count = uint16_t(m.timer.latch | v << 8);
            machine::speakerchanged(true);
        }
        m.timer.lowbyte = !m.timer.lowbyte;
        break;
    case port::speaker:
        m.port61 = v;
        machine::speakerchanged(false);
        break;
    default: break;
    }
}

void disable() { state().interrupts = false; }
void enable() { state().interrupts = true; }

uint8_t portvalue(uint16_t port) {
    if (port == port::speaker) return state().port61;
    auto* log = writelog(port);
    return log && !log->empty() ? log->back() : 0;
}

const std::vector<uint8_t>& portwrites(uint16_t port) {
    static const std::vector<uint8_t> none;
    auto* log = writelog(port);
    return log ? *log : none;
}

void clearportwrites() {
    for (auto& w : state().writes) w.clear();
}

namespace machine {

void speakerchanged(bool loaded) {
    auto& m = state();
    SpeakerChange c;
    c.count = m.timer.count ? m.timer.count : 0x10000;
    c.gate = m.port61 & 1;
    c.data = m.port61 & 2;
    const bool rose = c.gate && !m.speaker.gate;
    if (!loaded && c.gate == m.speaker.gate && c.data == m.speaker.data) return;
    // Mode 3 starts its wave afresh when the gate rises, and on a new count while it counts.
    c.restart = rose || (loaded && c.gate);
    m.speaker = c;
    if (m.host) {
        m.speaker.at = m.host->clocknanos();
        m.host->speaker(m.speaker);
    }
}

}  // namespace machine
}  // namespace tesk

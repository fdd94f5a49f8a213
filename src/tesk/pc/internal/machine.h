// The modelled machine's state, shared by the files of the platform only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>

namespace tesk::machine {

struct Beam {
    uint32_t phase = 0;           // port 0x3DA reads into the current scan line
    uint64_t retrace = 0;         // number of the retrace in progress (or last seen)
    uint64_t lastaccess = ~0ull;  // retrace in which video memory was last touched
};

struct Timer2 {
    bool lowbyte = true;  // next byte written to 0x42 is the low byte
    uint16_t count = 0;
    uint16_t latch = 0;
};

// The first MiB, zero at first, held as words so that a run of cells can be stored as
// words; bytes are reached through bytes(), which may alias anything. Mapped from the
// system rather than cleared, so the pages a program never touches (nearly all of it)
// cost it no memory.
class FirstMiB {
public:
    static constexpr size_t size = 1u << 20;
    FirstMiB();
    FirstMiB(FirstMiB&& o) noexcept : words_(std::exchange(o.words_, nullptr)) {}
    FirstMiB& operator=(FirstMiB&& o) noexcept;
    FirstMiB(const FirstMiB&) = delete;
    FirstMiB& operator=(const FirstMiB&) = delete;
    ~FirstMiB();
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words_); }

private:
    uint16_t* words_;
};

struct State {
    FirstMiB memory;
    uint8_t* bytes() { return memory.bytes(); }
    Adapter adapter = Adapter::ega;
    bool snowy = false;
    bool interrupts = true;
    bool drawn = false;  // something reached the screen since the program last polled
    Beam beam;
    Timer2 timer;
    uint8_t port61 = 0x30;
    SpeakerChange speaker{0, 0x10000};           // the last change handed to the host
    std::array<std::vector<uint8_t>, 3> writes;  // 0x42, 0x43, 0x61
    std::deque<uint16_t> keys;
    int pendingscan = -1;    // scan code owed after DOS returned 0 for an extended key (-1: none)
    uint64_t keysread = 0;   // keystrokes taken from the buffer: a host sees the program read
    int codepage = 437;      // the page the hosts draw and decode in, and DOS reports
    int bootcodepage = 437;  // the page the machine started on (DOS's system page)
    bool mouseon = false;    // the program turned the mouse driver on
    std::deque<MouseEvent> mice;
    VideoStats stats;
    Host* host = nullptr;
};

State& state();

inline uint32_t linear(uint16_t seg, uint16_t off) { return ((uint32_t(seg) << 4) + off) & 0xFFFFF; }

// The program looked for input or at the clock.
void poll();
// Writes a character through the console device (BIOS teletype).
void teletype(uint8_t c);
void setmode(uint8_t mode);
void resetheap();
void resetfiles();
// Timer channel 2 was loaded with a count (loaded) or port 0x61 was written.
void speakerchanged(bool loaded);
// The DOS services of interrupt 0x21, which int86 passes on.
void int86dos(Regs& r);
// The mouse driver of interrupt 0x33.
void int86mouse(Regs& r);
// The printer services of interrupt 0x17, and the printer handles' reset.
void int86printer(Regs& r);
void resetprinter();

}  // namespace tesk::machine

// The seam between the modelled PC and whatever presents it. The platform calls the
// host; a host fills the keyboard buffer and reads video memory through the calls at
// the end of this file. Nothing above the platform includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tesk/video/pc/ports.h>  // biostick

namespace tesk {

// The speaker from this moment on: the square wave of timer channel 2, heard while
// both gate bits of port 0x61 are set.
struct SpeakerChange {
    int64_t at = 0;        // Host::clocknanos() when it changed
    uint32_t count = 0;    // channel 2's count, 1 to 65536 (a count of 0 counts 65536)
    bool gate = false;     // port 0x61 bit 0: channel 2 counts
    bool data = false;     // port 0x61 bit 1: its output reaches the speaker
    bool restart = false;  // the wave starts again here, high half first (count loaded or gate raised)

    bool sounding() const { return gate && data; }
    // The pitch the timer makes, or 0 while the speaker is silent.
    uint32_t hz() const { return sounding() ? timerclock / count : 0; }
};

class Host {
public:
    virtual ~Host() = default;

    // The program looks for a key or at the clock. idle is true when nothing has been
    // drawn since its last look: a host may then wait up to one BIOS tick for input
    // (a virtual host moves its clock on instead). A host refreshes what it shows here.
    virtual void poll(bool idle) = 0;
    // Local wall-clock time, microseconds since 1970-01-01 00:00.
    virtual int64_t nowmicros() = 0;
    // The program is busy for this long (a speaker note, a counting loop).
    virtual void busy(uint64_t micros) = 0;
    virtual void bell() = 0;
    // A clock for the speaker's changes, nanoseconds: the modelled clock in a virtual
    // host, a monotonic one in a real host.
    virtual int64_t clocknanos() = 0;
    // Timer channel 2 or the speaker gate changed (see SpeakerChange).
    virtual void speaker(const SpeakerChange& c) = 0;
    // Bytes the program writes to standard output, and whether that is the console.
    virtual void output(const char* s, size_t n) = 0;
    virtual bool outputisconsole() = 0;
    [[noreturn]] virtual void exit(int status) = 0;
};

enum class Adapter : uint8_t { mono, cga, ega };

// The machine as a program finds it when it starts.
struct StartState {
    Adapter adapter = Adapter::ega;
    uint8_t mode = 3;
    uint8_t rows = 25;  // 25, 43 or 50 on an EGA/VGA; 25 otherwise
    uint8_t cursorrow = 0, cursorcol = 0;
    int cursorstart = -1, cursorend = -1;  // -1: the shape the mode set gives
    bool egainactive = false;              // EGA present but not the active display (0x487 bit 3)
    uint16_t pageoffset = 0;
    std::vector<uint16_t> screen;  // the user's screen, cells from (0, 0); blank if empty
};

// Resets the whole machine: memory, BIOS data, ports, keyboard, heap (every live block
// is released), open files, counters.
void pcreset(const StartState& s);
void sethost(Host* h);
Host* gethost();

// Keyboard buffer: BIOS keystrokes, scan code in the high byte, character in the low.
void pushkey(uint16_t keystroke);
size_t keyswaiting();
// Keystrokes the program has taken from the buffer since the reset.
uint64_t keysread();
void flushkeybuffer();
// Shift-flag byte (0x417) as the keyboard handler keeps it.
void setshiftflags(uint8_t flags);

// What a host reads to present the screen.
const uint8_t* memory();  // the first MiB
struct ScreenGeometry {
    uint8_t mode, rows, columns;
    uint16_t segment, pageoffset;
    uint8_t cursorrow, cursorcol, cursorstart, cursorend;
    bool cursorhidden;
};
ScreenGeometry screengeometry();

// Counters that tests read.
struct VideoStats {
    uint64_t single = 0;    // single accesses to video memory
    uint64_t unsynced = 0;  // ... that were not inside their own retrace with interrupts off
    uint64_t blocks = 0;    // block moves and fills
};
VideoStats videostats();
bool interruptsenabled();
uint8_t portvalue(uint16_t port);                       // last byte written to a port
const std::vector<uint8_t>& portwrites(uint16_t port);  // every byte written, in order
void clearportwrites();

// The heap: fail the n-th allocation from now (1 = the next one); 0 fails none.
void heapfailat(uint64_t n);
uint64_t heapallocations();  // allocations asked for since the reset
size_t heapinuse();          // bytes in live blocks
size_t heapblocks();         // live blocks
int openfiles();

}  // namespace tesk

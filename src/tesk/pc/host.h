/// \file
/// The seam between the modelled PC and whatever presents it. The platform calls the
/// host; a host fills the keyboard buffer and reads video memory through the calls at
/// the end of this file. Nothing above the platform includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tesk/pc/pc.h>     // Say
#include <tesk/pc/ports.h>  // biostick

namespace tesk {

/// The speaker from this moment on: the square wave of timer channel 2, heard while
/// both gate bits of port 0x61 are set.
struct SpeakerChange {
    int64_t at = 0;        ///< Host::clocknanos() when it changed
    uint32_t count = 0;    ///< channel 2's count, 1 to 65536 (a count of 0 counts 65536)
    bool gate = false;     ///< port 0x61 bit 0: channel 2 counts
    bool data = false;     ///< port 0x61 bit 1: its output reaches the speaker
    bool restart = false;  ///< the wave starts again here, high half first (count loaded or gate raised)

    /// Whether the speaker is driven: both gate bits set.
    bool sounding() const { return gate && data; }
    /// The pitch the timer makes, or 0 while the speaker is silent.
    uint32_t hz() const { return sounding() ? timerclock / count : 0; }
};

/// What a screen reader should hear (announce in pc.h), as the platform hands it on.
struct Announcement {
    Say kind = Say::message;  ///< what it is about
    std::string text;         ///< in UTF-8, one line
    uint8_t row = 0;          ///< the screen's cell of what it names, from 0
    uint8_t col = 0;          ///< ... its column
};
/// Its kind as a word: "field", "menu", "choice", "message", "help", "refusal".
const char* sayname(Say kind);

/// The printer on the PC's first parallel port, as a host offers one (Host::printer).
/// It takes the program's bytes in the PC's code page, form feeds and all.
class Printer {
public:
    virtual ~Printer() = default;
    /// Its status as interrupt 0x17 reports it (the bits of printerbits in pc.h).
    virtual uint8_t status() = 0;
    /// Takes one byte; false when it could not (then status tells why).
    virtual bool put(uint8_t byte) = 0;
    /// The program initialised the printer (interrupt 0x17 AH 1).
    virtual void initialise() {}
};

/// What presents the machine: the terminal host, the headless host. The platform calls
/// it; it fills the keyboard buffer (pushkey) and reads video memory (memory,
/// screengeometry). One is installed at a time with sethost; the caller owns it.
class Host {
public:
    virtual ~Host() = default;

    /// The program looks for a key or at the clock. idle is true when nothing has been
    /// drawn since its last look: a host may then wait up to one BIOS tick for input
    /// (a virtual host moves its clock on instead). A host refreshes what it shows here.
    virtual void poll(bool idle) = 0;
    /// Local wall-clock time, microseconds since 1970-01-01 00:00.
    virtual int64_t nowmicros() = 0;
    /// The program is busy for this long (a speaker note, a counting loop).
    virtual void busy(uint64_t micros) = 0;
    /// The program rang the bell (DOS console output of code 7).
    virtual void bell() = 0;
    /// A clock for the speaker's changes, nanoseconds: the modelled clock in a virtual
    /// host, a monotonic one in a real host.
    virtual int64_t clocknanos() = 0;
    /// Timer channel 2 or the speaker gate changed (see SpeakerChange).
    virtual void speaker(const SpeakerChange& c) = 0;
    /// Bytes the program writes to standard output, and whether that is the console.
    virtual void output(const char* s, size_t n) = 0;
    /// Whether standard output is the console, so that it shows on the screen too.
    virtual bool outputisconsole() = 0;
    /// The program ends with status: the host gives back what it took and never
    /// returns to the program.
    [[noreturn]] virtual void exit(int status) = 0;
    /// The program asks for the mouse (on) or gives it up. Returns whether the host
    /// reports one; a host without a mouse keeps the default.
    virtual bool mouse(bool on) {
        (void)on;
        return false;
    }
    /// The program says what a screen reader should hear (announce in pc.h). A host
    /// that speaks passes it on; the default, for every other, does nothing.
    virtual void announce(const Announcement& a) { (void)a; }
    /// The printer on the first parallel port, the host's; null, the default: the PC has
    /// none, and a program finds it not selected.
    virtual Printer* printer() { return nullptr; }
};

/// What the mouse did, in text cells of the screen, as a host reports it.
struct MouseEvent {
    /// A button pressed, released, or moved with it held; the wheel turned once.
    enum Kind : uint8_t { press, release, drag, wheelup, wheeldown };
    Kind kind = press;                                   ///< what it was
    uint8_t button = 0;                                  ///< 0 left, 1 middle, 2 right
    uint8_t col = 0;                                     ///< the cell's column, from 0
    uint8_t row = 0;                                     ///< the cell's row, from 0
    bool operator==(const MouseEvent&) const = default;  ///< the same event
};

/// The display adapter the PC has: monochrome, CGA colour (it snows), EGA/VGA colour.
enum class Adapter : uint8_t { mono, cga, ega };

/// The machine as a program finds it when it starts.
struct StartState {
    /// The display adapter.
    Adapter adapter = Adapter::ega;
    /// The video mode the program finds set.
    uint8_t mode = 3;
    uint8_t rows = 25;  ///< 25, 43 or 50 on an EGA/VGA; 25 otherwise
    ///@{

    /// Where the user's cursor stands.
    uint8_t cursorrow = 0, cursorcol = 0;
    ///@}
    ///@{

    /// The user's cursor shape.
    int cursorstart = -1, cursorend = -1;  ///< -1: the shape the mode set gives
    ///@}
    bool egainactive = false;  ///< EGA present but not the active display (0x487 bit 3)
    /// Offset of the active display page.
    uint16_t pageoffset = 0;
    std::vector<uint16_t> screen;  ///< the user's screen, cells from (0, 0); blank if empty
    int codepage = 437;            ///< the code page the PC starts on (see setcodepage)
};

/// Resets the whole machine: memory, BIOS data, ports, keyboard, heap (every live block
/// is released), open files, counters.
void pcreset(const StartState& s);
/// Installs the host the platform calls (the caller keeps ownership); null: none.
void sethost(Host* h);
/// The host installed.
Host* gethost();

/// Keyboard buffer: BIOS keystrokes, scan code in the high byte, character in the low.
void pushkey(uint16_t keystroke);
/// Keystrokes in the buffer.
size_t keyswaiting();
/// Keystrokes the program has taken from the buffer since the reset.
uint64_t keysread();
/// Empties the buffer.
void flushkeybuffer();
/// The mouse driver's queue: kept only while the program has the mouse on (interrupt
/// 0x33), dropped otherwise, so that a host may pass on every report it reads.
void pushmouse(const MouseEvent& e);
/// Whether the program has the mouse on.
bool mousewanted();
/// Mouse events in the queue.
size_t mousewaiting();
/// Shift-flag byte (0x417) as the keyboard handler keeps it.
void setshiftflags(uint8_t flags);

/// What a host reads to present the screen.
const uint8_t* memory();  ///< the first MiB
/// The text screen as the BIOS data area and the CRT describe it.
struct ScreenGeometry {
    ///@{

    /// Mode, rows and columns of the text screen.
    uint8_t mode, rows, columns;
    ///@}
    ///@{

    /// Where the active page lies in memory.
    uint16_t segment, pageoffset;
    ///@}
    ///@{

    /// The hardware cursor: position and scan lines.
    uint8_t cursorrow, cursorcol, cursorstart, cursorend;
    ///@}
    /// The cursor's shape hides it.
    bool cursorhidden;
};
/// The screen now.
ScreenGeometry screengeometry();

/// Counters that tests read.
struct VideoStats {
    uint64_t single = 0;    ///< single accesses to video memory
    uint64_t unsynced = 0;  ///< ... that were not inside their own retrace with interrupts off
    uint64_t blocks = 0;    ///< block moves and fills
};
/// The counters since the reset.
VideoStats videostats();
/// Whether interrupts are on (enable, disable).
bool interruptsenabled();
uint8_t portvalue(uint16_t port);                       ///< last byte written to a port
const std::vector<uint8_t>& portwrites(uint16_t port);  ///< every byte written, in order
/// Forgets the bytes written to the ports.
void clearportwrites();

/// The heap: fail the n-th allocation from now (1 = the next one); 0 fails none.
void heapfailat(uint64_t n);
uint64_t heapallocations();  ///< allocations asked for since the reset
size_t heapinuse();          ///< bytes in live blocks
size_t heapblocks();         ///< live blocks
/// Files open through pcfopen.
int openfiles();

/// The descriptor a program asked the host to watch while it waits (watchdescriptor
/// in pc.h), or -1.
int watcheddescriptor();
/// What a host calls when the watched descriptor is readable: the program's ready.
void descriptorready();
/// What a host calls with what its poll saw of the watched descriptor (revents): the
/// program's ready when it is readable, and when it is closed or failed (POLLNVAL,
/// POLLERR, POLLHUP) the descriptor dropped from the wait first.
void descriptorpolled(short revents);

}  // namespace tesk

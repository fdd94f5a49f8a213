// Conventional memory, video memory with its retrace check, and the machine's reset.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include <tesk/pc/biosdata.h>
#include <tesk/pc/internal/machine.h>
#include <tesk/pc/ports.h>
#include <tesk/text/codepage.h>

// Cells are little-endian words, as on the PC.
static_assert(std::endian::native == std::endian::little);

namespace tesk {
namespace machine {

// Models the PC's first MiB, with the text screen inside it, on top of one shared machine state.
// Plain peeks and pokes turn segment and offset into an index and touch the bytes directly. The
// vram calls do the same, but first pass through single or block, which count the access, mark the
// screen as drawn and check it against the retrace on a snowy adapter. pcreset rebuilds the state
// and writes the BIOS data area, from which screengeometry later reads the screen's layout back.
FirstMiB::FirstMiB() {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not as null.
    if (p == MAP_FAILED) throw std::bad_alloc();
    words_ = static_cast<uint16_t*>(p);
}

// Unmaps the block held so far before taking the other's, so the fresh State assigned in pcreset
// does not leave the old mapping behind. The source is left null, and its destructor then unmaps
// nothing.
FirstMiB& FirstMiB::operator=(FirstMiB&& o) noexcept {
    if (this != &o) {
        this->~FirstMiB();
        words_ = std::exchange(o.words_, nullptr);
    }
    return *this;
}

FirstMiB::~FirstMiB() {
    if (words_) munmap(words_, size);
}

// Built at the first call. pcreset assigns new contents to the same object, so a reference to it
// stays good across a reset.
State& state() {
    static State s;
    return s;
}

}  // namespace machine

using machine::linear;
using machine::state;

// The address wraps at 1 MiB: 0xFFFF:0x0010 reads byte 0.
uint8_t peekb(uint16_t seg, uint16_t off) { return state().bytes()[linear(seg, off)]; }

// The high byte's offset wraps within the segment, so a word at 0xFFFF takes its high byte from
// offset 0; poke splits a word the same way.
uint16_t peek(uint16_t seg, uint16_t off) { return uint16_t(peekb(seg, off) | peekb(seg, uint16_t(off + 1)) << 8); }

void pokeb(uint16_t seg, uint16_t off, uint8_t v) { state().bytes()[linear(seg, off)] = v; }

void poke(uint16_t seg, uint16_t off, uint16_t v) {
    pokeb(seg, off, uint8_t(v));
    pokeb(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

namespace {

// A single access counts as synchronised when it falls inside a retrace that no
// earlier access used, with interrupts off: exactly what the wait sequence ensures.
void single() {
    auto& m = state();
    m.stats.single++;
    m.drawn = true;
    if (!m.snowy) return;
    const bool inretrace = m.beam.phase >= 5;
    // Each retrace is good for one access: a vramget and a vramput in the same retrace count the
    // second as unsynced. lastaccess starts at all ones, so retrace 0 does not look used.
    if (m.interrupts || !inretrace || m.beam.lastaccess == m.beam.retrace) m.stats.unsynced++;
    m.beam.lastaccess = m.beam.retrace;
}

void block() {
    auto& m = state();
    m.stats.blocks++;
    m.drawn = true;
    // On a snowy adapter a block counts once as unsynced, whatever its length and wherever the
    // beam is.
    if (m.snowy) m.stats.unsynced++;
}

// Runs f over the byte ranges of a block that starts at seg:off, split where the
// 16-bit offset wraps to the start of the segment.
template <class F>
void segmented(uint16_t seg, uint16_t off, size_t bytes, F f) {
    size_t done = 0;
    while (done < bytes) {
        // From 0xFFF0, 0x20 bytes run as 0x10 at the segment's end and 0x10 from offset 0; f also
        // gets the bytes already done, to find its place in the caller's buffer.
        const size_t room = 0x10000 - off;
        const size_t n = std::min(room, bytes - done);
        f(&state().bytes()[linear(seg, off)], done, n);
        done += n;
        off = uint16_t(off + n);
    }
}

}  // namespace

uint16_t vramget(uint16_t seg, uint16_t off) {
    single();
    return peek(seg, off);
}

void vramput(uint16_t seg, uint16_t off, uint16_t cell) {
    single();
    poke(seg, off, cell);
}

void vramputb(uint16_t seg, uint16_t off, uint8_t b) {
    single();
    pokeb(seg, off, b);
}

void vramread(void* dst, uint16_t seg, uint16_t off, size_t bytes) {
    block();
    auto* d = static_cast<uint8_t*>(dst);
    segmented(seg, off, bytes, [d](uint8_t* p, size_t at, size_t n) { std::memcpy(d + at, p, n); });
}

void vramwrite(uint16_t seg, uint16_t off, const void* src, size_t bytes) {
    block();
    const auto* s = static_cast<const uint8_t*>(src);
    segmented(seg, off, bytes, [s](uint8_t* p, size_t at, size_t n) { std::memcpy(p, s + at, n); });
}

void vramfill(uint16_t seg, uint16_t off, uint16_t cell, size_t cells) {
    block();
    // An even offset never splits a cell at the wrap, so each piece is a run of words.
    if (off % 2 == 0) {
        segmented(seg, off, cells * 2, [cell](uint8_t* p, size_t, size_t n) {
            auto* w = reinterpret_cast<uint16_t*>(p);
            std::fill(w, w + n / 2, cell);
        });
        return;
    }
    // At an odd offset a cell can straddle the wrap, so poke places the two bytes of each cell
    // separately.
    for (size_t i = 0; i < cells; i++) poke(seg, uint16_t(off + 2 * i), cell);
}

void vramputchars(uint16_t seg, uint16_t off, const uint8_t* chars, size_t count) {
    block();
    // Steps over every second byte, so the attributes already on the screen stay.
    for (size_t i = 0; i < count; i++) pokeb(seg, uint16_t(off + 2 * i), chars[i]);
}

void pcreset(const StartState& s) {
    auto& m = state();
    // Kept aside because the fresh State below has no host.
    Host* host = m.host;
    // Blocks and files a program left behind are released through their own lists, which lie
    // outside State and would outlive the assignment below.
    machine::resetheap();
    machine::resetfiles();
    machine::resetprinter();
    m = machine::State{};
    m.host = host;
    m.adapter = s.adapter;
    // An unknown code page leaves both at the default, 437.
    if (codepagechars(s.codepage)) m.codepage = m.bootcodepage = s.codepage;

    const bool mono = s.adapter == Adapter::mono;
    poke(bda::segment, bda::crtport, mono ? port::crtmono : port::crtcolour);
    pokeb(bda::segment, bda::egainfo, uint8_t(s.egainactive ? 0x68 : 0x60));
    machine::setmode(mono ? 7 : s.mode);
    // Stored less one, as screengeometry adds it back: 25 rows are kept as 24. This and the page
    // and cursor values below follow the mode set, so the start state has the last word.
    if (s.adapter == Adapter::ega) pokeb(bda::segment, bda::rowsminus1, uint8_t(s.rows - 1));
    m.snowy = s.adapter == Adapter::cga || (s.adapter == Adapter::ega && s.egainactive && !mono);

    poke(bda::segment, bda::pageoffset, s.pageoffset);
    pokeb(bda::segment, bda::cursorpos, s.cursorcol);
    pokeb(bda::segment, bda::cursorpos + 1, s.cursorrow);
    if (s.cursorstart >= 0) pokeb(bda::segment, bda::cursorstart, uint8_t(s.cursorstart));
    if (s.cursorend >= 0) pokeb(bda::segment, bda::cursorend, uint8_t(s.cursorend));

    const ScreenGeometry g = screengeometry();
    // Cells beyond the screen are dropped: 80 columns by 25 rows take at most 2000.
    for (size_t i = 0; i < s.screen.size() && i < size_t(g.rows) * g.columns; i++)
        poke(g.segment, uint16_t(g.pageoffset + 2 * i), s.screen[i]);
    m.stats = {};
    m.drawn = true;  // the program's first look at the keyboard or clock does not wait
}

// An unknown number changes nothing. bootcodepage stays as it is, so DOS can still report the page
// the PC started on.
bool setcodepage(int number) {
    if (!codepagechars(number)) return false;
    state().codepage = number;
    return true;
}

int activecodepage() { return state().codepage; }

void sethost(Host* h) { state().host = h; }
Host* gethost() { return state().host; }

void pushkey(uint16_t keystroke) { state().keys.push_back(keystroke); }
uint64_t keysread() { return state().keysread; }
// A scan code still owed counts as one, so an extended key that is half read still shows as
// waiting.
size_t keyswaiting() { return state().keys.size() + (state().pendingscan >= 0 ? 1 : 0); }
void flushkeybuffer() {
    state().keys.clear();
    // Otherwise the next read would return the second half of a key that was flushed.
    state().pendingscan = -1;
}
void pushmouse(const MouseEvent& e) {
    auto& m = state();
    // A bounded queue: a program that never reads cannot make it grow for ever.
    if (m.mouseon && m.mice.size() < 256) m.mice.push_back(e);
}
bool mousewanted() { return state().mouseon; }
size_t mousewaiting() { return state().mice.size(); }
void setshiftflags(uint8_t flags) { pokeb(bda::segment, bda::shiftflags, flags); }

const uint8_t* memory() { return state().bytes(); }

ScreenGeometry screengeometry() {
    ScreenGeometry g{};
    g.mode = peekb(bda::segment, bda::mode);
    g.columns = peekb(bda::segment, bda::columns);
    // The row count in the BIOS data area is used only for an EGA; the other adapters have 25
    // rows.
    g.rows = state().adapter == Adapter::ega ? uint8_t(peekb(bda::segment, bda::rowsminus1) + 1) : 25;
    g.segment = g.mode == 7 ? 0xB000 : 0xB800;
    g.pageoffset = peek(bda::segment, bda::pageoffset);
    g.cursorcol = peekb(bda::segment, bda::cursorpos);
    g.cursorrow = peekb(bda::segment, bda::cursorpos + 1);
    g.cursorstart = peekb(bda::segment, bda::cursorstart);
    g.cursorend = peekb(bda::segment, bda::cursorend);
    // Bit 5 of the start scan line turns the cursor off, so a start of 0x20 hides it whatever the
    // end line.
    g.cursorhidden = (g.cursorstart & 0x20) != 0;
    return g;
}

VideoStats videostats() { return state().stats; }
bool interruptsenabled() { return state().interrupts; }

}  // namespace tesk

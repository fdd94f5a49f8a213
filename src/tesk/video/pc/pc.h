// The modelled PC: the services a DOS program reaches through the BIOS, DOS, the
// hardware ports and the C library. Programs and the toolkit see only this; what
// presents the machine (a terminal, a script) sits behind host.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesk {

// Registers for a software interrupt, in the manner of int86.
struct Regs {
    uint8_t al = 0, ah = 0, bl = 0, bh = 0, cl = 0, ch = 0, dl = 0, dh = 0;

    uint16_t ax() const { return uint16_t(ah << 8 | al); }
    uint16_t bx() const { return uint16_t(bh << 8 | bl); }
    uint16_t cx() const { return uint16_t(ch << 8 | cl); }
    uint16_t dx() const { return uint16_t(dh << 8 | dl); }
    void setcx(uint16_t v) {
        cl = uint8_t(v);
        ch = uint8_t(v >> 8);
    }
};

// Interrupts served: 0x10 (video: AH 0, 1, 2, 3, 0x0F, 0x12/BL 0x10), 0x16 (AH 2),
// 0x21 (AH 0x06, 0x08, 0x0B, 0x2A, 0x2C). Anything else leaves the registers alone.
void int86(uint8_t intno, Regs& r);

// Conventional memory, segment:offset; the offset wraps inside its 64 KiB segment.
uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peek(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t v);
void poke(uint16_t seg, uint16_t off, uint16_t v);

// Video memory. The single accesses are the ones a snow-free transfer times against
// the retrace; the block moves are for adapters that need no timing. Both wrap at the
// end of the segment as the 16-bit offsets do.
uint16_t vramget(uint16_t seg, uint16_t off);
void vramput(uint16_t seg, uint16_t off, uint16_t cell);
void vramputb(uint16_t seg, uint16_t off, uint8_t b);
void vramread(void* dst, uint16_t seg, uint16_t off, size_t bytes);
void vramwrite(uint16_t seg, uint16_t off, const void* src, size_t bytes);
void vramfill(uint16_t seg, uint16_t off, uint16_t cell, size_t cells);
void vramputchars(uint16_t seg, uint16_t off, const uint8_t* chars, size_t count);

// I/O ports: 0x3DA status (bit 0 in retrace), 0x42/0x43 timer channel 2, 0x61 gate.
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t v);
void disable();  // interrupts off
void enable();   // interrupts on

// A busy loop of the given count, at the pace of the original machine.
void busyloop(uint32_t count);
// One pass of a compiled counting loop on the 4.77 MHz original, so tunes keep their length.
constexpr uint32_t busyloopnanos = 10000;

// Calendar time in whole seconds.
long caltime();

// The general heap. Returns nullptr when the heap has no block to give.
void* heapalloc(size_t bytes);
void heapfree(void* p);

// Standard output. On the console it also appears on the screen, as DOS shows it.
void stdwrite(const char* s, size_t n);
void stdputs(const char* s);  // no newline added
int stdprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Ends the program with the status, as exit() does.
[[noreturn]] void pcexit(int status);

// File reading without text translation. Only regular files open; anything else
// (a directory, a device) fails to open as a missing file does.
struct PcFile;
PcFile* pcfopen(const char* path, const char* mode);
size_t pcfread(void* dst, size_t size, size_t n, PcFile* f);
int pcferror(PcFile* f);
int pcfclose(PcFile* f);

}  // namespace tesk

/// \file
/// The modelled PC: the services a DOS program reaches through the BIOS, DOS, the
/// hardware ports and the C library. Programs and the toolkit see only this; what
/// presents the machine (a terminal, a script) sits behind host.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesk {

/// Registers for a software interrupt, in the manner of int86: the caller fills in
/// what the service takes and reads back what it returns.
struct Regs {
    ///@{

    /// The byte registers; ax() and the others read them as words.
    uint8_t al = 0, ah = 0, bl = 0, bh = 0, cl = 0, ch = 0, dl = 0, dh = 0;
    ///@}

    ///@{

    /// The word registers, high byte first.
    uint16_t ax() const { return uint16_t(ah << 8 | al); }
    uint16_t bx() const { return uint16_t(bh << 8 | bl); }
    uint16_t cx() const { return uint16_t(ch << 8 | cl); }
    uint16_t dx() const { return uint16_t(dh << 8 | dl); }
    ///@}
    /// Sets CH and CL from a word.
    void setcx(uint16_t v) {
        cl = uint8_t(v);
        ch = uint8_t(v >> 8);
    }
};

/// Calls software interrupt intno with the registers in r and leaves the results there.
/// Served: 0x10 (video: AH 0, 1, 2, 3, 0x0F, 0x12/BL 0x10), 0x16 (AH 2),
/// 0x17 (the printer, DX 0 for LPT1: AH 0 prints AL, AH 1 initialises, AH 2 reads the
/// status; each answers the status in AH, the bits of printerbits),
/// 0x21 (AH 0x05 prints DL, 0x06, 0x08, 0x0B, 0x2A, 0x2C), 0x33 (the mouse: AX 0 turns it on and
/// answers AX 0xFFFF when there is one, AX 0x1F turns it off, AX 0xF0 takes the next
/// event: AX its kind + 1 or 0 for none, BX the button, CX the column, DX the row, in
/// text cells). Anything else leaves the registers alone.
/// DOS key input (0x21 AH 6 and 8) is where the host is asked for keys: AH 8 waits.
void int86(uint8_t intno, Regs& r);

/// The printer status bits of interrupt 0x17's AH. A PC with no printer answers
/// `ioerror` alone: not selected, so a program sees none.
namespace printerbits {
constexpr uint8_t timeout = 0x01;      ///< it took no byte in time
constexpr uint8_t ioerror = 0x08;      ///< the printer is off line or failed
constexpr uint8_t selected = 0x10;     ///< on line
constexpr uint8_t outofpaper = 0x20;   ///< out of paper
constexpr uint8_t acknowledge = 0x40;  ///< it took the last byte
constexpr uint8_t notbusy = 0x80;      ///< ready for the next
}  // namespace printerbits

/// \name DOS handles
/// Writing through DOS's handles (interrupt 0x21 AH 0x3D, 0x40, 0x3E): 1 and 2 are
/// standard output and error, 4 the standard printer; the devices PRN and LPT1 (any
/// case, with a colon or an extension or not) open as more handles to the printer.
///@{

/// The standard printer's handle.
constexpr int printerhandle = 4;
/// Opens a device by its DOS name: a handle, or -1 when name is no device here.
int dosopen(const char* name);
/// Writes n bytes to a handle; the bytes written, or -1 for a handle not open. The
/// printer takes bytes while it is ready and stops at the first it refuses.
long doswrite(int handle, const void* data, size_t n);
/// Closes a handle from dosopen; 0, or -1 for one not open.
int dosclose(int handle);
///@}

/// \name Memory
/// Conventional memory, segment:offset; the offset wraps inside its 64 KiB segment.
///@{

/// A byte.
uint8_t peekb(uint16_t seg, uint16_t off);
/// A word, low byte first.
uint16_t peek(uint16_t seg, uint16_t off);
/// Stores a byte.
void pokeb(uint16_t seg, uint16_t off, uint8_t v);
/// Stores a word, low byte first.
void poke(uint16_t seg, uint16_t off, uint16_t v);
///@}

/// \name Video memory
/// The single accesses are the ones a snow-free transfer times against the retrace;
/// the block moves are for adapters that need no timing. Both wrap at the end of the
/// segment as the 16-bit offsets do, and both mark the screen as drawn for the host.
///@{

/// One cell.
uint16_t vramget(uint16_t seg, uint16_t off);
/// Stores one cell.
void vramput(uint16_t seg, uint16_t off, uint16_t cell);
/// Stores one byte (a character or an attribute).
void vramputb(uint16_t seg, uint16_t off, uint8_t b);
/// Copies bytes out of video memory.
void vramread(void* dst, uint16_t seg, uint16_t off, size_t bytes);
/// Copies bytes into video memory.
void vramwrite(uint16_t seg, uint16_t off, const void* src, size_t bytes);
/// Stores the same cell count times.
void vramfill(uint16_t seg, uint16_t off, uint16_t cell, size_t cells);
/// Stores count characters into successive cells, leaving their attributes.
void vramputchars(uint16_t seg, uint16_t off, const uint8_t* chars, size_t count);
///@}

/// \name Ports
/// I/O ports: 0x3DA status (bit 0 in retrace), 0x42/0x43 timer channel 2, 0x61 gate.
///@{

/// Reads a port; 0x3DA moves the modelled beam on.
uint8_t inportb(uint16_t port);
/// Writes a port; the speaker sounds or stops as timer and gate say.
void outportb(uint16_t port, uint8_t v);
void disable();  ///< interrupts off
void enable();   ///< interrupts on
///@}

/// A busy loop of the given count, at the pace of the original machine.
void busyloop(uint32_t count);
/// One pass of a compiled counting loop on the 4.77 MHz original, so tunes keep their length.
constexpr uint32_t busyloopnanos = 10000;

/// Calendar time in whole seconds, as time() gives it.
long caltime();

/// The general heap. Returns nullptr when the heap has no block to give (and a test
/// can make any chosen allocation fail). The block is the caller's until heapfree.
void* heapalloc(size_t bytes);
/// Gives a block from heapalloc back; null does nothing.
void heapfree(void* p);

/// \name Standard output
/// On the console it also appears on the screen, as DOS shows it, and the terminal
/// host shows it again in the user's terminal at the end.
///@{

/// Writes n bytes.
void stdwrite(const char* s, size_t n);
void stdputs(const char* s);  ///< no newline added
/// Formatted as printf does; returns the number of characters written.
int stdprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

///@}

/// Watching a descriptor, for a program that hears from outside the PC (a database
/// server's notices, a pipe): while the program waits for a key, the host watches fd
/// too, and when it is readable calls ready(data) from within that wait, on the
/// program's own thread, before it looks at the keyboard again. The call reads what
/// came, so that fd is not readable again at once, and may draw on the screen. One
/// descriptor at a time; a later call replaces it; a ready of null (or fd -1) watches
/// none, as before any call. A host with no wait of its own (a script's virtual clock)
/// looks at fd, without waiting, as it runs. A descriptor that is closed or fails
/// (poll's POLLNVAL, POLLERR or POLLHUP) is dropped from the wait, as by a call with fd
/// -1, and ready is called once so that the program hears of it (it may watch a new one
/// from there); so a wait never spins on a dead descriptor. Every host does the same.
void watchdescriptor(int fd, void (*ready)(void*), void* data);

/// What a screen reader should hear, said by the forms library and the face to a host
/// that speaks (host.h): a field entered, a menu shown or its bar moved, a message,
/// help, a refusal. The text is in the PC's code page, its escapes and frames already
/// left out; row and column are the screen's cell of what it names (the field's first
/// character, the menu's choice, the message), from 0, where a host may put its
/// cursor. A host that does not speak ignores it, so nothing else changes.
enum class Say : uint8_t { field, menu, choice, message, help, refusal };
/// Tells the host what is to be heard now (see Say); the codes are of the active page.
void announce(Say kind, const char* codes, int row, int col);

/// Switches the PC to code page `number`, one of tesk::codepagenumbers
/// (`<tesk/text/codepage.h>`): the hosts draw each code as that page's character and
/// take typed characters into it, and DOS reports it (interrupt 0x21, AX 0x6601). For
/// another number it returns false and nothing changes.
bool setcodepage(int number);
/// The code page the PC is on: the one it started on (437 unless the user chose another)
/// or the last one a program chose.
int activecodepage();

/// Ends the program with the status, as exit() does; the host gives the terminal
/// back first. Never returns.
[[noreturn]] void pcexit(int status);

/// \name Files
/// File reading without text translation, as fopen and fread do. Only regular files
/// open; anything else (a directory, a device) fails to open as a missing file does.
///@{

/// An open file; the caller owns it until pcfclose.
struct PcFile;
/// Opens path for reading ("rb"); null when it cannot be opened.
PcFile* pcfopen(const char* path, const char* mode);
/// Reads up to n items of size bytes; returns the items read.
size_t pcfread(void* dst, size_t size, size_t n, PcFile* f);
/// Non-zero after a read error.
int pcferror(PcFile* f);
/// Closes and releases the file; 0 on success.
int pcfclose(PcFile* f);
///@}

}  // namespace tesk

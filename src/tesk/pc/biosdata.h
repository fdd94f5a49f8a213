/// \file
/// The BIOS data area (segment 0x40), named once.
#pragma once

#include <cstdint>

namespace tesk::bda {

/// The data area's segment; the offsets below are in it.
constexpr uint16_t segment = 0x40;
constexpr uint16_t shiftflags = 0x17;   ///< byte: keyboard shift flags
constexpr uint16_t mode = 0x49;         ///< byte: current video mode
constexpr uint16_t columns = 0x4A;      ///< word: text columns
constexpr uint16_t pagesize = 0x4C;     ///< word: bytes per display page
constexpr uint16_t pageoffset = 0x4E;   ///< word: offset of the active page
constexpr uint16_t cursorpos = 0x50;    ///< 8 words: column, row per page
constexpr uint16_t cursorend = 0x60;    ///< byte: cursor end scan line
constexpr uint16_t cursorstart = 0x61;  ///< byte: cursor start scan line
constexpr uint16_t activepage = 0x62;   ///< byte
constexpr uint16_t crtport = 0x63;      ///< word: 0x3D4 colour, 0x3B4 monochrome
constexpr uint16_t rowsminus1 = 0x84;   ///< byte (EGA and later)
constexpr uint16_t egainfo = 0x87;      ///< byte: bit 3 set when the EGA is not the active display

}  // namespace tesk::bda

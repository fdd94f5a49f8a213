/// \file
/// The I/O ports, the timer's clock and the BIOS tick, named once.
#pragma once

#include <cstdint>

namespace tesk {

/// The I/O ports the toolkit reads and writes (inportb, outportb).
namespace port {

constexpr uint16_t crtstatus = 0x3DA;    ///< colour adapter status: bit 0 set in a retrace
constexpr uint16_t crtcolour = 0x3D4;    ///< CRT controller of a colour adapter
constexpr uint16_t crtmono = 0x3B4;      ///< CRT controller of the monochrome adapter
constexpr uint16_t timer2 = 0x42;        ///< timer channel 2's count, low byte then high byte
constexpr uint16_t timercontrol = 0x43;  ///< timer mode and command
constexpr uint16_t speaker = 0x61;       ///< bit 0 gates channel 2, bit 1 connects it to the speaker

}  // namespace port

/// The 8253/8254 input clock, in Hz.
constexpr uint32_t timerclock = 1193180;
/// The BIOS clock ticks once every 65536 counts of the timer, in microseconds.
constexpr int64_t biostick = int64_t(65536) * 1000000 / timerclock;
static_assert(biostick == 54925);

}  // namespace tesk

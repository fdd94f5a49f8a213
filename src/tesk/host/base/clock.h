/// \file
/// The clocks as the hosts on the real machine keep them: the wall clock as the PC keeps it
/// (local time), and the monotonic clock that paces the program and times its notes.
#pragma once

#include <cstdint>

namespace tesk {

/// Microseconds since 1970-01-01 00:00 local time (not UTC): what DOS's date and time read.
int64_t localmicros();

/// The monotonic clock in nanoseconds (CLOCK_MONOTONIC); safe in a signal handler.
int64_t monotonicnanos();
/// The monotonic clock in microseconds; safe in a signal handler.
int64_t monotonicmicros();

}  // namespace tesk

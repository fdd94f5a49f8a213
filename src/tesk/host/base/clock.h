/// \file
/// The wall clock as the PC keeps it: local time, for the hosts that run on the real one.
#pragma once

#include <cstdint>

namespace tesk {

/// Microseconds since 1970-01-01 00:00 local time (not UTC): what DOS's date and time read.
int64_t localmicros();

}  // namespace tesk

/// \file
/// What the environment asks of every host on the real machine: the adapter, its rows, the
/// code page, and a testing aid. Each host reads its own settings beside these.
#pragma once

#include <cstdint>

#include <tesk/pc/host.h>

namespace tesk {

/// How the machine starts, as the user set it.
struct HostSettings {
    Adapter adapter = Adapter::ega;  ///< the display adapter (TESK_ADAPTER)
    uint8_t rows = 25;               ///< 25, 43 or 50 (TESK_ROWS)
    uint64_t failallocation = 0;     ///< a testing aid: this heap allocation fails (0: none)
    int codepage = 437;              ///< the code page the PC starts on (TESK_CODEPAGE)
};

/// The program's name as the messages give it.
const char* progname();

/// Reads TESK_ADAPTER, TESK_ROWS, TESK_CODEPAGE and TESK_FAIL_ALLOCATION; false, after a
/// message on standard error, for a value it cannot take.
bool readhostsettings(HostSettings& s);

}  // namespace tesk

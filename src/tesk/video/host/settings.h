// What the environment asks of the terminal host.
#pragma once

#include <cstdint>

#include <tesk/video/pc/host.h>

namespace tesk {

struct Settings {
    Adapter adapter = Adapter::ega;
    uint8_t rows = 25;
    bool nocolour = false;
    uint64_t failallocation = 0;  // a testing aid: this heap allocation fails (0: none)
};

const char* progname();
// Reads TESK_ADAPTER, TESK_ROWS, TESK_FAIL_ALLOCATION and NO_COLOR; false, after a
// message on standard error, for a value it cannot take.
bool readsettings(Settings& s);

}  // namespace tesk

// What the environment asks of the terminal host.
#pragma once

#include <cstdint>

#include <tesk/host/base/hostsettings.h>
#include <tesk/host/base/printer.h>
#include <tesk/host/sound/audio.h>
#include <tesk/pc/host.h>

namespace tesk {

// The hosts' settings, and the terminal's own.
struct Settings : HostSettings {
    bool nocolour = false;
    SoundSetting sound = SoundSetting::autodetect;
    int64_t escdelay = 25000;  // microseconds an Esc waits for the rest of its sequence
    bool accessible = false;   // announcements written to the terminal's title too
    PrinterSetting printer;    // where the PC's printer sends its paper (none: no printer)
};

// The Esc wait when none is set: longer over a remote session, whose bytes come late.
constexpr int64_t localescdelay = 25000, remoteescdelay = 100000;

// Reads the hosts' settings (readhostsettings), then TESK_SOUND, TESK_ESCDELAY (milliseconds,
// 1 to 10000; the default is longer when SSH_CONNECTION is set), NO_COLOR, TESK_PRINTER
// (printer.h) and TESK_ACCESSIBLE (1 or 0; where it is not set, the common ACCESSIBLE, on
// unless empty or 0); false, after a message on standard error, for a value it cannot take.
bool readsettings(Settings& s);

}  // namespace tesk

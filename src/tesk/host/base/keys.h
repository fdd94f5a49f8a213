/// \file
/// BIOS keystrokes by name: what the hosts deliver for each key a PC keyboard has, the
/// scan code and the character together (`tesk::key` names the codes getkey makes of them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The keystrokes by name: keystroke::enter, keystroke::fkey(5, Mod::shift) ...
namespace tesk::keystroke {

/// The keystroke of a key with no character: its scan code in the high byte.
constexpr uint16_t extended(uint8_t scan) { return uint16_t(scan << 8); }

///@{

/// The keystrokes of the named keys.
constexpr uint16_t enter = 0x1C0D, esc = 0x011B, tab = 0x0F09, backspace = 0x0E08;
constexpr uint16_t backtab = extended(0x0F);
constexpr uint16_t home = extended(0x47), up = extended(0x48), pgup = extended(0x49);
constexpr uint16_t left = extended(0x4B), right = extended(0x4D), end = extended(0x4F);
constexpr uint16_t down = extended(0x50), pgdn = extended(0x51), ins = extended(0x52), del = extended(0x53);
///@}

/// The shift key a function key is held with.
enum class Mod { none, shift, ctrl, alt };
/// F1..F12 (n from 1) plain, with Shift, Ctrl or Alt.
uint16_t fkey(int n, Mod mod = Mod::none);
/// Ctrl with a cursor key, where the PC has a code for it (0 otherwise).
uint16_t ctrlcursor(uint16_t key);
/// Ctrl-A .. Ctrl-Z.
uint16_t ctrlletter(char c);
/// Alt-A .. Alt-Z.
uint16_t altletter(char c);

/// "Enter", "F1", "S-F1", "C-F1", "A-F1", "Up", "C-A", "A-X", a single character...
std::optional<uint16_t> byname(const std::string& name);

}  // namespace tesk::keystroke

namespace tesk {
/// The name before 1.1, one letter from tesk::key; it goes in 1.2.
namespace [[deprecated("tesk::keys is now tesk::keystroke")]] keys {
using namespace keystroke;
}
}  // namespace tesk

/*
 * Builds 16-bit keystrokes from small tables, with the scan code in the high byte and the
 * character in the low one. The builders return 0 for a key they have no code for. The name lookup
 * tries whole names first, then splits off one modifier prefix and passes the rest to the
 * builders.
 */
#include <tesk/host/base/keys.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace tesk::keystroke {

uint16_t fkey(int n, Mod mod) {
    if (n < 1 || n > 12) return 0;
    if (n > 10) {
        // F11 and F12 do not continue the F1 to F10 runs: they are a pair per modifier, in the
        // order of Mod. Ctrl-F12 is 0x89 + 1 = 0x8A.
        static const uint8_t f11[4] = {0x85, 0x87, 0x89, 0x8B};
        return extended(uint8_t(f11[int(mod)] + (n - 11)));
    }
    // Scan code of F1 under each Mod, the other keys following on: Shift-F5 is 0x54 + 5 - 1 =
    // 0x58.
    static const uint8_t base[4] = {0x3B, 0x54, 0x5E, 0x68};
    return extended(uint8_t(base[int(mod)] + n - 1));
}

uint16_t ctrlcursor(uint16_t key) {
    switch (key) {
    case left: return extended(0x73);
    case right: return extended(0x74);
    case end: return extended(0x75);
    case pgdn: return extended(0x76);
    case home: return extended(0x77);
    case pgup: return extended(0x84);
    case up: return extended(0x8D);
    case down: return extended(0x91);
    case ins: return extended(0x92);
    case del: return extended(0x93);
    default: return 0;
    }
}

namespace {

// Scan codes of the letter keys, A to Z.
const uint8_t letterscan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

uint16_t ctrlletter(char c) {
    const int i = std::toupper(uint8_t(c)) - 'A';
    if (i < 0 || i >= 26) return 0;
    // The low byte is the control character, 1 to 26: Ctrl-C gives 0x2E03.
    return uint16_t(letterscan[i] << 8 | (i + 1));
}

uint16_t altletter(char c) {
    const int i = std::toupper(uint8_t(c)) - 'A';
    if (i < 0 || i >= 26) return 0;
    return extended(letterscan[i]);
}

std::optional<uint16_t> byname(const std::string& name) {
    struct Named {
        const char* name;
        uint16_t key;
    };
    // S-Tab has to be a whole name here, since below the Shift prefix serves function keys alone.
    static const Named named[] = {
        {"Enter", enter},     {"Esc", esc},       {"Tab", tab},
        {"BackTab", backtab}, {"S-Tab", backtab}, {"Backspace", backspace},
        {"Home", home},       {"Up", up},         {"PgUp", pgup},
        {"Left", left},       {"Right", right},   {"End", end},
        {"Down", down},       {"PgDn", pgdn},     {"Ins", ins},
        {"Del", del},         {"Space", 0x3920},
    };
    for (const auto& n : named)
        if (name == n.name) return n.key;
    // A single character has scan code 0, so "A" gives 0x0041.
    if (name.size() == 1) return uint16_t(uint8_t(name[0]));

    Mod mod = Mod::none;
    std::string rest = name;
    if (rest.size() > 2 && rest[1] == '-') {
        switch (rest[0]) {
        case 'S': mod = Mod::shift; break;
        case 'C': mod = Mod::ctrl; break;
        case 'A': mod = Mod::alt; break;
        default: return std::nullopt;
        }
        rest = rest.substr(2);
    }
    if (rest.size() >= 2 && rest[0] == 'F' && std::isdigit(uint8_t(rest[1]))) {
        const int n = std::atoi(rest.c_str() + 1);
        const uint16_t k = fkey(n, mod);
        if (k) return k;
        return std::nullopt;
    }
    if (rest.size() == 1 && std::isalpha(uint8_t(rest[0]))) {
        if (mod == Mod::ctrl) return ctrlletter(rest[0]);
        if (mod == Mod::alt) return altletter(rest[0]);
    }
    if (mod == Mod::ctrl) {
        for (const auto& n : named)
            if (rest == n.name)
                if (const uint16_t k = ctrlcursor(n.key)) return k;
    }
    return std::nullopt;
}

}  // namespace tesk::keystroke

/// \file
/// Terminal input to BIOS keystrokes: a pure function of the bytes and the time they
/// came, so it runs (and is tested and fuzzed) without a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tesk/pc/host.h>

namespace tesk {

///@{
/// Shift-flag bits (0x417) a key was typed with, as far as a terminal tells.
constexpr uint8_t shiftbit = 0x02, ctrlbit = 0x04, altbit = 0x08;
///@}

/// What the decoder made of some input.
struct KeyEvent {
    /// A key, Ctrl-C, Ctrl-Z, a mouse report, or a typed character that the code page
    /// lacks (refused: the host beeps).
    enum Kind : uint8_t { key, interrupt, suspend, mouse, refused };
    Kind kind = key;         ///< what it is
    uint16_t keystroke = 0;  ///< the BIOS keystroke of a key
    uint8_t shifts = 0;      ///< the shift-flag bits it came with
    /// A mouse report's event, from xterm's SGR form (CSI < b ; col ; row M or m),
    /// the cell counted from 0 and held to 0-255.
    MouseEvent pointer = {};
    bool operator==(const KeyEvent&) const = default;  ///< the same event
};

/// A sequence the running terminal sends for a key (from its terminfo entry).
struct KeyString {
    std::string bytes;   ///< the sequence
    uint16_t keystroke;  ///< the BIOS keystroke it stands for
    uint8_t shifts = 0;  ///< the shift-flag bits it comes with
};

/// The decoder's state between bytes: an unfinished sequence, and how characters come.
struct KeyDecoder {
    /// Where in a sequence the decoder is. string: an OSC, DCS, APC, PM or SOS string up
    /// to its terminator; x10: the three bytes of an X10 mouse report.
    enum Stage : uint8_t { ground, esc, csi, ss3, linuxfn, string, stringesc, x10, utf8 };
    Stage stage = ground;          ///< \copydoc Stage
    std::string seq;               ///< bytes of the unfinished sequence (bounded)
    bool overflow = false;         ///< seq grew past its bound: the sequence is dropped whole
    int utf8left = 0;              ///< continuation bytes (or mouse report bytes) still owed
    bool utf8alt = false;          ///< the character followed an Esc: dropped
    int64_t last = 0;              ///< when the latest byte of the sequence came
    std::vector<KeyString> extra;  ///< looked up before the built-in forms
    /// The code page typed characters are taken into (one of tesk::codepagenumbers).
    int codepage = 437;
    /// Characters come in UTF-8, or else one byte each: the code in the page of each
    /// byte from 0x80 in the locale's character set (0: none, refused).
    bool inutf8 = true;
    std::array<uint8_t, 128> narrow{};  ///< \copydoc inutf8
};

/// Feeds bytes that arrived at now (microseconds, any epoch). A sequence left
/// unfinished for escwait or longer is resolved first: a lone Esc becomes the Esc key,
/// anything else is dropped. Called with no bytes, it only resolves. Decoded keys are
/// appended to out.
void keydecode(KeyDecoder& d, const uint8_t* bytes, size_t n, int64_t now, int64_t escwait, std::vector<KeyEvent>& out);
/// When the unfinished sequence, if any, will be resolved (-1: nothing unfinished).
int64_t keydeadline(const KeyDecoder& d, int64_t escwait);

}  // namespace tesk

/// \file
/// The PC speaker: timer channel 2 as a square-wave source, the speaker gate, notes
/// timed by busy loops, and the toolkit's fixed tunes.
#pragma once

#include <cstdint>

#include <tesk/pc/ports.h>  // timerclock

namespace tesk {

/// Non-zero while sound is wanted; every tune but errortune is silent at 0.
extern int16_t soundon;

/// Loads channel 2 for f Hz without opening the gate. 0 leaves the timer alone.
void tone(uint16_t f);
/// Opens the speaker gate (port 0x61): the loaded tone sounds.
void speakeron();
/// Closes the gate.
void speakeroff();
/// f Hz for n busy-loop iterations; f = 0 is a rest that leaves the speaker alone.
void note(uint16_t f, uint16_t n);

/// \name Tunes
/// The toolkit's fixed tunes: the key click, a second click, the menu's, the prompt's,
/// and the error tune (which sounds even while soundon is 0).
///@{

/// A tune (see above).
void clicktune();
void clicktune2();
void menutune();
void prompttune();
void errortune();
///@}

}  // namespace tesk

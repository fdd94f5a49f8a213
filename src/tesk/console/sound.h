// The PC speaker: timer channel 2 as a square-wave source, the speaker gate, notes
// timed by busy loops, and the toolkit's fixed tunes.
#pragma once

#include <cstdint>

#include <tesk/video/pc/ports.h>  // timerclock

namespace tesk {

// Non-zero while sound is wanted; every tune but errortune is silent at 0.
extern int16_t soundon;

// Loads channel 2 for f Hz without opening the gate. 0 leaves the timer alone.
void tone(uint16_t f);
void speakeron();
void speakeroff();
// f Hz for n busy-loop iterations; f = 0 is a rest that leaves the speaker alone.
void note(uint16_t f, uint16_t n);

void clicktune();
void clicktune2();
void menutune();
void prompttune();
void errortune();

}  // namespace tesk

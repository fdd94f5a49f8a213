// Speaker tones and tunes.
#include <tesk/console/sound.h>

#include <tesk/pc/pc.h>
#include <tesk/pc/ports.h>

namespace tesk {

int16_t soundon = 1;

namespace {

// The speaker port's bits: channel 2's gate and the speaker's connection to it.
constexpr uint8_t speakerbits = 0x03;

struct Note {
    uint16_t hz, loops;
};

template <unsigned N>
void play(const Note (&tune)[N]) {
    for (const Note& n : tune) note(n.hz, n.loops);
}

constexpr Note click[] = {{466, 38}, {1865, 27}, {466, 60}, {1865, 30}, {466, 28}, {1865, 17}};
constexpr Note click2[] = {{392, 38}, {1568, 27}, {392, 60}, {1568, 30}, {392, 28}, {1568, 17}};
constexpr Note menu[] = {{587, 2000}, {784, 4000}, {880, 2000}};
constexpr Note prompt[] = {{392, 4000}, {440, 2000}, {294, 2000}};
constexpr Note error[] = {{46, 250},  {185, 600}, {740, 350}, {46, 150},  {185, 800}, {740, 250}, {46, 250},
                          {185, 600}, {740, 350}, {46, 250},  {185, 600}, {740, 350}, {46, 400},  {185, 400},
                          {740, 400}, {46, 250},  {185, 600}, {740, 350}, {98, 1600}};

}  // namespace

void tone(uint16_t f) {
    if (f == 0) return;  // no frequency to divide by
    // Below 19 Hz the divisor does not fit in 16 bits; a count of 0 is the timer's
    // longest period (65536, about 18.2 Hz), the nearest pitch it can make.
    const uint32_t divisor = timerclock / f;
    const uint16_t count = divisor > 0xFFFF ? 0 : uint16_t(divisor);
    outportb(port::timercontrol, 0xB6);  // channel 2, low then high byte, mode 3, binary
    outportb(port::timer2, uint8_t(count));
    outportb(port::timer2, uint8_t(count >> 8));
}

void speakeron() { outportb(port::speaker, uint8_t(inportb(port::speaker) | speakerbits)); }

void speakeroff() { outportb(port::speaker, uint8_t(inportb(port::speaker) & ~speakerbits)); }

void note(uint16_t f, uint16_t n) {
    if (f == 0) {
        busyloop(n);
        return;
    }
    tone(f);
    speakeron();
    busyloop(n);
    speakeroff();
}

void clicktune() {
    if (soundon) play(click);
}

void clicktune2() {
    if (soundon) play(click2);
}

void menutune() {
    if (soundon) play(menu);
}

void prompttune() {
    if (soundon) play(prompt);
}

// A refusal is always heard, whatever the user chose for the clicks.
void errortune() { play(error); }

}  // namespace tesk

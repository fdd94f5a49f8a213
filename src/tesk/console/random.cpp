// The additive random generator and its seeding from the clock.
#include <tesk/console/random.h>

#include <tesk/console/datetime.h>

namespace tesk {

RandomState randomstate;

namespace {

// The C library's 32-bit linear congruential generator, written out so that every
// build gives the same values: bits 16-30 of each new state.
struct LibraryRand {
    uint32_t state;
    uint16_t next() {
        state = state * 214013u + 2531011u;
        return uint16_t(state >> 16 & 0x7FFF);
    }
};

}  // namespace

uint16_t nextrandom() {
    RandomState& r = randomstate;
    r.j = uint16_t((r.j + 1) % 55);
    r.k = uint16_t((r.k + 1) % 55);
    r.table[r.j] = uint16_t(r.table[r.j] + r.table[r.k]);
    return r.table[r.j];
}

void seedrandom() {
    uint16_t h, m, s, hs;
    dostime(&h, &m, &s, &hs);
    LibraryRand lib{hs};
    for (uint16_t& entry : randomstate.table) entry = uint16_t(entry + lib.next());
}

}  // namespace tesk

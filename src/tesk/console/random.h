/// \file
/// A 55-entry additive generator over 16-bit words (lags 31 and 55), stirred by the
/// screen blanker on every poll.
#pragma once

#include <cstdint>

namespace tesk {

/// The generator's table and its two indices.
struct RandomState {
    /// The 55 words, seeded.
    uint16_t table[55] = {44292, 60,   4947, 3972,  4489,  1917,  23916, 7579, 3048, 56856, 11832, 7589,  1798,  4954,
                          2880,  5142, 5187, 3045,  31529, 3110,  4333,  167,  5556, 7237,  5906,  5419,  56632, 15833,
                          3760,  1081, 1434, 80,    6212,  344,   7303,  3044, 7675, 5420,  19457, 33434, 2657,  700,
                          6777,  4436, 620,  42129, 629,   23550, 1639,  4546, 1220, 6469,  862,   3280,  4664};
    ///@{

    /// The two lagged indices.
    uint16_t j = 54, k = 23;
    ///@}
};

/// Assign RandomState{} to start the sequence over.
extern RandomState randomstate;

/// The next word of the sequence.
uint16_t nextrandom();
/// Mixes the clock's hundredths into the table; the indices stay.
void seedrandom();

}  // namespace tesk

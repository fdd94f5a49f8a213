/// \file
/// Amounts of money, signed 32-bit cents, as display text.
#pragma once

#include <cstdint>

namespace tesk {

/// "1,234.56 " or "1,234.56-": thousands grouped, at least "0.00", the sign last.
/// Points into a static buffer that the next call overwrites.
const char* moneytext(int32_t amount);
/// The same with the sign as "Dr" (zero and above) or "Cr" (below zero); also
/// overwrites the buffer of moneytext.
const char* drcrtext(int32_t amount);

}  // namespace tesk

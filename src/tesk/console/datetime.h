/// \file
/// The DOS clock and calendar, and their text forms.
#pragma once

#include <cstdint>

namespace tesk {

/// The month names by DOS month number, 1 for January; entry 0 is null.
extern const char* const monthnames[13];

/// The time of day from DOS.
void dostime(uint16_t* hour, uint16_t* minute, uint16_t* second, uint16_t* hundredths);
/// weekday: 0 for Sunday.
void dosdate(uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* weekday);

/// Writes the time (date) in format 0-7 and returns the end of what was written:
/// the terminating zero, or for the packed BCD format 0 the byte after the last one.
/// Any other format, negative ones included, writes nothing and returns null.
char* timetext(char* buf, int16_t format);
/// The date the same way, in format 0-7.
char* datetext(char* buf, int16_t format);

/// "HH:MM:SS" and "MM/DD/YY" in buffers of their own, overwritten by every call.
char* nowtext();
/// The date as "MM/DD/YY", the same way.
char* todaytext();

}  // namespace tesk

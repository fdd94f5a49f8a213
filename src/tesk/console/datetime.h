/// \file
/// The DOS clock and calendar, and their text forms.
#pragma once

#include <cstdint>

namespace tesk {

/// The month names by DOS month number, 1 for January; entry 0 is null.
extern const char* const monthnames[13];

/// The time of day from DOS (interrupt 0x21, AH 0x2C), 24-hour.
void dostime(uint16_t* hour, uint16_t* minute, uint16_t* second, uint16_t* hundredths);
/// The date from DOS (AH 0x2A): the year in full, the month from 1; weekday 0 for Sunday.
void dosdate(uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* weekday);

/// Writes the time (date) in format 0-7 and returns the end of what was written:
/// the terminating zero, or for the packed BCD format 0 the byte after the last one.
/// Any other format, negative ones included, writes nothing and returns null.
///
/// Time formats: 0 four packed BCD bytes (hours, minutes, seconds, hundredths, no
/// zero after them), 1 "HHMMSS", 2 "HH:MM:SS", 3 "HHMMSSss", 4 "HH:MM:SS.ss", 5 "HH:MM",
/// 6 "HH:MM:SS AM" and 7 "HH:MM PM" on the 12-hour clock. buf needs room for 12 bytes.
char* timetext(char* buf, int16_t format);
/// The date the same way. Formats: 0 three packed BCD bytes (YY, MM, DD), 1 "YYMMDD",
/// 2 "MM/DD/YY", 3 "MM-DD-YY", 4 "Sep 30, 1988", 5 "September 30, 1988",
/// 6 "30 Sep 88", 7 "30 Sep 1988". buf needs room for 20 bytes.
char* datetext(char* buf, int16_t format);

/// "HH:MM:SS" and "MM/DD/YY" in buffers of their own, overwritten by every call.
char* nowtext();
/// The date as "MM/DD/YY", the same way.
char* todaytext();
/// Those two buffers as a program finds them; a part of conrestart.
void restartdatetime();

}  // namespace tesk

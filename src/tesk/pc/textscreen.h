/// \file
/// The PC's text screen as the toolkit keeps it whole, in a screen image: 80 x 25
/// cells row by row, character then attribute; and the monochrome adapter's
/// attributes, in the order of the palette entries they are the first values of.
#pragma once

#include <cstdint>

/// The text screen's size and the monochrome attributes.
namespace tesk::textscreen {

///@{
/// The screen a screen image holds.
constexpr int columns = 80, rows = 25;
///@}
constexpr int cells = columns * rows;  ///< 2000
constexpr int bytes = cells * 2;       ///< 4000

///@{
/// Monochrome attributes.
constexpr uint8_t normal = 0x07, bright = 0x0F, reverse = 0x70, blinkreverse = 0xF0, underline = 0x01,
                  brightunderline = 0x09, blinknormal = 0x87, blinkunderline = 0x81, blinkbright = 0x8F,
                  blinkbrightunderline = 0x89;
///@}
/// Palette entries 0 to 9 start as these; a screen image stores them, and a colour
/// display reads each as its entry's colour.
inline constexpr uint8_t monopalette[10] = {
    normal,          bright,      reverse,        blinkreverse, underline,
    brightunderline, blinknormal, blinkunderline, blinkbright,  blinkbrightunderline};

}  // namespace tesk::textscreen

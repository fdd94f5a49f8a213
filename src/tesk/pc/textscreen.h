/// \file
/// The PC's text screen as the toolkit keeps it whole, in a screen image: 80 x 25
/// cells row by row, character then attribute; and the monochrome adapter's
/// attributes, in the order of the palette entries they are the first values of.
#pragma once

#include <cstddef>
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

namespace tesk {

/// The whole 80 x 25 screen, 2000 cells, character then attribute: what the console
/// saves, what a screen-image file holds and what a design compiles to.
struct ScreenImage {
    /// Row after row from row 0, column 0.
    uint8_t cells[textscreen::bytes];

    ///@{
    /// The bytes one by one, as an array's.
    uint8_t& operator[](size_t i) { return cells[i]; }
    const uint8_t& operator[](size_t i) const { return cells[i]; }
    uint8_t* data() { return cells; }
    const uint8_t* data() const { return cells; }
    uint8_t* begin() { return cells; }
    const uint8_t* begin() const { return cells; }
    uint8_t* end() { return cells + textscreen::bytes; }
    const uint8_t* end() const { return cells + textscreen::bytes; }
    static constexpr size_t size() { return textscreen::bytes; }
    /// Every byte set to b.
    void fill(uint8_t b) {
        for (uint8_t& c : cells) c = b;
    }
    ///@}
    /// The same bytes.
    friend bool operator==(const ScreenImage&, const ScreenImage&) = default;
};

}  // namespace tesk

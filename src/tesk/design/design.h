/// \file
/// Screen-image designs: a readable text form of the 4000-byte screen image (80 x 25
/// cells, character then monochrome attribute), compiled to the bytes and shown back.
/// tools/README.md describes the format.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include <tesk/pc/textscreen.h>

namespace tesk {

///@{

/// The screen a design describes.
constexpr int designrows = textscreen::rows, designcolumns = textscreen::columns;
///@}
/// A screen image: character then attribute for each cell, row by row.
using ImageBytes = std::array<uint8_t, 2 * designrows * designcolumns>;

/// Where a design is wrong, and how.
struct DesignError {
    int line = 0;    ///< from 1
    int column = 0;  ///< from 1, in glyphs
    /// What is wrong, for the user.
    std::string message;
};

/// Compiles a design into image; false with the first error in err when the
/// design is bad, and image then holds nothing of use.
bool compiledesign(const std::string& design, ImageBytes& image, DesignError& err);

/// The canonical design of an image: compiling it gives the same bytes back.
std::string showimage(const ImageBytes& image);

/// The command line: "compile DESIGN OUTPUT" or "show IMAGE". Returns the exit status.
int screenimagemain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tesk

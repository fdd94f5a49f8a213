/// \file
/// Screen-image designs: a readable text form of the 4000-byte screen image (80 x 25
/// cells, character then monochrome attribute), compiled to the bytes and shown back.
/// tools/README.md describes the format.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include <tesk/pc/textscreen.h>

namespace tesk {

///@{

/// The screen a design describes.
constexpr int designrows = textscreen::rows, designcolumns = textscreen::columns;
///@}
/// The old name of ScreenImage, the one type of a screen's 4000 bytes; kept for the
/// programs written against it.
using ImageBytes = ScreenImage;

/// Where a design is wrong, and how.
struct DesignError {
    int line = 0;    ///< from 1
    int column = 0;  ///< from 1, in glyphs
    /// What is wrong, for the user.
    std::string message;
};

/// Compiles a design into image; false with the first error in err when the
/// design is bad, and image then holds nothing of use. The characters are those of the
/// code page the design names on its "codepage" line, or of code page 437.
bool compiledesign(const std::string& design, ScreenImage& image, DesignError& err);
/// The same, where codepage is the page of a design that names none (one of
/// tesk::codepagenumbers, `<tesk/text/codepage.h>`) and, once compiled, the page the
/// design's characters are in.
bool compiledesign(const std::string& design, ScreenImage& image, int& codepage, DesignError& err);

/// The canonical design of an image whose characters are in code page `codepage`
/// (437 for a page we do not know): compiling it gives the same bytes back. It names
/// its page unless that is 437.
std::string showimage(const ScreenImage& image, int codepage = 437);

/// The command line: "compile DESIGN OUTPUT" or "show IMAGE". Returns the exit status.
int screenimagemain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tesk

/// \file
/// Screen dumps: the text form of video memory used by golden files. A header line
/// (naming the code page when it is not 437), the characters as the page's glyphs row
/// by row, then the attributes as two hex digits per cell row by row. Equal dumps mean
/// equal screens.
#pragma once

#include <string>

namespace tesk {

/// The active page as the BIOS data area describes it.
std::string screendump();

}  // namespace tesk

// screenimage png: a screen-image file drawn as the display shows it.
#pragma once

#include <iosfwd>

namespace tesk {

// screenimage png IMAGE OUT.png [--mono[=green|amber|white]]; returns the exit status.
int screenpngmain(int argc, const char* const* argv, std::ostream& err);

}  // namespace tesk

// screendesign: screens and cardfile forms designed on the screen itself.
#pragma once

#include <functional>

namespace screendesign {

// Runs the program under a host: the host's runner is given the screen program and
// the command line's words after the file's (a script and its transcript).
using Runner = std::function<int(int (*program)(), int argc, char** argv)>;
int screendesignmain(int argc, char** argv, const Runner& runner, bool takesrest);

}  // namespace screendesign

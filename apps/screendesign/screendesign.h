// screendesign: screens and cardfile forms designed on the screen itself.
#pragma once

#include <tesk/host/base/runner.h>

namespace screendesign {

// Runs the program under a host's runner (tesk::livemain, tesk::scriptmain); with
// takesrest the command line's words after the file's go to it.
int screendesignmain(int argc, char** argv, tesk::Runner runner, bool takesrest);

}  // namespace screendesign

/// \file
#pragma once

namespace tesk {

/// The runner behind every program's "-script" build: PROGRAM-script SCRIPT [TRANSCRIPT]
/// runs the program headless under the script and writes the transcript (to standard
/// output without a second argument). Exits 0 when the run completed, 2 on a bad
/// command line or script.
int scriptmain(int argc, char** argv, int (*program)());

}  // namespace tesk

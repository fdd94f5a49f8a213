// cardfile: records kept in a database, searched, browsed, edited, added and deleted
// on a form read from a form file.
#pragma once

#include <tesk/host/base/runner.h>

namespace cardfile {

// Runs the program under a host's runner (tesk::livemain, tesk::scriptmain); with
// takesrest the command line's words after the form's go to it.
int cardfilemain(int argc, char** argv, tesk::Runner runner, bool takesrest);

}  // namespace cardfile

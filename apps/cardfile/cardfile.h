// cardfile: records kept in a database, searched, browsed, edited, added and deleted
// on a form read from a form file.
#pragma once

#include <functional>

namespace cardfile {

// Runs the program under a host: the host's runner is given the screen program.
// With rest, the command line's words after the form's go to the runner.
using Runner = std::function<int(int (*program)(), int argc, char** argv)>;
int cardfilemain(int argc, char** argv, const Runner& runner, bool takesrest);

}  // namespace cardfile

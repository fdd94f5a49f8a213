/// \file
/// The terminal host: a program run on the user's terminal.
#pragma once

#include <tesk/host/base/runner.h>

namespace tesk {

/// Runs the program on the controlling terminal (/dev/tty, on its alternate screen)
/// and exits with its status; never returns. The environment picks the adapter
/// (TESK_ADAPTER, TESK_ROWS, NO_COLOR). Without a terminal, or with a TERM that cannot
/// place the cursor, it ends at once with a message on standard error and status 2.
/// Ctrl-C ends the program with status 130; the terminal is given back on every way out.
/// An exception that escapes the program ends it with its message on standard error
/// (once the terminal is given back) and status exceptionstatus. The terminal alone: with
/// TESK_WEB_SOCKET set (teskweb started the program for a web page) it ends at once with
/// status 2; a program that should run in a page too calls tesk::livemain.
int terminalmain(const Program& program);
/// The same as a Runner: the command line must hold the program's name alone (otherwise a
/// usage message and status 2).
int terminalmain(int argc, char** argv, const Program& program);

}  // namespace tesk

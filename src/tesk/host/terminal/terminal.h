/// \file
/// The terminal host: a program run on the user's terminal.
#pragma once

namespace tesk {

/// Runs the program on the controlling terminal (/dev/tty, on its alternate screen)
/// and exits with its status; never returns. The environment picks the adapter
/// (TESK_ADAPTER, TESK_ROWS, NO_COLOR). Without a terminal, or with a TERM that cannot
/// place the cursor, it ends at once with a message on standard error and status 2.
/// Ctrl-C ends the program with status 130; the terminal is given back on every way out.
int terminalmain(int (*program)());

}  // namespace tesk

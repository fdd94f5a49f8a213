/// \file
/// The hosts on the real machine, one chosen as the program starts: the browser host when
/// teskweb started the program for a web page (TESK_WEB_SOCKET), the terminal otherwise.
/// Choosing is this library's alone: each host runs the program where it is told to.
#pragma once

#include <tesk/host/base/runner.h>

namespace tesk {

/// Runs the program in the web page whose socket TESK_WEB_SOCKET names (see
/// tesk::webmain), or else on the terminal (see tesk::terminalmain), and returns or exits
/// with its status. A TESK_WEB_SOCKET that names no socket, or a setting the hosts cannot
/// take, ends it at once with a message on standard error and status 2.
int livemain(const Program& program);
/// The same as a Runner: the command line must hold the program's name alone (otherwise a
/// usage message and status 2).
int livemain(int argc, char** argv, const Program& program);

}  // namespace tesk

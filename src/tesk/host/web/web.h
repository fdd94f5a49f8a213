/// \file
/// The browser host: a program run for a web page, through a socket to the page's
/// server (teskweb), which starts one program for each page and names the socket in
/// TESK_WEB_SOCKET. A program whose main calls tesk::livemain runs here when that is set,
/// in the terminal otherwise.
#pragma once

#include <cstdint>

#include <tesk/host/base/hostsettings.h>
#include <tesk/host/base/runner.h>
#include <tesk/pc/host.h>

namespace tesk {

/// How the machine starts for the page: the hosts' settings.
using WebStart = HostSettings;

/// The socket TESK_WEB_SOCKET names (a descriptor number), -1 when it is not set, -2
/// when it names no socket.
int websocketfd();

/// Runs the program for the page on the socket fd and exits with its status; never
/// returns. When the page goes, the program ends as on a hang-up (SIGHUP). An exception
/// that escapes the program ends it with its message on standard error and status
/// exceptionstatus.
[[noreturn]] void webmain(const Program& program, int fd, const WebStart& s);

}  // namespace tesk

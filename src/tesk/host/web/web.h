/// \file
/// The browser host: a program run for a web page, through a socket to the page's
/// server (teskweb), which starts one program for each page and names the socket in
/// TESK_WEB_SOCKET. The terminal host hands over to it when that is set, so every
/// program on the terminal host runs in a page unchanged.
#pragma once

#include <cstdint>

#include <tesk/host/base/runner.h>
#include <tesk/pc/host.h>

namespace tesk {

/// How the machine starts for the page (the terminal host's settings).
struct WebStart {
    Adapter adapter = Adapter::ega;  ///< the display adapter
    uint8_t rows = 25;               ///< 25, 43 or 50
    uint64_t failallocation = 0;     ///< a testing aid: this heap allocation fails (0: none)
    int codepage = 437;              ///< the code page the PC starts on
};

/// The socket TESK_WEB_SOCKET names (a descriptor number), -1 when it is not set, -2
/// when it names no socket.
int websocketfd();

/// Runs the program for the page on the socket fd and exits with its status; never
/// returns. When the page goes, the program ends as on a hang-up (SIGHUP). An exception
/// that escapes the program ends it with its message on standard error and status
/// exceptionstatus.
[[noreturn]] void webmain(const Program& program, int fd, const WebStart& s);

}  // namespace tesk

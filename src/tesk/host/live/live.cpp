/*
 * Chooses the host by what websocketfd returns: -1 means the terminal, any other negative number
 * is refused, and the rest go to the web host as a descriptor.
 */
#include <tesk/host/live/live.h>

#include <cstdio>

#include <tesk/host/base/hostsettings.h>
#include <tesk/host/terminal/terminal.h>
#include <tesk/host/web/web.h>
#include <tesk/text/cp437.h>

namespace tesk {

int livemain(const Program& program) {
    const int fd = websocketfd();
    if (fd == -1) return terminalmain(program);
    HostSettings s;
    // Read before the socket is judged, so a bad setting ends the start first.
    if (!readhostsettings(s)) return 2;
    if (fd < 0) {
        std::fprintf(stderr, "%s: TESK_WEB_SOCKET names no socket\n", progname());
        return 2;
    }
    webmain(program, fd, s);
}

int livemain(int argc, char** argv, const Program& program) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s\n", showable(argv[0]).c_str());
        return 2;
    }
    return livemain(program);
}

}  // namespace tesk

// The machine's own floor for the terminal measurements, run on the same pseudo-terminal:
//   floor echo   every byte read is written back at once (the least a key-to-echo costs)
//   floor tick   waits on the terminal for one BIOS tick (55 ms) at a time, for ever
//                (the least that waking up at the host's rate costs)
// Both put the terminal in raw mode and print "ready" first.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    const bool tick = argc > 1 && !std::strcmp(argv[1], "tick");
    termios t;
    if (tcgetattr(0, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(0, TCSANOW, &t);
    }
    if (write(1, "ready\r\n", 7) < 0) return 1;
    char buf[256];
    for (;;) {
        if (tick) {
            pollfd p{0, POLLIN, 0};
            const timespec ts{0, 54925000};
            if (ppoll(&p, 1, &ts, nullptr) > 0 && read(0, buf, sizeof buf) <= 0) return 0;
            continue;
        }
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) return 0;
        if (write(1, buf, size_t(n)) < 0) return 1;
    }
}

// The DOS services (interrupt 0x21), standard output through the console device,
// the clock, busy loops and program exit.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tesk/pc/internal/machine.h>

namespace tesk {

using machine::state;

namespace machine {

// Answers DOS calls, prints text and tells the time by passing work between the shared machine
// state and an optional host. Waiting for a key or reading the clock polls first, which tells the
// host whether anything was drawn since the last look and clears that mark. The host may push keys
// meanwhile, and readkey takes them from the queue. Text goes through stdwrite to the host, and to
// the screen as well when output is the console. Without a host the clock stands at 0 and text
// goes to stdout.
void poll() {
    auto& m = state();
    const bool idle = !m.drawn;
    m.drawn = false;
    if (m.host) m.host->poll(idle);
}

}  // namespace machine

namespace {

int64_t now() { return state().host ? state().host->nowmicros() : 0; }

struct Civil {
    int year, month, day, weekday, hour, minute, second, hundredths;
};

// Days since 1970-01-01 to a Gregorian date.
Civil civil(int64_t micros) {
    int64_t secs = micros / 1000000;
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    // Division truncates towards zero, so a time before 1970 leaves a negative remainder: second
    // -1 becomes second 86399 of day -1.
    if (rem < 0) {
        rem += 86400;
        days--;
    }
    Civil c{};
    c.hour = int(rem / 3600);
    c.minute = int(rem / 60 % 60);
    c.second = int(rem % 60);
    c.hundredths = int((micros % 1000000 + 1000000) % 1000000 / 10000);
    c.weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // Years are counted from 1 March, so a leap day falls at the end of one; an era is 400 years,
    // 146097 days. Day 0 gives era 4, year 369 in it and day 306, which comes out as 1 January
    // 1970.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    c.day = int(doy - (153 * mp + 2) / 5 + 1);
    c.month = int(mp < 10 ? mp + 3 : mp - 9);
    c.year = int(yoe + era * 400 + (c.month <= 2));
    return c;
}

// An extended key takes two calls: 0x3B00 returns 0 first, then 0x3B from pendingscan. An empty
// buffer is polled until the host pushes a key.
uint8_t readkey() {
    auto& m = state();
    if (m.pendingscan >= 0) {
        const uint8_t scan = uint8_t(m.pendingscan);
        m.pendingscan = -1;
        return scan;
    }
    while (m.keys.empty()) machine::poll();
    const uint16_t k = m.keys.front();
    m.keys.pop_front();
    m.keysread++;
    const uint8_t ch = uint8_t(k);
    if (ch == 0) m.pendingscan = k >> 8;
    return ch;
}

}  // namespace

void machine::int86dos(Regs& r) {
    auto& m = state();
    switch (r.ah) {
    case 0x05: {  // printer output: DOS waits on a printer that is not ready; here it is dropped
        const char c = char(r.dl);
        doswrite(printerhandle, &c, 1);
        break;
    }
    case 0x06:
        if (r.dl != 0xFF) machine::teletype(r.dl);
        break;
    case 0x08: r.al = readkey(); break;
    case 0x0B:
        // Polls only when nothing waits, so the host can deliver a key before the second look. An
        // owed scan code counts as a key.
        if (m.keys.empty() && m.pendingscan < 0) machine::poll();
        r.al = m.keys.empty() && m.pendingscan < 0 ? 0x00 : 0xFF;
        break;
    case 0x2A: {
        machine::poll();
        const Civil c = civil(now());
        r.setcx(uint16_t(c.year));
        r.dh = uint8_t(c.month);
        r.dl = uint8_t(c.day);
        r.al = uint8_t(c.weekday);
        break;
    }
    case 0x2C: {
        machine::poll();
        const Civil c = civil(now());
        r.ch = uint8_t(c.hour);
        r.cl = uint8_t(c.minute);
        r.dh = uint8_t(c.second);
        r.dl = uint8_t(c.hundredths);
        break;
    }
    case 0x66:
        if (r.al == 0x01) {  // the code pages: BX the active one, DX the one the PC started on
            r.bl = uint8_t(m.codepage);
            r.bh = uint8_t(m.codepage >> 8);
            r.dl = uint8_t(m.bootcodepage);
            r.dh = uint8_t(m.bootcodepage >> 8);
        }
        break;
    default: break;
    }
}

long caltime() {
    machine::poll();
    return long(now() / 1000000);
}

void busyloop(uint32_t count) {
    // Widened before multiplying, so a large count cannot overflow 32 bits; the division turns
    // nanoseconds into microseconds, rounding down.
    if (state().host) state().host->busy(uint64_t(count) * busyloopnanos / 1000);
}

void stdwrite(const char* s, size_t n) {
    auto& m = state();
    if (!m.host) {
        std::fwrite(s, 1, n, stdout);
        return;
    }
    if (m.host->outputisconsole()) {
        // The C library's text mode turns each newline into CR LF on the console.
        for (size_t i = 0; i < n; i++) {
            if (s[i] == '\n') machine::teletype('\r');
            machine::teletype(uint8_t(s[i]));
        }
    }
    m.host->output(s, n);
}

void stdputs(const char* s) { stdwrite(s, std::char_traits<char>::length(s)); }

int stdprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The measuring pass uses up ap, so the formatting pass needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    // A format error gives a negative n and an empty result 0; both write nothing but still reach
    // the va_end below.
    if (n > 0) {
        std::string text(size_t(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), fmt, again);
        stdwrite(text.data(), size_t(n));
    }
    va_end(again);
    return n;
}

void pcexit(int status) {
    // The host's exit does not return, so std::exit runs only when no host is installed.
    if (state().host) state().host->exit(status);
    std::exit(status);
}

}  // namespace tesk

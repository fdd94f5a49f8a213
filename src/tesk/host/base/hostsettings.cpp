/*
 * Fills the settings from environment variables, checking each in turn and stopping at the first
 * bad value, so a false return can leave earlier ones already stored. A variable that is unset or
 * empty keeps the value the caller passed in, apart from the code page, which a helper decides.
 */
#include <tesk/host/base/hostsettings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tesk/host/base/pagesetting.h>

namespace tesk {

const char* progname() { return program_invocation_short_name; }

bool readhostsettings(HostSettings& s) {
    if (const char* a = std::getenv("TESK_ADAPTER"); a && *a) {
        if (!std::strcmp(a, "vga")) s.adapter = Adapter::ega;
        else if (!std::strcmp(a, "cga")) s.adapter = Adapter::cga;
        else if (!std::strcmp(a, "mono")) s.adapter = Adapter::mono;
        else {
            std::fprintf(stderr, "%s: TESK_ADAPTER must be vga, cga or mono, not \"%s\"\n", progname(), a);
            return false;
        }
    }
    if (const char* r = std::getenv("TESK_ROWS"); r && *r) {
        if (!std::strcmp(r, "25")) s.rows = 25;
        else if (!std::strcmp(r, "43")) s.rows = 43;
        else if (!std::strcmp(r, "50")) s.rows = 50;
        else {
            std::fprintf(stderr, "%s: TESK_ROWS must be 25, 43 or 50, not \"%s\"\n", progname(), r);
            return false;
        }
        // Relies on the adapter having been read above; 43 and 50 rows are refused for cga and
        // mono.
        if (s.rows != 25 && s.adapter != Adapter::ega) {
            std::fprintf(stderr, "%s: TESK_ROWS=%s needs TESK_ADAPTER=vga\n", progname(), r);
            return false;
        }
    }
    s.codepage = codepagesetting(progname());
    if (!s.codepage) return false;
    if (const char* f = std::getenv("TESK_FAIL_ALLOCATION"); f && *f) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(f, &end, 10);
        // strtoull itself would take leading blanks and signs, so the first character must be 1 to
        // 9: -1 and 07 are refused, and 12x fails on *end.
        if (*f < '1' || *f > '9' || *end || errno == ERANGE) {
            std::fprintf(stderr, "%s: TESK_FAIL_ALLOCATION must be a count from 1, not \"%s\"\n", progname(), f);
            return false;
        }
        s.failallocation = n;
    }
    return true;
}

}  // namespace tesk

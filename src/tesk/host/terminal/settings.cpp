// The terminal host's settings, from the environment.
#include <tesk/host/terminal/internal/settings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tesk {

bool readsettings(Settings& s) {
    if (!readhostsettings(s)) return false;
    if (const char* v = std::getenv("TESK_SOUND"); v && *v) {
        if (!std::strcmp(v, "auto")) s.sound = SoundSetting::autodetect;
        else if (!std::strcmp(v, "speaker")) s.sound = SoundSetting::speaker;
        else if (!std::strcmp(v, "bell")) s.sound = SoundSetting::bell;
        else if (!std::strcmp(v, "off")) s.sound = SoundSetting::off;
        else {
            std::fprintf(stderr, "%s: TESK_SOUND must be auto, speaker, bell or off, not \"%s\"\n", progname(), v);
            return false;
        }
    }
    const char* ssh = std::getenv("SSH_CONNECTION");
    // The sound system is the machine's the program runs on, not the one the user sits at.
    if (ssh && *ssh && s.sound == SoundSetting::autodetect) s.sound = SoundSetting::bell;
    s.escdelay = ssh && *ssh ? remoteescdelay : localescdelay;
    if (const char* e = std::getenv("TESK_ESCDELAY"); e && *e) {
        char* end = nullptr;
        errno = 0;
        const long ms = std::strtol(e, &end, 10);
        if (*e < '0' || *e > '9' || *end || errno == ERANGE || ms < 1 || ms > 10000) {
            std::fprintf(stderr, "%s: TESK_ESCDELAY must be milliseconds from 1 to 10000, not \"%s\"\n", progname(), e);
            return false;
        }
        s.escdelay = int64_t(ms) * 1000;
    }
    // Ours is 1 or 0 and wins; the name other programs share is on unless empty or 0,
    // and never refused, since it was not set for us alone.
    if (const char* a = std::getenv("TESK_ACCESSIBLE"); a && *a) {
        if (std::strcmp(a, "1") != 0 && std::strcmp(a, "0") != 0) {
            std::fprintf(stderr, "%s: TESK_ACCESSIBLE must be 1 or 0, not \"%s\"\n", progname(), a);
            return false;
        }
        s.accessible = *a == '1';
    } else if (const char* shared = std::getenv("ACCESSIBLE"); shared && *shared) {
        s.accessible = std::strcmp(shared, "0") != 0;
    }
    const char* nc = std::getenv("NO_COLOR");
    s.nocolour = nc && *nc;
    if (std::string why; !PrinterSetting::fromenvironment(s.printer, why)) {
        std::fprintf(stderr, "%s: %s\n", progname(), why.c_str());
        return false;
    }
    return true;
}

}  // namespace tesk

// The demonstrations' command line: --help and --version, answered before any
// terminal is opened; nothing else is taken.
#pragma once

#include <cstdio>
#include <cstring>

#include <tesk/version.h>

namespace tesk {

// -1 when the program is to run; otherwise the status to end with.
inline int demooptions(int argc, char** argv, const char* name, const char* what) {
    if (argc < 2) return -1;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: %s               %s\n       %s --help | --version\n", name, what, name);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", name, TESK_VERSION);
        return 0;
    }
    std::fprintf(stderr, "%s: unexpected %s\nusage: %s | --help | --version\n", name, argv[1], name);
    return 2;
}

}  // namespace tesk

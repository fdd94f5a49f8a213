// The program on the headless host: loans-script [--clockwatch] SCRIPT [TRANSCRIPT].
#include <cstring>

#include <tesk/host/headless/scriptmain.h>

#include "loans.h"

int main(int argc, char** argv) {
    const bool clockwatch = argc > 1 && std::strcmp(argv[1], "--clockwatch") == 0;
    if (clockwatch) {
        argv[1] = argv[0];
        return tesk::scriptmain(argc - 1, argv + 1, [] { return loans::program(true); });
    }
    return tesk::scriptmain(argc, argv, [] { return loans::program(); });
}

#include <tesk/host/headless/scriptmain.h>

#include "screendesign.h"

// screendesign-script [--page N] FILE SCRIPT [TRANSCRIPT]
int main(int argc, char** argv) {
    return screendesign::screendesignmain(
        argc, argv, [](int (*program)(), int n, char** rest) { return tesk::scriptmain(n, rest, program); }, true);
}

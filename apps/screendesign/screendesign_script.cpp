#include <tesk/host/headless/scriptmain.h>

#include "screendesign.h"

// screendesign-script [--page N] FILE SCRIPT [TRANSCRIPT]
int main(int argc, char** argv) { return screendesign::screendesignmain(argc, argv, tesk::scriptmain, true); }

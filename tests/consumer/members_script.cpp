// The program on the headless host, under a script: members-script SCRIPT [TRANSCRIPT].
#include <tesk/host/headless/scriptmain.h>

#include "members.h"

int main(int argc, char** argv) { return tesk::scriptmain(argc, argv, members::program); }

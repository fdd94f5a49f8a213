// The program on the headless host, under a script: members-script SCRIPT [TRANSCRIPT].
#include <tesk/video/host/scriptmain.h>

#include "members.h"

int main(int argc, char** argv) { return tesk::scriptmain(argc, argv, members::program); }

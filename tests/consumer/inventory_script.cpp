// The program on the headless host, under a script: inventory-script SCRIPT [TRANSCRIPT].
#include <tesk/host/headless/scriptmain.h>

#include "inventory.h"

int main(int argc, char** argv) { return tesk::scriptmain(argc, argv, inventory::program); }

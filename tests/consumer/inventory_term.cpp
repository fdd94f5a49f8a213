// The program in a terminal.
#include <tesk/video/host/terminal.h>

#include "inventory.h"

int main() { return tesk::terminalmain(inventory::program); }

// The program in a terminal.
#include <tesk/host/terminal/terminal.h>

#include "inventory.h"

int main() { return tesk::terminalmain(inventory::program); }

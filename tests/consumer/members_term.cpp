// The program in a terminal.
#include <tesk/host/terminal/terminal.h>

#include "members.h"

int main() { return tesk::terminalmain(members::program); }

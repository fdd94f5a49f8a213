// The program in a terminal.
#include <tesk/video/host/terminal.h>

#include "members.h"

int main() { return tesk::terminalmain(members::program); }

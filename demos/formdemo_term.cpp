/*
 * Runs the forms demonstration in a terminal; the command line is not read.
 */
#include <tesk/host/terminal/terminal.h>
#include "formdemo.h"

int main() { return tesk::terminalmain(tesk::formdemo); }

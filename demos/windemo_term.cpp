/*
 * Runs the window demonstration in a terminal; the command line is not read.
 */
#include <tesk/host/terminal/terminal.h>
#include "windemo.h"

int main() { return tesk::terminalmain(tesk::windemo); }

/*
 * Starts the designer on a terminal and refuses words after the file.
 */
#include <tesk/host/terminal/terminal.h>

#include "screendesign.h"

int main(int argc, char** argv) { return screendesign::screendesignmain(argc, argv, tesk::terminalmain, false); }

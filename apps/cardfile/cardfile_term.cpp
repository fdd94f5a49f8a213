/*
 * Starts cardfile in the terminal, refusing words after the form's.
 */
#include <tesk/host/terminal/terminal.h>

#include "cardfile.h"

int main(int argc, char** argv) { return cardfile::cardfilemain(argc, argv, tesk::terminalmain, false); }

/*
 * Starts the designer under tesk::livemain; takesrest is false, so no further words go to the
 * runner.
 */
#include <tesk/host/live/live.h>

#include "screendesign.h"

int main(int argc, char** argv) { return screendesign::screendesignmain(argc, argv, tesk::livemain, false); }

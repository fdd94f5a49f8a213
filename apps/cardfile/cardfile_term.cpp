/*
 * Starts cardfile on the live host, taking no words after the form.
 */
#include <tesk/host/live/live.h>

#include "cardfile.h"

int main(int argc, char** argv) { return cardfile::cardfilemain(argc, argv, tesk::livemain, false); }

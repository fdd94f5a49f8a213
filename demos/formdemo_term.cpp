/*
 * Hands formdemo to livemain unless the command line settles the exit status first.
 */
#include <tesk/host/live/live.h>
#include "formdemo.h"
#include "options.h"

int main(int argc, char** argv) {
    const int asked = tesk::demooptions(argc, argv, "formdemo", "a two-page record edited through every kind of field");
    return asked >= 0 ? asked : tesk::livemain(tesk::formdemo);
}

/*
 * Starts windemo through livemain only when no argument is given.
 */
#include <tesk/host/live/live.h>
#include "options.h"
#include "windemo.h"

int main(int argc, char** argv) {
    const int asked = tesk::demooptions(argc, argv, "windemo", "three framed windows opened and closed again");
    // With --help asked is 0, with a stray argument 2; either skips livemain.
    return asked >= 0 ? asked : tesk::livemain(tesk::windemo);
}

/*
 * Runs the window demonstration under the headless host, which receives the command line.
 */
#include <tesk/host/headless/scriptmain.h>
#include "windemo.h"

int main(int argc, char** argv) { return tesk::scriptmain(argc, argv, tesk::windemo); }

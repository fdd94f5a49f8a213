/*
 * Runs the forms demonstration under the headless host, which receives the command line.
 */
#include <tesk/host/headless/scriptmain.h>
#include "formdemo.h"

int main(int argc, char** argv) { return tesk::scriptmain(argc, argv, tesk::formdemo); }

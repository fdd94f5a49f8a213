#include "windemo.h"
#include <tesk/video/host/scriptmain.h>

int main(int argc, char** argv) { return tesk::scriptmain(argc, argv, tesk::windemo); }

#include "demos/formdemo.h"
#include "video/host/scriptmain.h"

int main(int argc, char** argv) { return tesk::scriptmain(argc, argv, tesk::formdemo); }

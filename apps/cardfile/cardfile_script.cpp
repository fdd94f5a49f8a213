#include <tesk/host/headless/scriptmain.h>

#include "cardfile.h"

// cardfile-script [--db FILE] FORM SCRIPT [TRANSCRIPT]
int main(int argc, char** argv) { return cardfile::cardfilemain(argc, argv, tesk::scriptmain, true); }

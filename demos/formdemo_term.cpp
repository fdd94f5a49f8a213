#include <tesk/video/host/terminal.h>
#include "formdemo.h"

int main() { return tesk::terminalmain(tesk::formdemo); }

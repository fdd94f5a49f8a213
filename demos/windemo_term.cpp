#include "windemo.h"
#include <tesk/video/host/terminal.h>

int main() { return tesk::terminalmain(tesk::windemo); }

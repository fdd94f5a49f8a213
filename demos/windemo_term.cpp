#include <tesk/video/host/terminal.h>
#include "windemo.h"

int main() { return tesk::terminalmain(tesk::windemo); }

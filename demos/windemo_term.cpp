#include "demos/windemo.h"
#include "video/host/terminal.h"

int main() { return tesk::terminalmain(tesk::windemo); }

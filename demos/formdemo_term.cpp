#include "demos/formdemo.h"
#include "video/host/terminal.h"

int main() { return tesk::terminalmain(tesk::formdemo); }

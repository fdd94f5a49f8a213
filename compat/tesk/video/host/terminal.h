// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/terminal.h> is deprecated: include <tesk/host/terminal/terminal.h>"
#include <tesk/host/terminal/terminal.h>

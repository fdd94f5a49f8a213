// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/pc/ports.h> is deprecated: include <tesk/pc/ports.h>"
#include <tesk/pc/ports.h>

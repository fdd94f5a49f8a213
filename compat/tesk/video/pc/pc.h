// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/pc/pc.h> is deprecated: include <tesk/pc/pc.h>"
#include <tesk/pc/pc.h>

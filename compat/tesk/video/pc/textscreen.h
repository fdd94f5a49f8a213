// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/pc/textscreen.h> is deprecated: include <tesk/pc/textscreen.h>"
#include <tesk/pc/textscreen.h>

// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/pc/host.h> is deprecated: include <tesk/pc/host.h>"
#include <tesk/pc/host.h>

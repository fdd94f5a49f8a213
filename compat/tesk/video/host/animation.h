// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/animation.h> is deprecated: include <tesk/host/picture/animation.h>"
#include <tesk/host/picture/animation.h>

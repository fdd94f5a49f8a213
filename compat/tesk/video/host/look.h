// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/look.h> is deprecated: include <tesk/host/frame/look.h>"
#include <tesk/host/frame/look.h>

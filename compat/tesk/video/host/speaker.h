// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/speaker.h> is deprecated: include <tesk/host/base/speaker.h>"
#include <tesk/host/base/speaker.h>

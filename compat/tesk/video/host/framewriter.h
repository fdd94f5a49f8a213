// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/framewriter.h> is deprecated: include <tesk/host/frame/framewriter.h>"
#include <tesk/host/frame/framewriter.h>

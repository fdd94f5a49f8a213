// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/cp437.h> is deprecated: include <tesk/text/cp437.h>"
#include <tesk/text/cp437.h>

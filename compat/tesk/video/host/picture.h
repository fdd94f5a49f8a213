// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/picture.h> is deprecated: include <tesk/host/picture/picture.h>"
#include <tesk/host/picture/picture.h>

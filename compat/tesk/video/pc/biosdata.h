// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/pc/biosdata.h> is deprecated: include <tesk/pc/biosdata.h>"
#include <tesk/pc/biosdata.h>

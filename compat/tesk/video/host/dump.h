// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/dump.h> is deprecated: include <tesk/host/base/dump.h>"
#include <tesk/host/base/dump.h>

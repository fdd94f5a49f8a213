// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/keys.h> is deprecated: include <tesk/host/base/keys.h>"
#include <tesk/host/base/keys.h>

// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/headless.h> is deprecated: include <tesk/host/headless/headless.h>"
#include <tesk/host/headless/headless.h>

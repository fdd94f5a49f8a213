// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/scriptmain.h> is deprecated: include <tesk/host/headless/scriptmain.h>"
#include <tesk/host/headless/scriptmain.h>

// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/keydecode.h> is deprecated: include <tesk/host/base/keydecode.h>"
#include <tesk/host/base/keydecode.h>

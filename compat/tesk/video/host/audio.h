// Where this header was before 1.1; it goes in 1.2.
#pragma once
#warning "<tesk/video/host/audio.h> is deprecated: include <tesk/host/sound/audio.h>"
#include <tesk/host/sound/audio.h>

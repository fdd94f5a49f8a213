/*
 * Binds the global vidinfo to one static VideoInfo for the tests.
 */
#include <tesk/video/video.h>

namespace tesk {
namespace {
VideoInfo testinfo;
}
VideoInfo& vidinfo = testinfo;
}  // namespace tesk

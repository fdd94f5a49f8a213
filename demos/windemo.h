#pragma once

namespace tesk {

// The window demonstration: three framed windows opened over saved rectangles and
// closed again in reverse order.
int windemo();
void windelay(double seconds);

}  // namespace tesk

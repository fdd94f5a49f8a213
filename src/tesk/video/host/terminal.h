#pragma once

namespace tesk {

// Runs the program on the controlling terminal and exits with its status.
int terminalmain(int (*program)());

}  // namespace tesk

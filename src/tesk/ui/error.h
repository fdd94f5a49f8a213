/// \file
/// The one exception the face throws.
#pragma once

#include <stdexcept>

namespace tesk::ui {

/// A mistake the program can catch and report: a field that does not fit the screen or
/// its form, a value that does not fit its field or is read as the wrong kind, a screen
/// file that is missing or not a screen image, a design that does not compile. The
/// message names what was wrong.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace tesk::ui

/// \file
/// The exit statuses of the toolkit's fatal ends, named once.
#pragma once

namespace tesk::exitstatus {

constexpr int consolefatal = 1;   ///< confatal: savescreen or restorescreen could not go on
constexpr int nostart = 27;       ///< coninit: no memory for the saved screen, nothing shown yet
constexpr int noscrolldown = 39;  ///< scrolldown: no memory for a row
constexpr int noscrollup = 40;    ///< scrollup: no memory for a row
constexpr int damaged = 255;      ///< damagecontrol, the forms library's end

}  // namespace tesk::exitstatus

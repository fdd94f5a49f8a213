/// \file
/// The console as an object: started when it is made, closed when it goes.
#pragma once

namespace tesk::ui {

/// Starts the console (the user's screen saved, the video mode and palette chosen) and
/// closes it again when destroyed, on every way out of the scope, an exception
/// included. One at a time: a second while one lives throws Error. While it lives the
/// editor takes characters above 127 (editaccepthigh), so that text fields take the
/// letters of the PC's code page; the other kinds refuse them.
class Console {
public:
    /// mode as for coninit: 0 keeps the mode found (or mode 3 on a colour display),
    /// 2, 3 or 7 ask for that text mode.
    explicit Console(int mode = 0);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
};

}  // namespace tesk::ui

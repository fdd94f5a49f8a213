#include <tesk/ui/console.h>

#include <tesk/console/state.h>
#include <tesk/ui/error.h>

namespace tesk::ui {

Console::Console(int mode) {
    if (console.started) throw Error("the console is already started");
    coninit(mode);
}

Console::~Console() { conclose(); }

}  // namespace tesk::ui

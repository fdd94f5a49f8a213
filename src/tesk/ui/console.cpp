#include <tesk/ui/console.h>

#include <tesk/console/state.h>
#include <tesk/forms/editor.h>
#include <tesk/ui/error.h>

namespace tesk::ui {

Console::Console(int mode) {
    if (console.started) throw Error("the console is already started");
    coninit(mode);
    // The editor hands codes above 127 to the kinds' filters, which take the page's letters.
    editaccepthigh(true);
}

Console::~Console() {
    editaccepthigh(false);
    conclose();
}

}  // namespace tesk::ui

// The clerk's screen: records searched, browsed, edited, added and deleted on the form,
// one at a time, over the store.
#pragma once

#include <memory>
#include <vector>

#include "cardfile.h"
#include "choices.h"
#include "formfile.h"
#include "store.h"

namespace cardfile {

// Runs the screen program under the host's runner, which is given the program's name
// and the command line from argv[first] on; the store is closed before the runner
// returns.
// allowed: by field, a choice or lookup field's values.
int runsession(Form form, std::unique_ptr<Store> store, std::vector<std::unique_ptr<Allowed>> allowed,
               tesk::Runner runner, int argc, char** argv, int first);

}  // namespace cardfile

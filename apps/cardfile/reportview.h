// The clerk's reports: the form's reports in a menu, the one chosen shown page by page
// on the screen, and printed through the PC's printer when asked.
#pragma once

#include "formfile.h"
#include "store.h"

namespace cardfile {

// The menu, the preview and the printing, until the clerk goes back; the screen is
// put back as it was.
void reportsscreen(const Form& form, Store& store);

}  // namespace cardfile

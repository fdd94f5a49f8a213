// A cardfile form's fields: made from a marked run of cells, their settings through a
// small form, moved, resized, deleted and listed.
#pragma once

#include <cstddef>

#include "model.h"

namespace screendesign {

// The field's name and settings through a small form over the screen; false when the
// designer dropped it. The form file's own checks decide what is accepted.
bool fieldform(const Editor& e, cardfile::Field& f, size_t index, bool withkind);
// F7: on a field its menu (settings, move, resize, delete); elsewhere it starts marking
// a run of cells, and on a marked run makes it a field.
void fieldkey(Editor& e);
// F8: every field in a menu; the cursor goes to the one taken.
void listfields(Editor& e);

}  // namespace screendesign

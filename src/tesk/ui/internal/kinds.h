// What each kind of field is made of in the field table's terms.
#pragma once

#include <string>

#include <tesk/forms/fields.h>
#include <tesk/ui/field.h>

namespace tesk::ui::kinds {

// The kind's own width; 0 when the program gives one.
int width(Kind k);
// The text of a blank field: blanks, or the template with its fixed characters.
std::string blank(Kind k, int width);
CharFilter filter(Kind k);
// The display hook the kind wants, if any.
FieldHook display(Kind k);
// The check of an MM/DD/YYYY field; F1 a message with the format and today.
int16_t validlongdate(char* text, int16_t col, int16_t row, int16_t width);

}  // namespace tesk::ui::kinds

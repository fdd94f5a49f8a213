// What each kind of field is made of in the field table's terms.
#pragma once

#include <string>
#include <vector>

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
// What a screen reader hears of a field of the kind besides its label and value: its
// kind and rule in a few words ("choice, one of Red, Green, Blue").
std::string words(Kind k, const std::vector<std::string>& choices);

}  // namespace tesk::ui::kinds

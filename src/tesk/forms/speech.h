/// \file
/// What the forms library tells a screen reader, through the platform's announce
/// (pc.h): the field the editor enters ("Surname, text, Varne"), a menu and its bar
/// ("Record menu: Edit this record, 1 of 4", then "Skip this record, 2 of 4"), the
/// pop-up messages and the help box, a validator's refusal. A host that does not
/// speak hears nothing, so the screen and every transcript stay as they were.
#pragma once

#include <cstdint>
#include <string>

#include <tesk/forms/fields.h>
#include <tesk/pc/pc.h>

namespace tesk {

/// The name the next bar menu or pick list is heard by ("Record menu"); null or never
/// set: "Menu" or "List". It holds for that one (the name is copied).
void menutitle(const char* name);
/// The name menutitle left for the next menu, or otherwise; forgets it.
std::string takemenutitle(const char* otherwise = "Menu");
/// The choice under a menu's bar, at the screen's row and column: "Skip this record, 2
/// of 4", after "Record menu: " when title is given (the menu opening).
void saychoice(const std::string& title, const char* item, int index, int count, int row, int col);

/// The words a field is heard by: its label, its kind and rule, its value, joined by
/// commas. The label is the field's extra one (fieldextra.h) or else the screen's text
/// to its left on its row, frames and shades left out; the kind and rule are the
/// extra ones, or else what the filter and validator are (the library's own).
std::string fieldwords(const char* buffer, int16_t col, int16_t row, int16_t width, CharFilter filter,
                       FieldHook validate);

/// A text as writestr shows it, its palette escapes left out.
std::string unescaped(const char* text);

/// While one lives, the pop-ups are heard as kind (a validator's refusal, F1's answer)
/// rather than as a message; they nest.
class SayingAs {
public:
    explicit SayingAs(Say kind);  ///< pop-ups heard as kind from now on
    ~SayingAs();                  ///< heard as they were before
    SayingAs(const SayingAs&) = delete;
    SayingAs& operator=(const SayingAs&) = delete;
    /// How a pop-up is heard now.
    static Say now();

private:
    Say was_;
};

}  // namespace tesk

// The screens cardfile makes from a form: each page's image with the screen's key line
// on its bottom row, and its fields as they stand empty.
#pragma once

#include <string>

#include <tesk/pc/textscreen.h>

#include "formfile.h"

namespace cardfile {

// The search form, a match under the record menu, and a record being edited.
enum class Screen { search, browse, edit };

// The row the key line takes, whatever the design has there.
constexpr int keyrow = 24;

// The keys of a screen, for its bottom row; the edit screen's tell when a full field
// moves on by itself.
const char* keyline(Screen s, bool advance);
// What works under a menu of the program's own.
extern const char* const menukeys;

// The page's image (pages[page]) with the screen's key line on its bottom row, in the
// design's monochrome attributes (the key line reversed).
tesk::ScreenImage pageimage(const Form& form, size_t page, Screen s);
// The same with the page's fields empty, in their templates and bright, as the forms
// library highlights them: the screen before the clerk's first key.
tesk::ScreenImage emptypage(const Form& form, size_t page, Screen s);
// The label the field's page shows before it on its row (the words after the last gap
// of two blanks, frames left out, a closing colon dropped), in the form's page codes;
// empty when there is none.
std::string fieldlabel(const Form& form, const Field& f);
// The text cut to width at a word; a first word longer than that cut short with a point.
std::string cutatword(const std::string& text, size_t width);

// Each monochrome attribute made the colour a colour display gives it
// (tesk::recolour), as the toolkit recolours an image it reads in colour mode.
void recolour(tesk::ScreenImage& image);

}  // namespace cardfile

#include "screens.h"

#include <cstring>
#include <string>

#include <tesk/forms/screen.h>

#include "values.h"

namespace cardfile {

namespace {

const char* const searchkeys =
    " Enter search \xB3 F6 list \xB3 F5 new record \xB3 Tab next field \xB3 F1 help \xB3 Esc leave ";
const char* const browsekeys = " The record menu: Edit, Skip to the next match, Delete, Stop \xB3 F6 the list ";
const char* const editkeys = " Esc end-of-form menu (Save, Quit) \xB3 Tab next \xB3 PgDn/PgUp page \xB3 F1 help ";
const char* const advancekeys =
    " Esc Save/Quit \xB3 Tab next \xB3 PgDn/PgUp page \xB3 F1 help \xB3 a full field moves on ";

void put(tesk::ScreenImage& image, int row, int col, uint8_t ch, uint8_t attr) {
    image[size_t(row * tesk::textscreen::columns + col) * 2] = ch;
    image[size_t(row * tesk::textscreen::columns + col) * 2 + 1] = attr;
}

}  // namespace

const char* const menukeys = " \x18\x19 choose \xB3 Enter take the choice ";

const char* keyline(Screen s, bool advance) {
    switch (s) {
    case Screen::search: return searchkeys;
    case Screen::browse: return browsekeys;
    case Screen::edit: break;
    }
    return advance ? advancekeys : editkeys;
}

tesk::ScreenImage pageimage(const Form& form, size_t page, Screen s) {
    tesk::ScreenImage image = form.pages[page].image;
    const char* keys = keyline(s, form.advance);
    const size_t n = std::strlen(keys);
    for (int c = 0; c < tesk::textscreen::columns; c++)
        put(image, keyrow, c, uint8_t(size_t(c) < n ? keys[c] : ' '), tesk::textscreen::reverse);
    return image;
}

tesk::ScreenImage emptypage(const Form& form, size_t page, Screen s) {
    tesk::ScreenImage image = pageimage(form, page, s);
    for (const Field& f : form.fields) {
        if (f.page != form.pages[page].number) continue;
        const std::string t = blanktext(f);
        for (int i = 0; i < f.width && f.col + i < tesk::textscreen::columns; i++)
            put(image, f.row, f.col + i, uint8_t(t[size_t(i)]), tesk::textscreen::bright);
    }
    return image;
}

void recolour(tesk::ScreenImage& image) {
    for (size_t k = 1; k < image.size(); k += 2) image[k] = tesk::recolour(image[k]);
}

}  // namespace cardfile

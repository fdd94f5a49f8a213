/*
 * Makes a form's text screens as arrays of character and attribute bytes. pageimage copies the
 * page's stored image and writes the key line over its bottom row; emptypage builds on that copy
 * and draws the empty fields, so the form keeps its design untouched. fieldlabel goes the other
 * way and reads a label back out of the stored image.
 */
#include "screens.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <tesk/forms/screen.h>
#include <tesk/text/codepage.h>

#include "values.h"

namespace cardfile {

namespace {

// The blank after \xB3 also ends the escape: an F straight after it would be read as another hex
// digit.
const char* const searchkeys =
    " Enter search \xB3 F6 list \xB3 F5 new record \xB3 Tab next field \xB3 F1 help \xB3 Esc leave ";
const char* const browsekeys = " The record menu: Edit, Skip to the next match, Delete, Stop \xB3 F6 the list ";
const char* const editkeys = " Esc end-of-form menu (Save, Quit) \xB3 Tab next \xB3 PgDn/PgUp page \xB3 F1 help ";
const char* const advancekeys =
    " Esc Save/Quit \xB3 Tab next \xB3 PgDn/PgUp page \xB3 F1 help \xB3 a full field moves on ";

// Two bytes a cell, row after row, with no range check: the caller keeps row and col on the
// screen.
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
    // Runs over the whole row, so blanks cover what the design had after the keys, and a longer
    // text stops at the last column.
    for (int c = 0; c < tesk::textscreen::columns; c++)
        put(image, keyrow, c, uint8_t(size_t(c) < n ? keys[c] : ' '), tesk::textscreen::reverse);
    return image;
}

tesk::ScreenImage emptypage(const Form& form, size_t page, Screen s) {
    tesk::ScreenImage image = pageimage(form, page, s);
    for (const Field& f : form.fields) {
        // A field holds its page's number, while page here is an index into form.pages.
        if (f.page != form.pages[page].number) continue;
        const std::string t = blanktext(f);
        for (int i = 0; i < f.width && f.col + i < tesk::textscreen::columns; i++)
            put(image, f.row, f.col + i, uint8_t(t[size_t(i)]), tesk::textscreen::bright);
    }
    return image;
}

std::string fieldlabel(const Form& form, const Field& f) {
    const tesk::CodePage* chars = tesk::codepagechars(form.codepage ? form.codepage : 437);
    for (const Page& p : form.pages) {
        if (p.number != f.page || !chars) continue;
        std::string before;
        for (int c = 0; c < f.col && c < tesk::textscreen::columns; c++) {
            const uint8_t ch = p.image[size_t(f.row * tesk::textscreen::columns + c) * 2];
            // Frames, shades and blocks are no part of a label.
            const char32_t u = (*chars)[ch];
            before += ch < 0x20 || (u >= 0x2500 && u <= 0x259F) ? ' ' : char(ch);
        }
        // The words nearest the field, after the last wide gap.
        while (!before.empty() && before.back() == ' ') before.pop_back();
        if (!before.empty() && before.back() == ':') before.pop_back();
        // In "Last name   First name" the last pair of blanks starts at 10, so the label starts at
        // 12: "First name".
        const size_t gap = before.rfind("  ");
        std::string label = gap == std::string::npos ? before : before.substr(gap + 2);
        label.erase(0, std::min(label.find_first_not_of(' '), label.size()));
        return label;
    }
    return "";
}

std::string cutatword(const std::string& text, size_t width) {
    if (text.size() <= width) return text;
    // Searching from width itself lets a word that just fills the column stay whole: "Last name"
    // at 4 gives "Last", while "Telephone" at 5 becomes "Tele.".
    size_t cut = text.rfind(' ', width);
    while (cut != std::string::npos && cut > 0 && text[cut - 1] == ' ') cut--;
    if (cut != std::string::npos && cut > 0) return text.substr(0, cut);
    // One word longer than the column: cut short, with a point to say so.
    return width >= 4 ? text.substr(0, width - 1) + "." : text.substr(0, width);
}

void recolour(tesk::ScreenImage& image) {
    // Attributes are the odd bytes; the characters between them stay.
    for (size_t k = 1; k < image.size(); k += 2) image[k] = tesk::recolour(image[k]);
}

}  // namespace cardfile

// The page as the program reading it writes it: what F9 shows and the pictures are
// drawn from.
#include <gtest/gtest.h>

#include <string>

#include "model.h"
#include "view.h"

namespace {

using namespace screendesign;

// A cell keeps its character in the low byte and its attribute in the high one.
std::string chars(const Cells& cells, int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; c++) s += char(cells[size_t(row * cols + c)] & 0xFF);
    return s;
}
uint8_t attrof(const Cells& cells, int row, int col) { return uint8_t(cells[size_t(row * cols + col)] >> 8); }

TEST(View, AFormIsItsSearchScreenAndADesignItsImage) {
    Editor e;
    cardfile::Page p;
    // Image bytes go in pairs, character then attribute, so an x in 0x01 found later is image that
    // nothing was drawn over.
    for (size_t i = 0; i < p.image.size(); i += 2) {
        p.image[i] = 'x';
        p.image[i + 1] = 0x01;
    }
    e.doc.form.pages = {p, p};
    cardfile::Field date;
    date.kind = cardfile::Kind::date;
    date.row = 3;
    date.col = 75;
    date.width = 8;  // running off the screen: cut at its edge
    cardfile::Field other = date;
    // Field pages count from 1 but e.page from 0, so this field shows once e.page is 1.
    other.page = 2;
    other.row = 5;
    e.doc.form.fields = {date, other};

    e.doc.kind = Kind::design;
    Cells design = programimage(e);
    EXPECT_EQ(chars(design, 3, 74, 6), "xxxxxx");
    EXPECT_EQ(attrof(design, rows - 1, 0), 0x01);

    e.doc.kind = Kind::form;
    Cells form = programimage(e);
    // Column 74 is still image; the eight-wide date has five columns left, 75 to 79, and shows
    // just that much.
    EXPECT_EQ(chars(form, 3, 74, 6), "x  /  ");
    EXPECT_EQ(attrof(form, 3, 74), 0x01);
    EXPECT_EQ(attrof(form, 3, 75), 0x0F);
    EXPECT_EQ(chars(form, 5, 75, 5), "xxxxx") << "page 2's field is not on page 1";
    // A form's bottom row is the key help, drawn over the image to the last column.
    EXPECT_EQ(chars(form, rows - 1, 0, 13), " Enter search");
    EXPECT_EQ(attrof(form, rows - 1, 79), 0x70);
    e.page = 1;
    form = programimage(e);
    EXPECT_EQ(chars(form, 5, 75, 5), "  /  ");
    EXPECT_EQ(chars(form, 3, 75, 5), "xxxxx");
}

}  // namespace

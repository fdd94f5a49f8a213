#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/cardfile/form.h"
#include "apps/cardfile/formfile.h"
#include "apps/cardfile/store.h"
#include "apps/cardfile/values.h"

namespace cardfile {
namespace {

const char* const sample =
    "form people\n"
    "title \"People \\\"and\\\" more\"\n"
    "page 1 inline\n"
    "text\n"
    "Name\n"
    "end\n"
    "endpage\n"
    "page 2 inline\n"
    "text\n"
    "Money\n"
    "end\n"
    "attr 70 rows 1\n"
    "endpage\n"
    "field name page 1 at 10 0 width 20 kind text search help \"Who\" initial \"Él\"\n"
    "field a page 2 at 10 1 width 10 kind money initial \"1.50\"\n"
    "field b page 2 at 10 2 width 10 kind money\n"
    "field c page 2 at 10 3 width 12 kind computed from a - b + a\n"
    "field note page 2 at 10 5 wide 20 kind text\n";

TEST(FormFile, WrittenFormReadsBackTheSame) {
    Form f;
    std::vector<FormError> errors;
    ASSERT_TRUE(parseform(sample, "s.form", ".", f, errors)) << (errors.empty() ? "" : describe(errors[0]));
    const std::string written = writeform(f);
    Form g;
    ASSERT_TRUE(parseform(written, "w.form", ".", g, errors)) << written;
    EXPECT_EQ(writeform(g), written);
    EXPECT_EQ(g.title, "People \"and\" more");
    ASSERT_EQ(g.fields.size(), 5u);
    EXPECT_EQ(g.fields[0].initial, "Él");
    EXPECT_TRUE(g.fields[4].wide);
    ASSERT_EQ(g.fields[3].terms.size(), 3u);
    EXPECT_TRUE(g.fields[3].terms[1].minus);
    EXPECT_FALSE(g.fields[3].terms[2].minus);
    EXPECT_EQ(g.pages[1].image, f.pages[1].image);
    EXPECT_EQ(g.pages[1].image[2 * 80 + 1], 0x70);  // row 1's attribute reached the image
}

TEST(FormFile, AnInlineDesignsErrorIsPlacedInTheFormFile) {
    Form f;
    std::vector<FormError> errors;
    EXPECT_FALSE(parseform("form t\npage 1 inline\ntext\nend\nattr 7G\nendpage\nfield a at 0 0 width 3 kind text\n",
                           "t.form", ".", f, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].file, "t.form");
    EXPECT_EQ(errors[0].line, 5);
}

// Values the three ways a field has them: stored, shown, and in CSV.
TEST(Values, EachKindShownAndStoredBack) {
    auto field = [](Kind k, int width) {
        Field f;
        f.kind = k;
        f.width = width;
        return f;
    };
    struct Case {
        Field f;
        Value stored;
        std::string shown;
    };
    const Case cases[] = {
        {field(Kind::text, 6), std::string("Zé"), "Z\x82    "},
        {field(Kind::money, 10), int64_t(-123456), "-1,234.56 "},
        {field(Kind::date, 8), std::string("1988-09-30"), "09/30/88"},
        {field(Kind::date, 8), std::string("2011-01-02"), "01/02/11"},
        {field(Kind::yesno, 1), int64_t(0), "N"},
        {field(Kind::phone, 14), std::string("(555) 410-1234"), "(555) 410-1234"},
        {field(Kind::phone, 14), Value(), "(   )    -    "},
        {field(Kind::state, 2), Value(), "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(totext(c.f, c.stored), c.shown);
        EXPECT_EQ(fromtext(c.f, c.shown), c.stored);
    }
}

TEST(Values, WhatThePcCannotShowBecomesTheStandIn) {
    Field f;
    f.kind = Kind::text;
    f.width = 5;
    EXPECT_EQ(totext(f, std::string("Ł名x")), "\xA8\xA8x  ");
    f.kind = Kind::date;
    f.width = 8;
    EXPECT_EQ(totext(f, std::string("1850-01-01")), std::string(8, '\xA8'));  // outside MM/DD/YY
}

TEST(Values, CsvCellsRefusedAsTypingWouldRefuseThem) {
    Field money;
    money.kind = Kind::money;
    money.width = 15;
    Value v;
    std::string why;
    EXPECT_TRUE(fromcsv(money, "-12.5", v, why));
    EXPECT_EQ(v, Value(int64_t(-1250)));
    EXPECT_TRUE(fromcsv(money, "21474836.47", v, why));
    for (const char* bad : {"12.345", "1,000", "abc", "9999999999", "-", "21474836.48"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(fromcsv(money, bad, v, why));
        EXPECT_FALSE(why.empty());
    }
    Field upper;
    upper.kind = Kind::upper;
    upper.width = 5;
    EXPECT_TRUE(fromcsv(upper, "zoé", v, why));
    EXPECT_EQ(v, Value(std::string("ZOÉ")));
    EXPECT_TRUE(fromcsv(upper, "łoś", v, why));  // what the PC lacks is kept, not made a stand-in
    EXPECT_EQ(v, Value(std::string("łOś")));
    EXPECT_FALSE(fromcsv(upper, "toolong", v, why));
    EXPECT_FALSE(fromcsv(upper, "a\tb", v, why));
}

TEST(Values, LongDatesAndPartTypedTelephonesShownAndStoredBack) {
    Field f;
    f.kind = Kind::longdate;
    f.width = 10;
    EXPECT_EQ(totext(f, std::string("1930-05-01")), "05/01/1930");
    EXPECT_EQ(fromtext(f, "05/01/1930"), Value(std::string("1930-05-01")));
    EXPECT_EQ(blanktext(f), "  /  /    ");
    f.kind = Kind::phone;
    f.width = 14;
    const Value part = fromtext(f, "(503) 09 -    ");
    EXPECT_EQ(part, Value(std::string("(503) 09 -")));
    EXPECT_EQ(checkstored(f, part), "");  // what the screen takes, the import takes
    EXPECT_EQ(totext(f, part), "(503) 09 -    ");
}

// The screens made from a form, as cardfile shows them and screendesign previews them.
TEST(Screens, KeyLineAndEmptyFieldsOnThePage) {
    Form form;
    std::vector<FormError> errors;
    ASSERT_TRUE(
        parseform("form t\npage 1 inline\ntext\nName\nend\nendpage\n"
                  "field name at 10 0 width 4 kind text search\nfield tel at 10 1 width 14 kind phone\n",
                  "t.form", ".", form, errors));
    auto row = [](const tesk::ScreenImage& im, int r, int c, int n, bool attrs = false) {
        std::string s;
        for (int i = 0; i < n; i++) s += char(im[size_t((r * 80 + c + i) * 2 + attrs)]);
        return s;
    };
    const tesk::ScreenImage search = emptypage(form, 0, Screen::search);
    EXPECT_EQ(row(search, 0, 0, 4), "Name");
    EXPECT_EQ(row(search, 1, 10, 14), "(   )    -    ");
    EXPECT_EQ(row(search, 1, 10, 14, true), std::string(14, char(tesk::textscreen::bright)));
    EXPECT_EQ(row(search, keyrow, 0, 14), " Enter search ");
    EXPECT_EQ(row(search, keyrow, 0, 80, true), std::string(80, char(tesk::textscreen::reverse)));
    // The page alone keeps the design's cells where the fields go.
    EXPECT_EQ(row(pageimage(form, 0, Screen::search), 1, 10, 14), std::string(14, ' '));
    const std::string edit = row(pageimage(form, 0, Screen::edit), keyrow, 0, 80, false);
    EXPECT_EQ(edit.find("moves on"), std::string::npos);
    form.advance = true;
    EXPECT_NE(row(pageimage(form, 0, Screen::edit), keyrow, 0, 80, false).find("a full field moves on "),
              std::string::npos);
}

TEST(Search, FoldingMakesCapitalsSmall) {
    EXPECT_EQ(fold("MÜLLER Łódź ABC"), "müller łódź abc");
    EXPECT_EQ(fold("ß×"), "ß×");
}

}  // namespace
}  // namespace cardfile

/*
 * Checks the path from a form's text to what the user sees and finds. Form files are parsed,
 * written out and parsed again, and faulty ones must give errors placed at the right line. Field
 * values are then turned between their stored, shown and CSV shapes under several code pages, and
 * empty screens are built from a parsed form. The last tests fold text for searching and page
 * through a temporary SQLite store. The code page is shared state: a test that changes it sets 437
 * again at its end, because later tests expect that page's codes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/cardfile/engine.h"
#include "apps/cardfile/fold.h"
#include "apps/cardfile/store.h"
#include "apps/cardform/form.h"
#include "apps/cardform/formfile.h"
#include "apps/cardform/values.h"

#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>

namespace cardfile {
namespace {

// One form that uses many of the format's features, escaped quotes in the title included. The
// round-trip test finds fields by position, name being 0 and colour 7, so a field added anywhere
// but at the end shifts its indexes.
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
    "field name page 1 at 10 0 width 20 kind text search help \"Who\" initial \"Él\" label \"Full name\"\n"
    "field a page 2 at 10 1 width 10 kind money initial \"1.50\"\n"
    "field b page 2 at 10 2 width 10 kind money\n"
    "field c page 2 at 10 3 width 12 kind computed from a - b + a\n"
    "field note page 2 at 10 5 wide 20 kind text\n"
    "field q page 2 at 40 1 width 5 kind digits required min \"1\" max \"99\"\n"
    "field memo page 2 at 40 2 width 20 kind text lines 3\n"
    "field colour page 1 at 40 0 width 6 kind choice values \"Red\" \"Blue\" search\n"
    "list name 20 colour 6\n"
    "report money \"By colour\"\n"
    "    column name 20 \"Who\"\n"
    "    column a 10\n"
    "    order name descending q\n"
    "    select colour \"r\"\n"
    "    group colour\n"
    "    sum a c q\n"
    "    length 40\n"
    "end\n"
    "labels tags\n"
    "    line \"{name}\"\n"
    "    line \"{a} {date}\"\n"
    "    across 2\n"
    "    size 30 4\n"
    "end\n";

TEST(FormFile, WrittenFormReadsBackTheSame) {
    Form f;
    std::vector<FormError> errors;
    ASSERT_TRUE(parseform(sample, "s.form", ".", f, errors)) << (errors.empty() ? "" : describe(errors[0]));
    const std::string written = writeform(f);
    Form g;
    ASSERT_TRUE(parseform(written, "w.form", ".", g, errors)) << written;
    // Comparing the two written texts covers the whole form at once, but something dropped at the
    // first parse would be missing from both. The checks below therefore hold the second form
    // against the sample itself.
    EXPECT_EQ(writeform(g), written);
    EXPECT_EQ(g.title, "People \"and\" more");
    ASSERT_EQ(g.fields.size(), 8u);
    EXPECT_TRUE(g.fields[5].required);
    // Joining values into one string or number checks them in a single comparison, here the least
    // 1 and the most 99.
    EXPECT_EQ(g.fields[5].least + "-" + g.fields[5].most, "1-99");
    EXPECT_EQ(g.fields[6].lines, 3);
    EXPECT_EQ(g.fields[7].choices, (std::vector<std::string>{"Red", "Blue"}));
    ASSERT_EQ(g.list.size(), 2u);
    EXPECT_EQ(g.list[1].field + std::to_string(g.list[1].width), "colour6");
    EXPECT_EQ(g.fields[0].initial, "Él");
    EXPECT_EQ(g.fields[0].label, "Full name");
    EXPECT_TRUE(g.fields[4].wide);
    ASSERT_EQ(g.fields[3].terms.size(), 3u);
    // The terms of "a - b + a" carry their own signs, so the minus belongs to b and must not run
    // on to the second a.
    EXPECT_TRUE(g.fields[3].terms[1].minus);
    EXPECT_FALSE(g.fields[3].terms[2].minus);
    EXPECT_EQ(g.pages[1].image, f.pages[1].image);
    // A cell is two bytes, character then attribute, and a row has 80 cells. Row 1 starts at byte
    // 160, so 161 is its first attribute.
    EXPECT_EQ(g.pages[1].image[2 * 80 + 1], 0x70);  // row 1's attribute reached the image
    ASSERT_EQ(g.reports.size(), 2u);
    const Report& r = g.reports[0];
    EXPECT_EQ(r.title, "By colour");
    ASSERT_EQ(r.columns.size(), 2u);
    EXPECT_EQ(r.columns[1].heading, "a");  // the field's name where none is given
    ASSERT_EQ(r.order.size(), 2u);
    EXPECT_TRUE(r.order[0].descending);
    EXPECT_FALSE(r.order[1].descending);
    EXPECT_EQ(r.selectfield + "=" + r.selectprefix, "colour=r");
    EXPECT_EQ(r.sums, (std::vector<std::string>{"a", "c", "q"}));
    EXPECT_EQ(r.length, 40);
    EXPECT_EQ(g.reports[1].kind, Report::labels);
    // Two labels across, each 30 wide, give 2 * 100 + 30 = 230.
    EXPECT_EQ(g.reports[1].across * 100 + g.reports[1].labelwidth, 230);
}

TEST(FormFile, ReportsAreCheckedAgainstTheFields) {
    const std::string head =
        "form t\npage 1 inline\ntext\nend\nendpage\n"
        "field a at 0 0 width 10 kind money\nfield n at 0 1 width 10 kind text search\n";
    // The lines after the fields, and the first error: line:column: message.
    const std::pair<const char*, const char*> cases[] = {
        {"report r \"R\"\ncolumn b 5\nend\n", "9:8: no field \"b\""},
        {"report r \"R\"\ncolumn a 5\nsum n\nend\n", "10:5: \"n\" is not a money or digits field, to be summed"},
        {"report r \"R\"\ncolumn a 0\nend\n", "9:10: a column of 1 to 132 characters"},
        {"report r \"R\"\ncolumn a 5\n", "8:1: a report without its \"end\" line"},
        {"report r \"R\"\nend\n", "8:1: a report has columns"},
        {"report r\ncolumn a 5\nend\n", "8:1: report NAME \"TITLE\", its lines, then end"},
        {"report r \"R\"\ncolumn a 5\nacross 3\nend\n",
         "10:1: unknown report line \"across\" (column, order, select, group, sum, header, footer, length, end)"},
        {"report r \"R\"\ncolumn a 5\nfooter \"{page} {who}\"\nend\n",
         "10:8: {who}: a header or footer has {title}, {date}, {page}, {pages}"},
        {"report r \"R\"\ncolumn a 5\norder descending\nend\n", "10:7: a field name before it"},
        {"report r \"R\"\ncolumn a 5\nlength 5\nend\n", "10:1: length takes 10 to 200 lines"},
        {"report r \"R\"\ncolumn a 5\nend\nreport r \"S\"\ncolumn a 5\nend\n", "11:8: a second report named \"r\""},
        {"labels l\nline \"{nobody}\"\nend\n", "8:1: {nobody} in labels l: no such field"},
        {"labels l\nacross 9\nline \"x\"\nend\n", "9:1: across takes 1 to 6"},
        {"raport r\n",
         "8:1: unknown keyword \"raport\" (form, title, codepage, advance, page, field, list, columns, "
         "report, labels, letter)"},
    };
    for (const auto& [lines, want] : cases) {
        Form f;
        std::vector<FormError> errors;
        EXPECT_FALSE(parseform(head + lines, "t.form", ".", f, errors)) << lines;
        ASSERT_FALSE(errors.empty()) << lines;
        const std::string got =
            std::to_string(errors[0].line) + ":" + std::to_string(errors[0].column) + ": " + errors[0].message;
        // The wanted text is matched as a prefix, so a case may leave off the end of a long
        // message.
        EXPECT_EQ(got.substr(0, std::string(want).size()), want) << lines;
    }
}

TEST(FormFile, AnInlineDesignsErrorIsPlacedInTheFormFile) {
    Form f;
    std::vector<FormError> errors;
    // The faulty attr is the third line of the design, counted from "text", but the fifth of the
    // form file. The sound field after it must add no error of its own.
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
    // Text is padded to the field's width: "Zé" becomes Z, 0x82 and four spaces, six in all. Money
    // is stored in hundredths, so -123456 shows as -1,234.56. The two short dates show that a
    // two-digit year finds its century again, 88 in 1988 and 11 in 2011. An empty telephone shows
    // its punctuation, and that must read back as no value.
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

// Shown and typed in the PC's page: its letters both ways, what it lacks as its
// stand-in, and the capitals filter's capitals its own.
TEST(Values, ThePcsCodePageShowsTypesAndCapitalises) {
    // value goes out to the page's codes and back, while small and capital are a pair for the
    // filters. The Greek pair starts from the final sigma, whose capital is the ordinary Σ.
    struct PageCase {
        int page;
        const char* value;  // UTF-8, every letter in the page
        char32_t small, capital;
    };
    const PageCase cases[] = {{852, "Łukasz Dvořák", U'ł', U'Ł'},
                              {865, "Ødegaard", U'ø', U'Ø'},
                              {857, "Işık Şükrü", U'ş', U'Ş'},
                              {737, "Σωκράτης", U'ς', U'Σ'},
                              {866, "Чайковский", U'я', U'Я'}};
    Field f;
    f.kind = Kind::text;
    f.width = 20;
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(tesk::setcodepage(c.page));
        const std::string shown = totext(f, std::string(c.value));
        // The names have no two spaces together, so the first such pair is where the padding
        // begins. Each name must stay shorter than the width by at least two for the cut to work.
        EXPECT_EQ(shown.substr(0, shown.find("  ")), tesk::encodepage(c.page, c.value, '?'));
        EXPECT_EQ(fromtext(f, shown), Value(std::string(c.value)));
        const int16_t small = int16_t(tesk::fromunicode(c.page, c.small));
        EXPECT_EQ(lettersfilter(small, 0), small);
        EXPECT_EQ(capitalsfilter(small, 0), tesk::fromunicode(c.page, c.capital));
        EXPECT_EQ(capitalsfilter('a', 0), 'A');
        // A filter answers with the character to take, or 0 to refuse the key.
        EXPECT_EQ(lettersfilter(int16_t(tesk::fromunicode(c.page, U'─')), 0), 0);  // no line drawing in a name
        EXPECT_EQ(unshown(c.page, c.value, false), 0u);
    }
    // A page without the inverted question mark shows its small square.
    ASSERT_TRUE(tesk::setcodepage(866));
    EXPECT_EQ(totext(f, std::string("Łя")).substr(0, 2), "\xFE\xEF");
    // unshown gives the first character that the page lacks, or 0 when it has them all. Its last
    // argument says whether line breaks may pass: with false the \n is reported, with true \r\n is
    // accepted.
    EXPECT_EQ(unshown(866, "Яков Łukasz", false), U'Ł');
    EXPECT_EQ(unshown(866, "Я\nя", false), U'\n');
    EXPECT_EQ(unshown(866, "Я\r\nя", true), 0u);
    // ı's capital is the I of ASCII; µ, whose capital 850 lacks, stays as it is.
    ASSERT_TRUE(tesk::setcodepage(857));
    EXPECT_EQ(capitalsfilter(int16_t(tesk::fromunicode(857, U'ı')), 0), 'I');
    ASSERT_TRUE(tesk::setcodepage(850));
    EXPECT_EQ(capitalsfilter(int16_t(tesk::fromunicode(850, U'µ')), 0), tesk::fromunicode(850, U'µ'));
    // The chosen page outlives this test, so 437 is set for those that run after it in the same
    // process.
    ASSERT_TRUE(tesk::setcodepage(437));
}

TEST(FormFile, AFormNamesItsCodePageAndIsHeldToIt) {
    const std::string body =
        "form people\n"
        "title \"Ludzie\"\n"
        "page 1 inline\n"
        "text\n"
        "╔═╗ Name\n"
        "end\n"
        "endpage\n"
        "field name page 1 at 10 0 width 20 kind text help \"Nazwisko, np. Łukasiewicz\"\n";
    Form f;
    std::vector<FormError> errors;
    // Named after the texts that need it: it holds them all the same.
    ASSERT_TRUE(parseform(body + "codepage 852\n", "p.form", ".", f, errors)) << describe(errors[0]);
    EXPECT_EQ(f.codepage, 852);
    Form g;
    ASSERT_TRUE(parseform(writeform(f), "w.form", ".", g, errors));
    EXPECT_EQ(g.codepage, 852);
    // Without the page, the help's Ł is refused as before.
    errors.clear();
    EXPECT_FALSE(parseform(body, "p.form", ".", f, errors));
    // The frame characters of the design are in 437 as well, so the help text's Ł (U+0141) is the
    // one thing to refuse.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("U+0141"), std::string::npos);
    const struct {
        const char* line;
        const char* says;
    } bad[] = {
        {"codepage 1252\n", "no code page 1252"},
        {"codepage\n", "codepage takes one of 437, 850"},
        {"codepage 852\ncodepage 866\n", "a second \"codepage\""},
        {"codepage 866\n", "U+0141 is not in code page 866"},
    };
    for (const auto& b : bad) {
        errors.clear();
        EXPECT_FALSE(parseform(body + b.line, "p.form", ".", f, errors)) << b.line;
        bool found = false;
        // A bad codepage line may bring further errors with it, so the message is looked for in
        // the whole list and not just at its head.
        for (const FormError& e : errors) found = found || e.message.find(b.says) != std::string::npos;
        EXPECT_TRUE(found) << b.line << (errors.empty() ? "" : describe(errors[0]));
    }
    // The design is compiled in the page's codes: ¥ is 0x9D in 437, where 850 has Ø,
    // and 0xBE in 850.
    std::string yen = body;
    // replace counts bytes, and these characters take two or three in UTF-8, so the length comes
    // from the string's size. The Ł has to go too, since 850 lacks it and would refuse the form
    // for another reason.
    yen.replace(yen.find("╔"), std::string("╔").size(), "¥");
    yen.replace(yen.find("Ł"), std::string("Ł").size(), "L");
    ASSERT_TRUE(parseform(yen + "codepage 850\n", "p.form", ".", f, errors));
    EXPECT_EQ(f.pages[0].image.cells[0], 0xBE);
    // A design that names its page makes it the form's, its texts held to it; one
    // naming another page than the form's is refused.
    const std::string greek =
        "form people\ntitle \"Άνθρωποι\"\npage 1 inline\ncodepage 737\ntext\nΌνομα\nend\n"
        "endpage\nfield name page 1 at 10 0 width 20 kind text\n";
    ASSERT_TRUE(parseform(greek, "g.form", ".", f, errors)) << describe(errors[0]);
    EXPECT_EQ(f.codepage, 737);
    // pageline stays false because the page came from the design and not from a codepage line of
    // the form's own.
    EXPECT_FALSE(f.pageline);
    EXPECT_EQ(f.pages[0].image.cells[0], tesk::fromunicode(737, U'Ό'));
    EXPECT_EQ(writeform(f).find("\ncodepage 737\nfield"), std::string::npos);  // the design's line alone
    EXPECT_FALSE(parseform(greek + "codepage 866\n", "g.form", ".", f, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().message.find("the design is in code page 737, the form in 866"), std::string::npos)
        << describe(errors.back());
    errors.clear();
    // A design's character that the page lacks: ╟ is 437's, not 852's.
    errors.clear();
    std::string mixed = body;
    mixed.replace(mixed.find("╔"), std::string("╔").size(), "╟");
    EXPECT_FALSE(parseform(mixed + "codepage 852\n", "p.form", ".", f, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].line, 5);  // the design's own line in the form file
    EXPECT_NE(errors[0].message.find("852"), std::string::npos) << describe(errors[0]);
}

TEST(Values, CsvCellsRefusedAsTypingWouldRefuseThem) {
    Field money;
    money.kind = Kind::money;
    // The width of 15 is more than any amount below needs, so none is refused for its length.
    money.width = 15;
    Value v;
    std::string why;
    EXPECT_TRUE(fromcsv(money, "-12.5", v, why));
    EXPECT_EQ(v, Value(int64_t(-1250)));
    // The largest amount is 2147483647 hundredths, the top of a signed 32-bit number. One more,
    // 21474836.48, is among the refused.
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
    // Only the o has a capital to take here: 437 has neither ł nor ś, so both stay small.
    EXPECT_EQ(v, Value(std::string("łOś")));
    EXPECT_FALSE(fromcsv(upper, "toolong", v, why));
    EXPECT_FALSE(fromcsv(upper, "a\tb", v, why));
}

TEST(Values, LongDatesAndPartTypedTelephonesShownAndStoredBack) {
    Field f;
    f.kind = Kind::longdate;
    f.width = 10;
    // Ten places hold the year in full, so 1930 comes back without a guess at the century.
    EXPECT_EQ(totext(f, std::string("1930-05-01")), "05/01/1930");
    EXPECT_EQ(fromtext(f, "05/01/1930"), Value(std::string("1930-05-01")));
    EXPECT_EQ(blanktext(f), "  /  /    ");
    f.kind = Kind::phone;
    f.width = 14;
    // The blanks at the end are dropped from the stored value, but the one inside stays, since it
    // marks which digit was not typed. Showing the value pads it to 14 again.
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
    // Reads n cells from row r, column c. A cell is two bytes, so attrs, added as 0 or 1, picks
    // the character or the attribute.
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
    // The same form is drawn before and after advance is set, so the difference in the key line
    // can come from that setting alone.
    const std::string edit = row(pageimage(form, 0, Screen::edit), keyrow, 0, 80, false);
    EXPECT_EQ(edit.find("moves on"), std::string::npos);
    form.advance = true;
    EXPECT_NE(row(pageimage(form, 0, Screen::edit), keyrow, 0, 80, false).find("a full field moves on "),
              std::string::npos);
}

TEST(Search, FoldingMakesCapitalsSmall) {
    EXPECT_EQ(fold("MÜLLER Łódź ABC"), "müller łódź abc");
    // Both characters lie among or beside the accented capitals in Unicode without being capitals,
    // so folding by range would spoil them: × moved by 32 would become ÷.
    EXPECT_EQ(fold("ß×"), "ß×");
}

// Each alphabet's capitals find its small letters, and the letters that case alone
// does not pair: Greek's final sigma, Turkish's dotted and dotless i.
TEST(Search, EveryAlphabetFoldsItsOwnCapitals) {
    const char* const pairs[][2] = {
        {"ŁUKASZ ŻÓŁKIEWSKI", "łukasz żółkiewski"},
        {"DVOŘÁK ŘEHOŘ", "dvořák řehoř"},
        {"ØDEGAARD ÆRØ", "ødegaard ærø"},
        {"ŞÜKRÜ IŞIK İLHAN", "şükrü işik ilhan"},
        {"ışık", "işik"},
        {"ΣΩΚΡΆΤΗΣ", "σωκράτησ"},
        {"Σωκράτης", "σωκράτησ"},
        {"ЯРОСЛАВ ЧАЙКОВСКИЙ Ё", "ярослав чайковский ё"},
    };
    for (const auto& p : pairs) EXPECT_EQ(fold(p[0]), p[1]) << p[0];
    // Malformed bytes are kept as they are, not folded into something else.
    EXPECT_EQ(fold("A\xFF\xC3"), "a\xFF\xC3");
}

// A list pages through the matches in the order next gives them, either way, from
// anywhere, holding no more than a page.
TEST(Store, PagesComeInTheOrderOfTheSearchBothWays) {
    char dir[] = "/tmp/cardfile-store-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/s.db";
    {
        auto store = opensqlite(path, "people", {{"surname", false, true}, {"city", false, true}});
        // The list repeats Lind and has lamb in two cases, so pages must also break correctly
        // between equal names. The city test compares with a capital L, which gives the
        // small-letter lamb Ely and keeps it out of the search for "am".
        const char* names[] = {"Lind", "lamb", "Lee", "Abel", "Lind", "Lowe", "Ng", "LAMB", "Lu"};
        for (const char* n : names) store->insert({std::string(n), std::string(n[0] == 'L' ? "Ames" : "Ely")});
        for (const std::vector<Criterion>& crit : {std::vector<Criterion>{}, std::vector<Criterion>{{0, "l"}},
                                                   std::vector<Criterion>{{0, "l"}, {1, "am"}}}) {
            SCOPED_TRACE(crit.size());
            // The whole order, one by one.
            std::vector<int64_t> want;
            // next moves the position past the record it returns, and the loop ends when no record
            // is left.
            Position at;
            while (auto r = store->next(crit, at)) want.push_back(r->id);
            ASSERT_FALSE(want.empty());
            // Forward three at a time from the start, and back three at a time from the end.
            std::vector<int64_t> fwd, back;
            for (Position p;;) {
                const std::vector<Match> pg = store->page(crit, p, 3, false);
                for (const Match& m : pg) fwd.push_back(m.record.id);
                // A short page marks the end. Nine matches make three full pages, and an empty
                // fourth stops the loop. Leaving here first also keeps back() off an empty page.
                if (pg.size() < 3) break;
                p = pg.back().at;
            }
            for (Position p = Position::end();;) {
                const std::vector<Match> pg = store->page(crit, p, 3, true);
                for (const Match& m : pg) back.push_back(m.record.id);
                if (pg.size() < 3) break;
                p = pg.back().at;
            }
            // Backward pages start with the match nearest the position, so the collected ids run
            // from last to first.
            std::reverse(back.begin(), back.end());
            EXPECT_EQ(fwd, want);
            EXPECT_EQ(back, want);
            // From a match in the middle: what follows it, and what comes before it.
            const std::vector<Match> all = store->page(crit, Position{}, 100, false);
            const size_t mid = all.size() / 2;
            const std::vector<Match> after = store->page(crit, all[mid].at, 100, false);
            const std::vector<Match> before = store->page(crit, all[mid].at, 100, true);
            // The match at the position itself belongs to neither side, hence the 1.
            EXPECT_EQ(after.size() + before.size() + 1, all.size());
            // An unsigned mid of 0 would make mid - 1 wrap round to a huge index.
            ASSERT_GT(mid, 0u);
            ASSERT_FALSE(before.empty());
            EXPECT_EQ(before[0].record.id, all[mid - 1].record.id);
        }
        // The distinct values of a searched column in folded order, from a start; of two
        // spellings, one.
        EXPECT_EQ(store->values(0, "L", 10), (std::vector<std::string>{"LAMB", "Lee", "Lind", "Lowe", "Lu", "Ng"}));
        EXPECT_EQ(store->values(0, "lo", 2), (std::vector<std::string>{"Lowe", "Lu"}));
    }
    std::system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
}  // namespace cardfile

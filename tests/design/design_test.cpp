/*
 * Checks the screen design compiler in both directions: design text is compiled to an image of
 * character and attribute bytes, and images are shown as text that must compile back to the same
 * bytes. The Design tests call compiledesign and showimage directly, with exact cells, awkward and
 * random images, national code pages and tables of refused designs with their positions. The
 * Command tests drive screenimagemain in a temporary directory and look at its exit status, its
 * two output streams and what it leaves on disk. The round-trip helpers and the cell readers are
 * shared by the tests that follow them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <tesk/design/design.h>
#include <tesk/text/codepage.h>
#include <tesk/version.h>

namespace tesk {
namespace {

// An image is 25 rows of 80 cells, two bytes a cell, the character first. Row 1, column 21 is cell
// 101, so its character is byte 202 and its attribute byte 203.
uint8_t charat(const ImageBytes& im, int r, int c) { return im[size_t(2 * (r * 80 + c))]; }
uint8_t attrat(const ImageBytes& im, int r, int c) { return im[size_t(2 * (r * 80 + c) + 1)]; }

// Uses EXPECT because ASSERT needs a function returning void. After a failure the caller still
// gets an image, so its own checks may fail too; the position printed here is the one to read
// first.
ImageBytes compiled(const std::string& design) {
    ImageBytes im{};
    DesignError e;
    EXPECT_TRUE(compiledesign(design, im, e)) << e.line << ":" << e.column << ": " << e.message << "\n" << design;
    return im;
}

// Compares byte by byte so that a failure names the cell: byte 203 is row 203 / 160 = 1, column
// 203 % 160 / 2 = 21. A failed ASSERT leaves this helper but not the test that called it.
void expectroundtrip(const ImageBytes& im) {
    const std::string shown = showimage(im);
    ImageBytes back{};
    DesignError e;
    ASSERT_TRUE(compiledesign(shown, back, e)) << e.line << ":" << e.column << ": " << e.message << "\n" << shown;
    for (size_t i = 0; i < im.size(); i++)
        ASSERT_EQ(back[i], im[i]) << "byte " << i << " (row " << i / 160 << ", column " << i % 160 / 2 << ")\n"
                                  << shown;
}

// The canonical form, as show prints it: all 25 rows without trailing blanks,
// the commonest attribute for the whole screen, a legend, and a map up to its
// last non-blank row, the legend in the order of the attributes.
const std::string canonical =
    "text\n"
    " Customer          ┌────────┐\n"
    "                   │ ☺ é ½  │\n"
    "                   └────────┘\n"
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
    "␀ ▓▒░ ~end\n"
    "end\n"
    "attr 07\n"
    "key _ = 01\n"
    "key * = 0F\n"
    "key 0 = 1E\n"
    "key # = 70\n"
    "map\n"
    "##########\n"
    "                   ****\n"
    "                     __  0\n"
    "end\n";

// Checks chosen cells by hand before the text comparison, since a round trip alone would also pass
// if both directions shared a mistake.
TEST(Design, CanonicalDesignCompilesToItsCellsAndShowsBackUnchanged) {
    const ImageBytes im = compiled(canonical);
    EXPECT_EQ(charat(im, 0, 0), ' ');
    EXPECT_EQ(charat(im, 0, 1), 'C');
    EXPECT_EQ(charat(im, 0, 19), 0xDA);  // ┌
    EXPECT_EQ(charat(im, 1, 21), 0x01);  // ☺
    EXPECT_EQ(charat(im, 1, 23), 0x82);  // é
    EXPECT_EQ(charat(im, 1, 25), 0xAB);  // ½
    EXPECT_EQ(charat(im, 0, 79), ' ');   // padded
    EXPECT_EQ(charat(im, 24, 0), 0x00);  // the null symbol, not a blank
    EXPECT_EQ(charat(im, 24, 2), 0xB2);
    EXPECT_EQ(charat(im, 24, 6), '~');
    EXPECT_EQ(attrat(im, 0, 9), 0x70);
    // The map's first row has ten keys, columns 0-9, so column 10 is the first to keep the base
    // attribute.
    EXPECT_EQ(attrat(im, 0, 10), 0x07);
    // Nineteen blanks and then four keys cover columns 19-22; this is the last of them.
    EXPECT_EQ(attrat(im, 1, 22), 0x0F);
    EXPECT_EQ(attrat(im, 2, 21), 0x01);
    EXPECT_EQ(attrat(im, 2, 25), 0x1E);
    EXPECT_EQ(attrat(im, 24, 79), 0x07);
    EXPECT_EQ(showimage(im), canonical);
}

// Covers what a person may write but show does not print: CRLF line ends, attr before text,
// overlapping regions and a last line without a break. The attribute of a cell is that of the last
// statement to touch it.
TEST(Design, HandWrittenFormsCompileAsWritten) {
    const ImageBytes im = compiled(
        "# comments, blank lines, regions applied in order, a map over them\r\n"
        "\n"
        "attr 70\n"
        "text\n"
        "ab   \n"  // trailing blanks are padding
        "\n"
        "  x\n"
        "end   \n"  // so is a blank after the end word
        "  attr 0f rows 1-2 cols 3-4\n"
        "attr F0 cols 79\n"
        "attr 09 rows 24\n"
        "key ==09\n"  // '=' as a key, the blanks optional
        "key   # =   01\n"
        "map\n"
        "= #\n"  // blanks leave the attribute as it is
        "end\n"
        "attr 87 rows 3-3 cols 2-2");  // no final line break
    EXPECT_EQ(charat(im, 0, 0), 'a');
    EXPECT_EQ(charat(im, 0, 2), ' ');
    EXPECT_EQ(charat(im, 2, 2), 'x');
    EXPECT_EQ(charat(im, 24, 79), ' ');
    // The map row "= #" gives column 0 the attribute 09 and column 2 the attribute 01; the blank
    // between them leaves the 70 of the first statement.
    EXPECT_EQ(attrat(im, 0, 0), 0x09);
    EXPECT_EQ(attrat(im, 0, 1), 0x70);
    EXPECT_EQ(attrat(im, 0, 2), 0x01);
    // The region is inclusive at both ends: rows 1-2 and columns 3-4 take 0F, while row 3 and
    // column 5, checked below, keep 70.
    EXPECT_EQ(attrat(im, 1, 3), 0x0F);
    EXPECT_EQ(attrat(im, 2, 4), 0x0F);
    EXPECT_EQ(attrat(im, 3, 4), 0x70);
    EXPECT_EQ(attrat(im, 2, 5), 0x70);
    EXPECT_EQ(attrat(im, 10, 79), 0xF0);
    // Both the column 79 region and the row 24 region cover this corner. The row was written
    // later, so its 09 replaces F0.
    EXPECT_EQ(attrat(im, 24, 79), 0x09);
    EXPECT_EQ(attrat(im, 24, 0), 0x09);
    // This region follows the map in the design and is applied all the same.
    EXPECT_EQ(attrat(im, 3, 2), 0x87);
    expectroundtrip(im);
    // A design with nothing in it is a blank screen in normal video.
    const ImageBytes blank = compiled("");
    // Character and attribute are joined into one number, the attribute in the high byte: blank
    // 0x20 under 07 makes 0x0720.
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) ASSERT_EQ(charat(blank, r, c) | attrat(blank, r, c) << 8, 0x0720);
}

TEST(Design, AnyImageShowsAndCompilesBack) {
    ImageBytes im{};
    // Every character code, every attribute (the worst case: 255 keys besides the base).
    for (size_t i = 0; i < 2000; i++) {
        im[2 * i] = uint8_t(i);
        // Steps of 2 or 3 make neighbouring attributes differ. As 7 shares no factor with 256, the
        // values reach all 256 attributes within the first 768 cells.
        im[2 * i + 1] = uint8_t(i * 7 / 3);
    }
    expectroundtrip(im);
    // Now the attribute equals the character code in each cell, a second pairing of the two full
    // sets.
    for (size_t i = 0; i < 2000; i++) im[2 * i + 1] = uint8_t(i);
    expectroundtrip(im);
    // Codes that look like blanks or line breaks: nulls, 0x0A, 0x0D, 0xFF, blanks.
    for (size_t i = 0; i < 2000; i++) {
        // As 13 % 6 is 1, the characters cycle through all six codes while the attributes cycle
        // through the first five. Since 5 and 6 have no common factor, 30 cells bring together
        // every pairing.
        const uint8_t tricky[] = {0x00, 0x0A, 0x0D, 0xFF, 0x20, 0x09};
        im[2 * i] = tricky[i * 13 % 6];
        im[2 * i + 1] = tricky[i % 5];
    }
    expectroundtrip(im);
    // A fixed seed gives the same images on each run, so a failure can be repeated.
    std::mt19937 rng(1988);
    for (int n = 0; n < 50; n++) {
        for (uint8_t& b : im) b = uint8_t(rng());
        expectroundtrip(im);
    }
    // All blanks, all one attribute.
    im.fill(0x20);
    expectroundtrip(im);
    // The fill sets attributes to 0x20 as well as characters. With a single attribute there is no
    // legend and no map, but the 25 empty rows are still written out.
    EXPECT_EQ(showimage(im), "text\n" + std::string(25, '\n') + "end\nattr 20\n");
}

// The same round trip through a given code page, which must also come back from the design itself
// and not just from the caller.
void expectroundtrip(const ImageBytes& im, int page) {
    const std::string shown = showimage(im, page);
    ImageBytes back{};
    DesignError e;
    // Starts at 437, not at the page under test, so that a shown design that failed to name
    // another page would be caught by the comparison below.
    int named = 437;
    ASSERT_TRUE(compiledesign(shown, back, named, e)) << e.line << ":" << e.column << ": " << e.message << "\n"
                                                      << shown;
    ASSERT_EQ(named, page);
    ASSERT_TRUE(back == im) << "code page " << page << "\n" << shown;
}

// A design names its page and its rows hold that page's letters; the codes are the
// page's own, as DOS printed them.
TEST(Design, ADesignInANationalCodePageCompilesToThatPagesCodes) {
    // Columns count glyphs, not the bytes of the UTF-8 row: in the first case the space before the
    // box is column 13 and the corner is 14, although several letters before it take two bytes.
    struct Case {
        int page;
        std::string row;
        std::vector<std::pair<int, uint8_t>> codes;  // column, code
    };
    const Case cases[] = {
        {852, "Łukasz Dvořák ╔═╗", {{0, 0x9D}, {10, 0xFD}, {14, 0xC9}}},
        {866, "Чайковский ░", {{0, 0x97}, {1, 0xA0}, {11, 0xB0}}},
        {737, "Σωκράτης ▓", {{0, 0x91}, {1, 0xE0}, {3, 0xA8}, {4, 0xE1}, {9, 0xB2}}},
    };
    for (const Case& c : cases) {
        // One filled row and 24 empty ones make the full 25, which is the form show prints, so the
        // same string can be compared with its output further down.
        const std::string design =
            "codepage " + std::to_string(c.page) + "\ntext\n" + c.row + "\n" + std::string(24, '\n') + "end\nattr 07\n";
        ImageBytes im{};
        DesignError e;
        // The page goes in as the default and comes out as the one used.
        int page = 437;
        ASSERT_TRUE(compiledesign(design, im, page, e)) << e.line << ":" << e.column << ": " << e.message;
        EXPECT_EQ(page, c.page);
        for (const auto& [column, code] : c.codes) EXPECT_EQ(charat(im, 0, column), code) << c.page << " " << column;
        EXPECT_EQ(showimage(im, c.page), design);
        // A caller's page stands for a design that names none, and the design's own wins.
        const std::string unnamed = design.substr(design.find('\n') + 1);
        // Three calls settle the precedence: the caller's page serves a design without a codepage
        // line, the design's own page beats the caller's 850, and with neither the page is 437.
        ImageBytes again{};
        page = c.page;
        ASSERT_TRUE(compiledesign(unnamed, again, page, e)) << e.message;
        EXPECT_TRUE(again == im);
        page = 850;
        ASSERT_TRUE(compiledesign(design, again, page, e)) << e.message;
        EXPECT_EQ(page, c.page);
        // Without a page, the letters are refused as code page 437's.
        EXPECT_FALSE(compiledesign(unnamed, again, e));
        EXPECT_EQ(e.line, 2);
        EXPECT_NE(e.message.find("is not in code page 437"), std::string::npos) << e.message;
    }
}

// Every page's images round-trip, including 850's control codes whose glyphs the upper
// half repeats (¶ §), 857's codes without a character, and every attribute at once on
// a page with fewer glyphs than attributes.
TEST(Design, AnyImageInAnyCodePageShowsAndCompilesBack) {
    ImageBytes im{};
    std::mt19937 rng(1981);
    // The patterned image puts every code and every attribute through each page; the five random
    // ones add irregular pairings. The generator is not reseeded, so each page gets different
    // random images.
    for (const int page : codepagenumbers) {
        for (size_t i = 0; i < 2000; i++) {
            im[2 * i] = uint8_t(i);
            im[2 * i + 1] = uint8_t(i * 7 / 3);
        }
        expectroundtrip(im, page);
        for (int n = 0; n < 5; n++) {
            for (uint8_t& b : im) b = uint8_t(rng());
            expectroundtrip(im, page);
        }
    }
    im.fill(0x20);
    // Cell 81 is row 1, column 1, and the factor 2 picks its character byte.
    im[2 * 81] = 0x14;  // ¶ below the blank
    im[2 * 82] = 0x14;
    im[2 * 83] = 0xF4;  // ¶ in the upper half
    // All three cells show the same glyph, which alone compiles to the upper code F4. The char
    // line puts 14 back in columns 1-2, and column 3 needs none.
    EXPECT_EQ(showimage(im, 850),
              "codepage 850\ntext\n\n ¶¶¶\n" + std::string(23, '\n') + "end\nchar 14 rows 1 cols 1-2\nattr 20\n");
    // Cell 84 is row 1, column 4. Its code has no glyph, so the row shows nothing there and the
    // char line alone carries it.
    im[2 * 84] = 0xD5;  // no character in 857
    EXPECT_EQ(showimage(im, 857), "codepage 857\ntext\n\n ¶¶¶\n" + std::string(23, '\n') +
                                      "end\nchar 14 rows 1 cols 1-2\nchar D5 rows 1 cols 4\nattr 20\n");
}

TEST(Design, BadCodePagesAreRefusedWithTheirPosition) {
    // Lines and columns count from 1, and a column counts glyphs: in the first case é is column 2
    // although the letter before it takes two bytes. Where something is missing, the column is one
    // past the text, as 9 after the eight letters of "codepage".
    struct Case {
        std::string design;
        int line, column;
        const char* message;
    };
    const Case cases[] = {
        {"codepage 866\ntext\nЖé\nend\n", 3, 2, "U+00E9 'é' is not in code page 866"},
        {"codepage 737\nkey Ж = 70\n", 2, 5, "is not in code page 737"},
        {"codepage 999\n", 1, 10, "a code page is one of 437, 850, 852, 857, 860, 863, 865, 866, 737"},
        {"codepage 8520\n", 1, 10, "a code page is one of"},
        {"codepage\n", 1, 9, "a code page is one of"},
        {"codepage 852 866\n", 1, 14, "unexpected text after the code page"},
        {"codepage 852\ncodepage 852\n", 2, 1, "a second codepage"},
        {"text\nend\ncodepage 852\n", 3, 1, "the codepage comes before text, map, char and key"},
        {"key # = 70\ncodepage 852\n", 2, 1, "the codepage comes before"},
        {"attr 70\ncodepage 852\n", 0, 0, nullptr},  // attributes do not depend on it
        {"char 1\n", 1, 6, "a character code is two hex digits"},
        {"char B3 rows 30\n", 1, 14, "rows are N or N-M, from 0 to 24"},
    };
    for (const Case& c : cases) {
        ImageBytes im{};
        DesignError e;
        const bool ok = compiledesign(c.design, im, e);
        // A case without a message is one that must compile; it marks the near side of a rule and
        // has no position to compare.
        if (!c.message) {
            EXPECT_TRUE(ok) << c.design << "\n" << e.message;
            continue;
        }
        EXPECT_FALSE(ok) << c.design;
        EXPECT_EQ(e.line, c.line) << c.design << "\n" << e.message;
        EXPECT_EQ(e.column, c.column) << c.design << "\n" << e.message;
        EXPECT_NE(e.message.find(c.message), std::string::npos) << c.design << "\n" << e.message;
    }
    ImageBytes im{};
    DesignError e;
    int page = 123;
    // The caller's page is checked even when the design is empty and has no letter to look up.
    EXPECT_FALSE(compiledesign("", im, page, e));
    EXPECT_NE(e.message.find("code page 123 is not one of"), std::string::npos) << e.message;
}

// A row that reads like the end of its block gets another end word.
TEST(Design, RowsThatReadLikeTheEndWordStayRows) {
    ImageBytes im{};
    for (size_t i = 0; i < 2000; i++) {
        im[2 * i] = ' ';
        im[2 * i + 1] = 0x07;
    }
    // Sets characters and leaves attributes alone. Copying bytes one to a cell works because these
    // rows are plain ASCII.
    const auto putrow = [&](int r, const std::string& s) {
        for (size_t c = 0; c < s.size(); c++) im[size_t(2 * (r * 80) + 2 * c)] = uint8_t(s[c]);
    };
    putrow(0, "end");
    // Its trailing blanks are dropped when shown, so the row reads "end1" and rules that word out
    // too. With "end" also taken, the text block has to use end2; "end until" is no clash, as the
    // whole line must match.
    putrow(1, "end1   ");
    putrow(2, "end until");
    std::string shown = showimage(im);
    // Finding the string at position 0 is a test for a prefix.
    EXPECT_EQ(shown.rfind("text until end2\nend\nend1\nend until\n", 0), 0u) << shown;
    expectroundtrip(im);

    // The same for the map: find the attributes keyed 'e', 'n' and 'd' when every
    // attribute is present, then spell the word with them.
    for (size_t i = 0; i < 256; i++) im[2 * (800 + i) + 1] = uint8_t(i);
    shown = showimage(im);
    std::istringstream legend(shown);
    std::map<char, int> keyed;
    // A line such as "key e = 4F" is ten bytes, with the key at index 4 and the attribute from
    // index 8. Keys that take more than one byte in UTF-8 make longer lines and are passed over.
    for (std::string line; std::getline(legend, line);)
        if (line.size() == 10 && line.rfind("key ", 0) == 0) keyed[line[4]] = std::stoi(line.substr(8), nullptr, 16);
    // Looking up a missing key in the map yields 0, so one product checks all three letters at
    // once.
    ASSERT_NE(keyed['e'] * keyed['n'] * keyed['d'], 0) << shown;
    // Bytes 1, 3 and 5 are the attributes of the first three cells. The full set in rows 10 to 13
    // stays in place, so the changes take no attribute out of the image.
    im[1] = uint8_t(keyed['e']);
    im[3] = uint8_t(keyed['n']);
    im[5] = uint8_t(keyed['d']);
    shown = showimage(im);
    // The end word is chosen for each block by itself: the map has a row "end" but none reading
    // "end1", so it stops at end1 while the text block needed end2.
    EXPECT_NE(shown.find("\nmap until end1\nend\n"), std::string::npos) << shown;
    expectroundtrip(im);
}

// Pairs refused designs with close neighbours that compile, such as 26 rows against 25, and 81
// glyphs against 80 followed by blanks.
TEST(Design, BadDesignsAreRefusedWithTheirPosition) {
    struct Case {
        std::string design;
        int line, column;
        const char* message;
    };
    const std::string rows25 = [] {
        std::string s;
        for (int i = 0; i < 25; i++) s += "x\n";
        return s;
    }();
    const Case cases[] = {
        {"text\nab━c\nend\n", 2, 3, "U+2501 '━' is not in code page 437"},
        {"text\nab\tc\nend\n", 2, 3, "a tab: use blanks"},
        {"text\n" + std::string(81, 'x') + "\nend\n", 2, 81, "row longer than 80 glyphs"},
        {"text\n" + std::string(80, 'x') + "  \nend\n", 0, 0, nullptr},  // trailing blanks do not count
        {"text\n" + rows25 + "x\nend\n", 27, 1, "more than 25 rows"},
        {"text\n" + rows25 + "end\n", 0, 0, nullptr},
        {"# a design\ntext\nab\n", 2, 1, "no line \"end\" ends this text block"},
        {"text until fin\nab\nend\n", 1, 1, "no line \"fin\" ends this text block"},
        {"text\nab\xC3(\nend\n", 2, 3, "malformed UTF-8"},
        {"text\na\xC0\xAF\nend\n", 2, 2, "malformed UTF-8"},      // overlong '/'
        {"text\na\xED\xA0\x80\nend\n", 2, 2, "malformed UTF-8"},  // a surrogate
        {"text\nab\xE2\x94\nend\n", 2, 3, "malformed UTF-8"},     // cut short
        {"attr 70 \xFF\n", 1, 9, "malformed UTF-8"},
        // The encoding before the length or the code page: a file in the wrong one says so.
        {"text\n" + std::string(85, 'x') + "\xE9\nend\n", 2, 86, "malformed UTF-8"},
        {"text\nab━c\xE9\nend\n", 2, 5, "malformed UTF-8"},
        {"key x = 70\nmap\n" + std::string(90, 'x') + "\xFF\nend\n", 3, 91, "malformed UTF-8"},
        {"# comments may hold anything: \xFF\n", 0, 0, nullptr},
        {"text\na\nend\ntext\nb\nend\n", 4, 1, "a second text block"},
        {"text foo\nend\n", 1, 6, "expected nothing or \"until WORD\" after text"},
        {"map until\nend\n", 1, 5, "expected nothing or \"until WORD\" after map"},
        {"key # = 70\nmap\n #x\nend\n", 3, 3, "'x' is not a key of the legend"},
        {"map\n#\nend\nkey # = 70\n", 2, 1, "'#' is not a key of the legend"},
        {"key # = 70\nmap\n#━\nend\n", 3, 2, "is not in code page 437"},
        {"key # = 70\nmap\n" + std::string(80, ' ') + "#\nend\n", 3, 81, "row longer than 80 glyphs"},
        {"key x = 70\nmap\n" + rows25 + "x\nend\n", 28, 1, "more than 25 rows"},
        {"attr 7\n", 1, 6, "an attribute is two hex digits"},
        {"attr 0G\n", 1, 6, "an attribute is two hex digits"},
        {"attr 070\n", 1, 6, "an attribute is two hex digits"},
        {"attr\n", 1, 5, "an attribute is two hex digits"},
        {"attr 70 rows 3-2\n", 1, 14, "rows are N or N-M, from 0 to 24"},
        {"attr 70 rows 25\n", 1, 14, "rows are N or N-M, from 0 to 24"},
        {"attr 70 rows -1\n", 1, 14, "rows are N or N-M, from 0 to 24"},
        {"attr 70 rows 1-\n", 1, 14, "rows are N or N-M, from 0 to 24"},
        {"attr 70 rows 99999999999999\n", 1, 14, "rows are N or N-M, from 0 to 24"},
        {"attr 70 cols 0-80\n", 1, 14, "cols are N or N-M, from 0 to 79"},
        {"attr 70 rows\n", 1, 13, "rows are N or N-M, from 0 to 24"},
        {"attr 70 rows 1 rows 2\n", 1, 16, "expected rows or cols, each at most once"},
        {"attr 70 lines 1\n", 1, 9, "expected rows or cols, each at most once"},
        {"key # 70\n", 1, 7, "expected '=' after the key"},
        {"key\n", 1, 4, "expected a key glyph, '=' and an attribute"},
        {"key # =\n", 1, 8, "an attribute is two hex digits"},
        {"key # = 7\n", 1, 9, "an attribute is two hex digits"},
        {"key # = 70 x\n", 1, 12, "unexpected text after the attribute"},
        {"key ━ = 70\n", 1, 5, "is not in code page 437"},
        {"key # = 70\n key # = 70\n", 2, 6, "key '#' is already in the legend"},
        {"txt\n", 1, 1, "unknown statement \"txt\""},
        {"attr 07\n   end\n", 2, 4, "unknown statement \"end\""},
    };
    // Each case gets a fresh image and error, so nothing left by one design can satisfy the checks
    // of the next.
    for (const Case& c : cases) {
        ImageBytes im{};
        DesignError e;
        const bool ok = compiledesign(c.design, im, e);
        if (!c.message) {
            EXPECT_TRUE(ok) << c.design << "\n" << e.line << ":" << e.column << ": " << e.message;
            continue;
        }
        EXPECT_FALSE(ok) << c.design;
        EXPECT_EQ(e.line, c.line) << c.design << "\n" << e.message;
        EXPECT_EQ(e.column, c.column) << c.design << "\n" << e.message;
        // The table holds just a telling part of each message, so it is searched for and not
        // compared whole.
        EXPECT_NE(e.message.find(c.message), std::string::npos) << c.design << "\n" << e.message;
    }
}

// Gives each test an empty directory of its own, so that counting the entries shows whether the
// command left anything behind.
class Command : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "screenimage-XXXXXX").string();
        // mkdtemp writes the chosen name over the Xs in place, so the string must be modifiable
        // and is taken as the directory after the call.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the command in this process. The pointers are gathered after the program name is
    // inserted, since the insertion may move the strings. Both streams are emptied first, so they
    // hold the output of the latest run alone.
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "screenimage");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        out.str("");
        err.str("");
        return screenimagemain(int(argv.size()), argv.data(), out, err);
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    // The temporary stream is closed at the end of the statement, so the data is in the file
    // before the command is run. Binary mode keeps image bytes unchanged.
    void write(const char* name, const std::string& data) const { std::ofstream(dir / name, std::ios::binary) << data; }
    // A file that cannot be opened reads as an empty string.
    std::string read(const char* name) const {
        std::ifstream f(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // Counts direct entries of whatever kind, links and FIFOs included.
    size_t entries() const {
        return size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
    }

    std::filesystem::path dir;
    std::ostringstream out, err;
};

TEST_F(Command, CompileWritesTheImageAndShowPrintsItsDesign) {
    write("form.design", canonical);
    ASSERT_EQ(run({"compile", path("form.design"), path("FORM.S")}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string bytes = read("FORM.S");
    const ImageBytes im = compiled(canonical);
    ASSERT_EQ(bytes, std::string(im.begin(), im.end()));
    EXPECT_EQ(entries(), 2u);  // no temporary left behind
    struct stat st {};
    ASSERT_EQ(::stat(path("FORM.S").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRGRP, 0u);  // readable as any file the user makes

    // Showing the file just written must give the design back, which ties the two commands
    // together through the disk.
    ASSERT_EQ(run({"show", path("FORM.S")}), 0) << err.str();
    EXPECT_EQ(out.str(), canonical);
    EXPECT_EQ(err.str(), "");
}

// Uses a fresh output name and then an existing one, as a failed compile must neither create a
// file nor damage one.
TEST_F(Command, ABadDesignLeavesNoOutput) {
    write("bad.design", "text\nok\nnot ━ ok\nend\n");
    EXPECT_EQ(run({"compile", path("bad.design"), path("BAD.S")}), 1);
    EXPECT_EQ(err.str(), path("bad.design") + ":3:5: U+2501 '━' is not in code page 437\n");
    EXPECT_FALSE(std::filesystem::exists(path("BAD.S")));
    EXPECT_EQ(entries(), 1u);

    // An image from an earlier, good design is not replaced by a broken one.
    write("OLD.S", "earlier");
    EXPECT_EQ(run({"compile", path("bad.design"), path("OLD.S")}), 1);
    EXPECT_EQ(read("OLD.S"), "earlier");
    // The design and the old image: still no third file.
    EXPECT_EQ(entries(), 2u);
}

// Separates the two failures a calling script can tell apart: 1 for a file that cannot be used, 2
// for a wrong command line.
TEST_F(Command, RefusesWhatItCannotReadOrWrite) {
    EXPECT_EQ(run({"compile", path("missing.design"), path("X.S")}), 1);
    EXPECT_EQ(err.str(), path("missing.design") + ": cannot read: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(path("X.S")));

    write("ok.design", "text\nhi\nend\n");
    EXPECT_EQ(run({"compile", path("ok.design"), path("nodir/X.S")}), 1);
    // Only the start is compared, as the rest is the reason for the failure.
    EXPECT_EQ(err.str().rfind(path("nodir/X.S") + ": cannot write: ", 0), 0u) << err.str();
    EXPECT_EQ(entries(), 1u);

    // One byte under 80 x 25 x 2 = 4000, with one byte over tried below.
    write("short.s", std::string(3999, 'x'));
    EXPECT_EQ(run({"show", path("short.s")}), 1);
    EXPECT_EQ(err.str(), path("short.s") + ": not a screen image: 3999 bytes, 4000 expected\n");
    EXPECT_EQ(out.str(), "");
    write("long.s", std::string(4001, 'x'));
    EXPECT_EQ(run({"show", path("long.s")}), 1);

    EXPECT_EQ(run({"show", dir.string()}), 1);  // a directory
    EXPECT_NE(err.str().find("cannot read"), std::string::npos) << err.str();

    // No arguments, a missing file, a missing output and an unknown command all end in the usage
    // text.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"show"}, {"compile", "a"}, {"view", "a"}}) {
        EXPECT_EQ(run(args), 2);
        EXPECT_EQ(err.str().rfind("usage: screenimage compile DESIGN OUTPUT\n", 0), 0u);
    }
}

TEST_F(Command, HelpAndVersionGoToStandardOutput) {
    ASSERT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.str().rfind("usage: screenimage compile DESIGN OUTPUT\n", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("Exit status"), std::string::npos);
    EXPECT_EQ(err.str(), "");
    ASSERT_EQ(run({"--version"}), 0);
    // The version is joined to its neighbours by the compiler, so TESK_VERSION has to be a string
    // literal.
    EXPECT_EQ(out.str(), "screenimage " TESK_VERSION "\n");
    EXPECT_EQ(err.str(), "");
    // An option for help followed by a further word is a usage error, so the usage goes to the
    // error stream and standard output stays empty.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help", "x"}, {"--frob"}, {"-h", "show"}}) {
        EXPECT_EQ(run(args), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str().rfind("usage: ", 0), 0u);
    }
}

// Only a regular file is replaced; a link to one is written through to it.
TEST_F(Command, CompileReplacesOnlyRegularFiles) {
    write("ok.design", "text\nhi\nend\n");
    const ImageBytes im = compiled("text\nhi\nend\n");
    const std::string image(im.begin(), im.end());
    // Uses lstat so that a link is reported as a link and not as what it points to; 'x' means that
    // nothing has the name.
    const auto kind = [&](const char* name) {
        struct stat st {};
        if (::lstat(path(name).c_str(), &st) != 0) return 'x';
        return S_ISREG(st.st_mode)    ? 'f'
               : S_ISLNK(st.st_mode)  ? 'l'
               : S_ISFIFO(st.st_mode) ? 'p'
               : S_ISDIR(st.st_mode)  ? 'd'
               : S_ISCHR(st.st_mode)  ? 'c'
                                      : '?';
    };

    // Opening a FIFO for writing normally waits for a reader. None exists here, so a command that
    // simply opened it would hang this test.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(path("dir").c_str(), 0755), 0);
    write("target.s", "old");
    // Relative targets are resolved from the link's own directory, so link2 leads through link to
    // target.s.
    ASSERT_EQ(::symlink("target.s", path("link").c_str()), 0);
    ASSERT_EQ(::symlink("link", path("link2").c_str()), 0);
    ASSERT_EQ(::symlink("fifo", path("fifolink").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
    write("readonly.s", "keep");
    // Replacing a file by renaming needs permission on the directory and not on the file, so a
    // read-only mode has to be respected on purpose.
    ASSERT_EQ(::chmod(path("readonly.s").c_str(), 0444), 0);
    write("private.s", "mine");
    ASSERT_EQ(::chmod(path("private.s").c_str(), 0600), 0);
    // Making a device node usually needs privileges. Where it fails, its case is skipped and the
    // final count expects 11 entries instead of 12.
    const bool device = ::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    struct Case {
        const char* output;
        int status;
        const char* message;  // in the error, if refused
        // What the output name itself must be afterwards: a link that was written through is still
        // a link, not a regular file put in its place.
        char kindafter;
    };
    const Case cases[] = {
        {"fifo", 1, "a FIFO that nobody reads", 'p'},
        {"dir", 1, "a directory", 'd'},
        {"fifolink", 1, "a FIFO that nobody reads", 'l'},
        {"dangling", 1, "a symbolic link to nothing", 'l'},
        {"readonly.s", 1, "read-only", 'f'},
        {"null", 0, nullptr, 'c'},  // a device is written as a stream
        {"link", 0, nullptr, 'l'},
        {"link2", 0, nullptr, 'l'},
        {"private.s", 0, nullptr, 'f'},
        {"new.s", 0, nullptr, 'f'},
    };
    for (const Case& c : cases) {
        if (std::string(c.output) == "null" && !device) continue;
        EXPECT_EQ(run({"compile", path("ok.design"), path(c.output)}), c.status) << c.output << ": " << err.str();
        EXPECT_EQ(kind(c.output), c.kindafter) << c.output;
        if (c.message) {
            EXPECT_EQ(err.str().rfind(path(c.output) + ": cannot write: ", 0), 0u) << err.str();
            EXPECT_NE(err.str().find(c.message), std::string::npos) << c.output << ": " << err.str();
        } else {
            EXPECT_EQ(err.str(), "") << c.output;
        }
    }
    EXPECT_EQ(read("target.s"), image);  // through both links
    EXPECT_EQ(read("readonly.s"), "keep");
    EXPECT_EQ(read("private.s"), image);
    struct stat st {};
    ASSERT_EQ(::stat(path("private.s").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // a replaced file keeps its permissions
    // Nothing left behind beside the files made above and new.s.
    EXPECT_EQ(entries(), size_t(device ? 12 : 11));
}

TEST_F(Command, InputsLargerThanADesignOrAnImageAreRefusedUnread) {
    // A sparse file: two mebibytes of nothing, as a design.
    {
        // Creating the file and then extending it gives it a size without writing any data.
        std::ofstream(dir / "big.design");
        std::filesystem::resize_file(dir / "big.design", 2 * 1024 * 1024);
    }
    EXPECT_EQ(run({"compile", path("big.design"), path("X.S")}), 1);
    EXPECT_EQ(err.str(), path("big.design") + ": too large for a design: 2097152 bytes, at most 1048576\n");
    EXPECT_FALSE(std::filesystem::exists(path("X.S")));

    // A FIFO whose writer goes on past any image: refused once it passes 4000 bytes.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    // A write to a pipe without a reader raises SIGPIPE, which would end the whole test program;
    // ignored, the write just fails. The old handling is restored once the writer is done.
    const auto oldpipe = std::signal(SIGPIPE, SIG_IGN);  // the writer finds the reader gone
    // Needs a thread of its own because opening either end of a FIFO waits for the other. No
    // ASSERT may come before the join, since leaving with the thread unjoined would terminate the
    // program.
    std::thread writer([&] {
        std::ofstream f(dir / "pipe", std::ios::binary);
        f << std::string(100000, 'x');  // stops with the reader gone
    });
    const int status = run({"show", path("pipe")});
    writer.join();
    std::signal(SIGPIPE, oldpipe);
    EXPECT_EQ(status, 1);
    // A pipe has no size to ask for, so the message can say just that the limit was passed, where
    // a regular file gets its exact length.
    EXPECT_EQ(err.str(), path("pipe") + ": not a screen image: more than 4000 bytes, 4000 expected\n");
    EXPECT_EQ(out.str(), "");
}

bool hascontrolbytes(const std::string& s) {
    // The cast matters where char is signed: the bytes of UTF-8 letters would be negative and
    // count as below 0x20. Line breaks are allowed because messages end with one.
    for (const char ch : s)
        if ((uint8_t(ch) < 0x20 && ch != '\n') || uint8_t(ch) == 0x7F) return true;
    // These two bytes are U+009B in UTF-8, which terminals may take as the start of a control
    // sequence just like ESC [.
    return s.find("\xC2\x9B") != std::string::npos;
}

// What a design or a file name holds is quoted with its control bytes escaped, so that
// no message can drive the terminal.
TEST_F(Command, MessagesEscapeTheControlBytesTheyQuote) {
    struct Case {
        std::string design;
        std::string shown;
    };
    const Case cases[] = {
        {"\x1b]0;owned\x07\n", "unknown statement \"\\x1B]0;owned\\x07\""},
        {"text until \x1b[2J\nend\n", "no line \"\\x1B[2J\" ends this text block"},
        {"x\xC2\x9B"
         "2J\n",
         "unknown statement \"x\\u{9B}2J\""},
        {"key # = 70\nmap\n \x7f\nend\n", "U+007F is not in code page 437"},
    };
    for (const Case& c : cases) {
        write("evil.design", c.design);
        EXPECT_EQ(run({"compile", path("evil.design"), path("X.S")}), 1);
        EXPECT_FALSE(hascontrolbytes(err.str())) << err.str();
        EXPECT_NE(err.str().find(c.shown), std::string::npos) << err.str();
    }
    // The last byte stands alone and is not valid UTF-8, so it is expected back as the byte \x9B
    // and not as a character.
    const std::string name = "name\x1b[31m\x9b";
    write(name.c_str(), "txt\n");
    EXPECT_EQ(run({"compile", path(name.c_str()), path("X.S")}), 1);
    EXPECT_FALSE(hascontrolbytes(err.str())) << err.str();
    EXPECT_NE(err.str().find("name\\x1B[31m\\x9B:1:1: unknown statement"), std::string::npos) << err.str();
    // Here the name reaches the message because the file cannot be read, a different path from the
    // error inside a design above.
    EXPECT_EQ(run({"show", path("missing\x1b[2J")}), 1);
    EXPECT_FALSE(hascontrolbytes(err.str())) << err.str();
}

// The image the build made with tesk_screen_image is the design's.
TEST(Design, BuiltImageMatchesItsDesign) {
    std::ifstream d(TESK_SAMPLE_DESIGN, std::ios::binary), i(TESK_SAMPLE_IMAGE, std::ios::binary);
    // Checked first, as a file that did not open would read as empty and the comparison would fail
    // without saying why.
    ASSERT_TRUE(d && i);
    const std::string design{std::istreambuf_iterator<char>(d), {}};
    const std::string image{std::istreambuf_iterator<char>(i), {}};
    const ImageBytes im = compiled(design);
    EXPECT_EQ(image, std::string(im.begin(), im.end()));
    // Two fixed cells are checked as well, because the comparison alone would pass if the build
    // and this test compiled the design wrongly in the same way.
    EXPECT_EQ(charat(im, 0, 1), 'S');
    EXPECT_EQ(attrat(im, 0, 1), 0x70);
}

}  // namespace
}  // namespace tesk

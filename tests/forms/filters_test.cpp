/*
 * Checks the character filters, which take a key code and a position and return the character to
 * store or 0 to refuse it, and the parsers that read numbers back out of field text. The filters
 * are tried with single cases and then swept over a wide range of codes and positions. The parser
 * tests pin down the handling of signs, separators, length limits and overflow. None of them needs
 * a host or a console.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <tesk/forms/filters.h>

namespace tesk {
namespace {

struct Filter {
    const char* name;
    CharFilter f;
};
// The sweep tests below walk this list, so a filter missing here escapes them. The name serves the
// failure messages.
const Filter all[] = {{"printfilter", printfilter},   {"upperfilter", upperfilter}, {"digitfilter", digitfilter},
                      {"numberfilter", numberfilter}, {"moneyfilter", moneyfilter}, {"yesnofilter", yesnofilter},
                      {"phonefilter", phonefilter}};

struct FilterCase {
    CharFilter f;
    const char* name;
    int16_t ch, pos, expect;  // expect 0: refused
};

TEST(Filters, AcceptConvertOrRefuse) {
    // The cases sit at the edges of the classes: '`' and '{' are the neighbours of 'a' and 'z' and
    // must not be shifted by upper-casing, and 0x7F follows the last printable '~'. yesnofilter
    // folds y, t and 1 into 'Y', and n, f and 0 into 'N'.
    const FilterCase cases[] = {
        {printfilter, "print", 'q', 0, 'q'},   {printfilter, "print", ' ', 3, ' '},
        {printfilter, "print", '~', 0, '~'},   {printfilter, "print", 0x7F, 0, 0},
        {upperfilter, "upper", 'q', 0, 'Q'},   {upperfilter, "upper", 'a', 0, 'A'},
        {upperfilter, "upper", 'z', 0, 'Z'},   {upperfilter, "upper", '7', 0, '7'},
        {upperfilter, "upper", '#', 0, '#'},   {upperfilter, "upper", ' ', 0, ' '},
        {upperfilter, "upper", '{', 0, '{'},   {upperfilter, "upper", '`', 0, '`'},
        {upperfilter, "upper", 'Q', 0, 'Q'},   {digitfilter, "digit", '0', 0, '0'},
        {digitfilter, "digit", '9', 5, '9'},   {digitfilter, "digit", ' ', 0, 0},
        {digitfilter, "digit", '-', 0, 0},     {digitfilter, "digit", 'a', 0, 0},
        {numberfilter, "number", '5', 0, '5'}, {numberfilter, "number", ' ', 0, ' '},
        {numberfilter, "number", '-', 0, '-'}, {numberfilter, "number", '+', 0, 0},
        {numberfilter, "number", '.', 0, 0},   {moneyfilter, "money", 'e', 0, 0},
        {moneyfilter, "money", '+', 0, 0},     {moneyfilter, "money", ' ', 0, ' '},
        {moneyfilter, "money", 'x', 0, 0},     {yesnofilter, "yesno", 'y', 0, 'Y'},
        {yesnofilter, "yesno", 'Y', 0, 'Y'},   {yesnofilter, "yesno", 't', 0, 'Y'},
        {yesnofilter, "yesno", 'T', 0, 'Y'},   {yesnofilter, "yesno", '1', 0, 'Y'},
        {yesnofilter, "yesno", 'n', 0, 'N'},   {yesnofilter, "yesno", 'N', 0, 'N'},
        {yesnofilter, "yesno", 'f', 0, 'N'},   {yesnofilter, "yesno", 'F', 0, 'N'},
        {yesnofilter, "yesno", '0', 0, 'N'},   {yesnofilter, "yesno", ' ', 0, 0},
        {yesnofilter, "yesno", 'x', 0, 0},     {yesnofilter, "yesno", '2', 0, 0},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(c.f(c.ch, c.pos), c.expect)
            << c.name << "filter('" << char(c.ch) << "' " << c.ch << ", " << c.pos << ")";
    }
    // Every character of a formatted amount must pass unchanged, including the dollar sign and the
    // trailing minus.
    for (const char ch : std::string("$1,234.56-")) EXPECT_EQ(moneyfilter(ch, 0), ch) << ch;
}

// Only codes 0x20-0x7E belong to any class: control codes, DEL, the upper half of
// the code page, and values outside a byte are refused by every filter at every
// position; the printable ones come back themselves or upper-cased.
TEST(Filters, OnlyPrintableAsciiEverPasses) {
    for (const Filter& f : all) {
        // The range goes past a byte on both sides to catch a filter that looks at the low byte
        // alone: 321 is 0x141 and would pass as 'A' (0x41).
        for (int ch = -300; ch <= 600; ch++) {
            for (const int16_t pos : {int16_t(-1), int16_t(1), int16_t(11), int16_t(79)}) {
                const int16_t r = f.f(int16_t(ch), pos);
                if (ch < 0x20 || ch > 0x7E) {
                    EXPECT_EQ(r, 0) << f.name << "(" << ch << ", " << pos << ")";
                } else if (r != 0) {
                    EXPECT_GE(r, 0x20) << f.name << "(" << ch << ")";
                    EXPECT_LE(r, 0x7E) << f.name << "(" << ch << ")";
                }
            }
        }
    }
    // The extended keys' values too.
    for (const Filter& f : all) EXPECT_EQ(f.f(int16_t(0x3B00), 2), 0) << f.name;
}

TEST(Filters, OnlyPhonefilterLooksAtThePosition) {
    // Position 1 is the yardstick: the answer at every other position tried must equal the answer
    // there.
    for (const Filter& f : all) {
        if (f.f == phonefilter) continue;
        for (int ch = 0x20; ch <= 0x7E; ch++)
            for (const int16_t pos : {int16_t(0), int16_t(4), int16_t(9), int16_t(12), int16_t(-5), int16_t(32767)})
                EXPECT_EQ(f.f(int16_t(ch), pos), f.f(int16_t(ch), 1)) << f.name << "(" << ch << ", " << pos << ")";
    }
}

TEST(Filters, PhonefilterByPosition) {
    struct Case {
        int16_t ch, pos, expect;
    };
    // Positions 1 to 3 take digits, blanks and '-' but no letters. From 10 on, letters are
    // accepted and upper-cased, as 'x' at 11 gives 'X', while '-' and '.' are refused at 12. A
    // position of -1 takes a digit and refuses a letter.
    const Case cases[] = {
        {'(', 0, 0},    {'5', 0, 0},   {'5', 4, 0},   {')', 4, 0},     {' ', 5, 0},    {'-', 9, 0},
        {'5', 9, 0},    {'5', 2, '5'}, {'-', 2, '-'}, {' ', 1, ' '},   {'7', 3, '7'},  {'x', 3, 0},
        {'0', 6, '0'},  {'8', 8, '8'}, {'(', 7, 0},   {'x', 11, 'X'},  {'X', 10, 'X'}, {'4', 13, '4'},
        {' ', 12, ' '}, {'.', 12, 0},  {'-', 12, 0},  {'z', 200, 'Z'}, {'5', -1, '5'}, {'a', -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(phonefilter(c.ch, c.pos), c.expect) << "'" << char(c.ch) << "' at " << c.pos;
    // Over the whole template: the four fixed places refuse everything, so the
    // editor keeps them and skips them.
    const char* templ = "(   )    -    ";
    for (int16_t p = 0; p < 14; p++) {
        const bool fixed = p == 0 || p == 4 || p == 5 || p == 9;
        // The template's own character is offered at its place, so a refusal marks a fixed cell.
        // The blank at 5 is fixed although it looks like the fillable blanks around it.
        EXPECT_EQ(phonefilter(templ[p], p) == 0, fixed) << p;
    }
}

// The second argument counts characters, not digits, and other characters are skipped. A minus
// anywhere in that stretch makes the result negative, and a second one does not turn it back. All
// eight characters of the date give 122587, and 122587 - 131072 = -8485.
TEST(Parsers, ParseintReadsDigitsFromAtMostNCharacters) {
    const char* date = "12/25/87";
    EXPECT_EQ(parseint(date, 2), 12);
    EXPECT_EQ(parseint(date + 3, 2), 25);
    EXPECT_EQ(parseint(date + 6, 2), 87);
    EXPECT_EQ(parseint(date, 8), -8485);  // 122587 in 16 bits
    EXPECT_EQ(parseint("-5", 2), -5);
    EXPECT_EQ(parseint("5-", 2), -5);
    EXPECT_EQ(parseint("--5", 3), -5);
    EXPECT_EQ(parseint("1 2", 3), 12);
    EXPECT_EQ(parseint("", 5), 0);
    EXPECT_EQ(parseint("12", 0), 0);
    EXPECT_EQ(parseint("12", -3), 0);
    EXPECT_EQ(parseint("7", 30), 7);  // stops at the terminating zero
}

// Overflow wraps modulo 65536 and is not clamped: 70000 - 65536 = 4464. The sign applies to the
// wrapped value, giving -4464 for "-70000".
TEST(Parsers, ParseintWrapsIn16Bits) {
    EXPECT_EQ(parseint("32767", 5), 32767);
    EXPECT_EQ(parseint("32768", 5), -32768);
    EXPECT_EQ(parseint("-32768", 6), -32768);
    EXPECT_EQ(parseint("65535", 5), -1);
    EXPECT_EQ(parseint("65536", 5), 0);
    EXPECT_EQ(parseint("70000", 5), 4464);
    EXPECT_EQ(parseint("-70000", 6), -4464);
}

// The decimal point is skipped like the comma, so "10.00" reads as 1000. With a limit of 4,
// "$1,234.56" is seen as "$1,2" and gives 12. Overflow wraps in 32 bits.
TEST(Parsers, ParselongSkipsEverySeparator) {
    EXPECT_EQ(parselong("10.00", 15), 1000);
    EXPECT_EQ(parselong("1,234.56-", 15), -123456);
    EXPECT_EQ(parselong("$1,234.56", 4), 12);
    EXPECT_EQ(parselong("", 15), 0);
    EXPECT_EQ(parselong("2147483647", 15), 2147483647);
    EXPECT_EQ(parselong("2147483648", 15), INT32_MIN);
    EXPECT_EQ(parselong("-2147483648", 15), INT32_MIN);
    EXPECT_EQ(parselong("4294967295", 15), -1);
    EXPECT_EQ(parselong("4294967296", 15), 0);
    EXPECT_EQ(parselong("99999999999", 15), int32_t(99999999999LL % 4294967296LL));
}

TEST(Parsers, ParsecentsKeepsTwoDecimals) {
    struct Case {
        const char* text;
        int16_t n;
        int32_t cents;
    };
    // The result is in cents: missing decimals count as zeros and a third one is cut, not rounded.
    // Reading ends at the second decimal, so the minus in "12.34-" is not reached, while the one
    // in "12.3-" is and gives -1230. A second point is skipped: "1.2.3" is 123. A limit of 3 sees
    // "12." and gives 1200.
    const Case cases[] = {
        {"12", 15, 1200},
        {"12.3", 15, 1230},
        {"12.345", 15, 1234},
        {"$1,234.56", 15, 123456},
        {"-0.05", 15, -5},
        {"12.34-", 15, 1234},
        {"12.3-", 15, -1230},
        {"-12.34", 15, -1234},
        {"", 15, 0},
        {".", 15, 0},
        {"  10.00   ", 15, 1000},
        {".5", 15, 50},
        {"1.2.3", 15, 123},
        {"12.34", 3, 1200},
        {"12.34", 4, 1230},
        {"12.34", 0, 0},
        {"21474836.47", 15, INT32_MAX},
        {"21474836.48", 15, INT32_MIN},
        {"42949672.96", 15, 0},
        {"50000000", 15, int32_t(5000000000LL - 4294967296LL)},
    };
    for (const Case& c : cases) EXPECT_EQ(parsecents(c.text, c.n), c.cents) << '"' << c.text << "\" n=" << c.n;
}

}  // namespace
}  // namespace tesk

// The code pages' tables against the C library's converters, and the page the PC is on.
#include <iconv.h>

#include <gtest/gtest.h>

#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace {

using namespace tesk;

// The character iconv gives for one code of the page, or unassigned when it gives none.
char32_t iconvchar(int page, uint8_t code) {
    // The target is UTF-32LE by name, so no byte order mark precedes the character and the four
    // bytes can be joined lowest first on any host.
    const std::string from = "CP" + std::to_string(page);
    iconv_t cd = iconv_open("UTF-32LE", from.c_str());
    EXPECT_NE(cd, iconv_t(-1)) << from;
    char in[1] = {char(code)};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // One character is exactly four bytes of UTF-32. A failed conversion and output of any other
    // length both count as no character.
    if (r == size_t(-1) || sizeof out - ol != 4) return unassigned;
    return char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(CodePage, EveryPageMatchesTheConverterAndKeepsThePcGlyphsOfTheControlCodes) {
    for (const int page : codepagenumbers) {
        const CodePage* chars = codepagechars(page);
        ASSERT_NE(chars, nullptr) << page;
        int unassigneds = 0;
        for (int code = 0; code < 256; code++) {
            const char32_t c = (*chars)[size_t(code)];
            // The converter gives control characters for these codes where the tables hold glyphs,
            // so they are compared with cp437 instead. They skip the way back too, since a page
            // may repeat such a glyph in its upper half and one character can return only one
            // code.
            if (code < 0x20 || code == 0x7F) {
                EXPECT_EQ(c, cp437[size_t(code)]) << page << " code " << code;
                continue;
            }
            EXPECT_EQ(c, iconvchar(page, uint8_t(code))) << page << " code " << code;
            if (c == unassigned) {
                unassigneds++;
                // An empty slot must not be found by a search for the unassigned marker itself.
                EXPECT_EQ(fromunicode(page, c), -1);
            } else {
                EXPECT_EQ(fromunicode(page, c), code) << page << " code " << code;
            }
        }
        // Counting the holes catches a table and a converter that would agree on too many of them.
        EXPECT_EQ(unassigneds, page == 857 ? 3 : 0) << page;
    }
    EXPECT_EQ(*codepagechars(437), cp437);
}

TEST(CodePage, UnknownPagesAreRefused) {
    for (const int page : {0, 1, 436, 851, 1252, 65001, -437}) {
        EXPECT_EQ(codepagechars(page), nullptr) << page;
        EXPECT_EQ(fromunicode(page, U'A'), -1) << page;
    }
}

TEST(CodePage, TextGoesIntoAPageAndBack) {
    struct Case {
        int page;
        std::string utf8;
    };
    const Case cases[] = {{852, "Łukasz Dvořák"}, {865, "Ødegaard"},   {857, "Şükrü Ağaoğlu"},
                          {737, "Σωκράτης"},      {866, "Чайковский"}, {850, "Müller Ñandú"}};
    for (const Case& c : cases) {
        // No sample holds a question mark, so one in the result means a letter was lost.
        const std::string codes = encodepage(c.page, c.utf8, '?');
        EXPECT_EQ(codes.find('?'), std::string::npos) << c.utf8;
        EXPECT_EQ(decodepage(c.page, codes), c.utf8) << c.page;
    }
    // What the page lacks, a control character and a malformed byte become the stand-in.
    EXPECT_EQ(encodepage(437, "Łx\tz\xC3", '?'), "?x?z?");
    EXPECT_EQ(encodepage(866, "Łukasz", '?'), "?ukasz");
    EXPECT_EQ(encodepage(437, "a\u2400b", '?'), "a?b");  // code 0 would show as a blank
}

TEST(CodePage, CaseMapsEachAlphabetsOwnCapitals) {
    const std::pair<char32_t, char32_t> pairs[] = {
        {U'a', U'A'}, {U'ł', U'Ł'}, {U'ř', U'Ř'}, {U'ø', U'Ø'}, {U'ş', U'Ş'},
        {U'σ', U'Σ'}, {U'ά', U'Ά'}, {U'я', U'Я'}, {U'ё', U'Ё'},
    };
    for (const auto& [lower, upper] : pairs) {
        EXPECT_EQ(uppercase(lower), upper);
        EXPECT_EQ(lowercase(upper), lower);
    }
    // Two small letters share the capital Σ, and the pairs above already lower it to σ, so ς can
    // only be tested upwards.
    EXPECT_EQ(uppercase(U'ς'), U'Σ');
    EXPECT_EQ(uppercase(U'ı'), U'I');
    // Characters without case come back unchanged.
    EXPECT_EQ(uppercase(U'1'), U'1');
    EXPECT_EQ(lowercase(U'╬'), U'╬');
}

TEST(CodePage, ThePcReportsThePageItStartedOnAndTheOneChosen) {
    // Asks DOS as a program would: function 66h with AL 01h returns the active page in BX and the
    // system page in DX.
    const auto dos = [] {
        Regs r;
        r.ah = 0x66;
        r.al = 0x01;
        int86(0x21, r);
        return std::pair<int, int>(r.bx(), r.dx());
    };
    pcreset({});
    EXPECT_EQ(activecodepage(), 437);
    EXPECT_EQ(dos(), std::pair(437, 437));

    StartState s;
    s.codepage = 852;
    pcreset(s);
    EXPECT_EQ(dos(), std::pair(852, 852));
    // Choosing a page moves BX alone, DX keeps the page of the start, and the refused 1252 leaves
    // 866 active.
    EXPECT_TRUE(setcodepage(866));
    EXPECT_FALSE(setcodepage(1252));
    EXPECT_EQ(activecodepage(), 866);
    EXPECT_EQ(dos(), std::pair(866, 852));

    s.codepage = 1252;  // a page the PC lacks leaves it on 437
    pcreset(s);
    EXPECT_EQ(dos(), std::pair(437, 437));
}

}  // namespace

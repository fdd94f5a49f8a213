// Fields wider than the screen: a wide field shows at most the 80 characters its
// buffer holds, however many columns its width asks for, in navigation, in showform
// and in the editor alike; an ordinary field wider than a row runs on into the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/navigate.h>
#include <tesk/forms/screen.h>
#include <tesk/host/headless/headless.h>
#include "tests/screen.h"

namespace tesk {
namespace {

using testscreen::attrrows;
using testscreen::attrs;
using testscreen::glyphrows;
using testscreen::Rows;

constexpr int plain = 0x1F, hilite = 0x0E, editing = 0x79;

char* var;
std::vector<int16_t> hookwidths;

int16_t recordwidth(char*, int16_t, int16_t, int16_t width) {
    hookwidths.push_back(width);
    return 1;
}

// 80 characters without a blank, '!' to 'p'.
std::string eighty() {
    std::string s;
    for (int i = 0; i < 80; i++) s += char(0x21 + i);
    return s;
}

class WideField : public ::testing::Test {
protected:
    void SetUp() override { formsrestart(); }
};

TEST_F(WideField, ShowsNoMoreColumnsThanItsBufferHolds) {
    const std::string text = eighty();
    const std::string blankrow(80, ' ');
    const struct {
        int16_t width;
        int columns;  // on row 3, then on into row 4
        int16_t length;
        std::string stored;  // after End, Z
    } cases[] = {
        {-79, 79, 80, text.substr(0, 79) + "Z"},
        {-80, 80, 80, text.substr(0, 79) + "Z"},
        {-81, 80, 80, text.substr(0, 79) + "Z"},
        {-100, 80, 80, text.substr(0, 79) + "Z"},
        {100, 100, 100, text + "Z" + std::string(19, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        formsrestart();
        hookwidths.clear();
        const FieldDef page[] = {{&var, text.c_str(), 0, 3, c.width, recordwidth, printfilter, nullptr}};
        Script s;
        // End, Z: a wide field finishes on its last character and is edited again;
        // Esc and "Save this record" end the form.
        s.dump().keys("End Z Esc Down Enter");
        Rows shown, shownattrs;
        int16_t result = 0;
        HeadlessHost host(s);
        const Transcript t = host.runwith([&] {
            coninit(0);
            allocfields(page, 1);
            result = editform(nullptr, page, 1);
            conclear();
            showform(nullptr, page, 1);
            shown = glyphrows(3, 0, 4, 79);
            shownattrs = attrrows(3, 0, 4, 79);
        });
        ASSERT_EQ(t.status, 0) << t.text;
        EXPECT_EQ(result, savethisrecord);
        EXPECT_EQ(std::string(var), c.stored);
        for (const int16_t w : hookwidths) EXPECT_EQ(w, c.length);

        // Row 3, then what runs on into row 4.
        const int onrow3 = c.columns < 80 ? c.columns : 80, onrow4 = c.columns - onrow3;
        const std::string edited = text + std::string(20, ' ');
        const Rows startscreen = {edited.substr(0, size_t(onrow3)) + blankrow.substr(size_t(onrow3)),
                                  edited.substr(80, size_t(onrow4)) + blankrow.substr(size_t(onrow4))};
        ASSERT_EQ(t.dumps.size(), 2u);
        EXPECT_EQ(glyphrows(t.dumps[0], 3, 0, 4, 79), startscreen);
        const std::string startedit = c.columns < 80 ? attrs(editing, onrow3) : attrs(editing, 80);
        EXPECT_EQ(attrrows(t.dumps[0], 3, 0, 3, 79)[0].substr(0, startedit.size()), startedit);

        const std::string stored = c.stored + std::string(20, ' ');
        EXPECT_EQ(shown, (Rows{stored.substr(0, size_t(onrow3)) + blankrow.substr(size_t(onrow3)),
                               stored.substr(80, size_t(onrow4)) + blankrow.substr(size_t(onrow4))}));
        EXPECT_EQ(shownattrs, (Rows{attrs(hilite, onrow3) + attrs(plain, 80 - onrow3),
                                    attrs(hilite, onrow4) + attrs(plain, 80 - onrow4)}));
    }
}

}  // namespace
}  // namespace tesk

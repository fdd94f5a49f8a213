/*
 * Checks the form validators by calling each hook directly, without an editor around it, on a
 * headless host driven by a scripted keyboard and clock. A helper copies the text into a padded
 * buffer, starts the console, calls the hook once, and hands back the return value, the text left
 * in the buffer and the screen as it stood at the first dump. The tests are mostly tables of cases
 * compared against those three. A hook that shows nothing ends before the first dump is due, so an
 * empty screen stands for "no pop-up". Some results stay behind in global tables, which the tests
 * read after the run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <tesk/console/console.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/validators.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/headless/headless.h>

namespace tesk {
namespace {

struct Outcome {
    // The hook's own return value: 1 when it accepts the text, 0 when it refuses it.
    int16_t result;
    std::string text;    // the field's text afterwards
    std::string screen;  // the glyph rows of the first dump: what the pop-up showed
};

// Runs one hook on a text; the script dumps the screen one second in, while any
// pop-up message waits.
Outcome runhook(FieldHook hook, const std::string& text, int16_t width, Script s = Script{}) {
    formsrestart();
    // A caller's script with any event in it is used as given, so it must ask for its own dump if
    // the test looks at the screen.
    if (s.events.empty()) s.at(1).dump();
    HeadlessHost host(s);
    Outcome o{};
    std::string buf = text;
    // A text shorter than the field is padded with zeros up to its width, and five more follow, so
    // a hook can fill the whole width and still leave a terminator. With "5" in a field of 60 the
    // buffer has 65 bytes.
    buf.resize(size_t(std::max<int16_t>(width, int16_t(text.size()))) + 5, '\0');
    const Transcript t = host.runwith([&] {
        coninit(0);
        // The hook runs after coninit because it may draw; 10 and 5 are the field's column and
        // row.
        o.result = hook(buf.data(), 10, 5, width);
    });
    // Reading up to the first zero drops the padding, but shows whatever a hook wrote beyond the
    // width.
    o.text = buf.c_str();
    // One dump is there even when the script's own never came, so only a second one proves that
    // the hook was still waiting at that time. The cut keeps what precedes the first row beginning
    // with 1F.
    if (t.dumps.size() > 1) o.screen = t.dumps[0].substr(0, t.dumps[0].find("\n1F"));
    return o;
}

TEST(Validators, Dates) {
    const struct {
        const char* text;
        int16_t result;
        // The month is judged before the day: eight blanks make both zero, yet the message names
        // MM.
        const char* message;  // nullptr: no pop-up
    } cases[] = {
        {"02/29/88", 1, nullptr},
        {"12/31/99", 1, nullptr},
        {"02/29/00", 1, nullptr},  // year 00 counts as a leap year
        {"02/29/87", 0, "February 29?  28 days hath February..."},
        {"13/01/88", 0, "MM/dd/yy range error: MM = 13?"},
        {"04/31/88", 0, "April 31?  30 days hath April..."},
        {"00/10/88", 0, "MM/dd/yy range error: MM = 0?"},
        {"        ", 0, "MM/dd/yy range error: MM = 0?"},
        {"01/00/88", 0, "January 0?  31 days hath January..."},
        {"\f1/01/88", 0, "MM/DD/YY  E.g., today is 09/30/88"},
        {"1/", 0, "January 0?  31 days hath January..."},  // short text: nothing past its end is read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome o = runhook(validdate, c.text, 8);
        EXPECT_EQ(o.result, c.result);
        if (c.message) EXPECT_NE(o.screen.find(c.message), std::string::npos) << o.screen;
        else EXPECT_EQ(o.screen, "");
        // validdate leaves the text alone, whether it accepts, refuses or shows the help asked for
        // by a leading form feed.
        EXPECT_EQ(o.text, c.text);
    }
}

TEST(Validators, CheckdateSetsFebruaryForTheYear) {
    // The date is in January, so February's entry must follow the year even when the date itself
    // doesn't need it. The lambda drops the hook's arguments and only gives checkdate a running
    // console.
    runhook([](char*, int16_t, int16_t, int16_t) { return checkdate(1, 1, 87); }, "", 0);
    EXPECT_EQ(monthlengths[2], 28);
    runhook([](char*, int16_t, int16_t, int16_t) { return checkdate(1, 1, 88); }, "", 0);
    EXPECT_EQ(monthlengths[2], 29);
}

TEST(Validators, FillToday) {
    EXPECT_EQ(runhook(filltoday, "        ", 8).text, "09/30/88");
    // The buffer here has nine bytes, enough for the whole date, so writing too much would show as
    // "09/30/88" instead of going unnoticed.
    EXPECT_EQ(runhook(filltoday, "    ", 4).text, "09/3");  // never past a narrow field
}

TEST(Validators, Money) {
    const struct {
        FieldHook hook;
        const char* in;
        int16_t width;
        int16_t result;
        // The text after formatting, padded to the full width. A third decimal doesn't round up
        // (12.345 gives 12.34), and -21474836.48 is the lowest amount that 32 bits of cents can
        // hold.
        const char* out;
    } cases[] = {
        {moneyleft, "12.3", 15, 1, "12.30          "},
        {moneyright, "$1,000", 15, 1, "       1,000.00"},
        {moneyleft, "", 15, 1, "0.00           "},
        {moneyright, "", 15, 1, "           0.00"},
        {moneyright, "-1234.5", 15, 1, "      -1,234.50"},
        {moneyright, "12.345", 15, 1, "          12.34"},
        {moneyright, "123456", 6, 0, "123456"},  // 123,456.00 does not fit: left as typed
        {moneyleft, "5", 60, 1,
         "5.00"
         "                                                        "},
        {moneyright, "-21474836.48", 15, 1, " -21,474,836.48"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const Outcome o = runhook(c.hook, c.in, c.width);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.text, c.out);
        EXPECT_EQ(o.screen, "");
    }
    const Outcome help = runhook(moneyright, "\f", 15);
    EXPECT_EQ(help.result, 0);
    EXPECT_NE(help.screen.find("Enter $ amount"), std::string::npos);
}

TEST(Validators, StateCodes) {
    // Blanks count as valid, and case is ignored in the lookup but kept in the field.
    for (const char* ok : {"IA", "ia", "  ", "dc", "Wy"}) {
        SCOPED_TRACE(ok);
        const Outcome o = runhook(validstate, ok, 2);
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.text, ok);
        EXPECT_EQ(o.screen, "");
    }
    // Not in the table: the menu opens at once; Esc only shows the hint, Enter chooses.
    Script s;
    // The first dump, taken before Esc, is the one that ends up in the outcome's screen. Two Downs
    // reach AK and one reaches AL in the run below, so the menu opens on an entry ahead of AL.
    s.at(1).dump().keys("Esc").at(2).dump().at(6).keys("Down Down Enter");
    const Outcome menu = runhook(validstate, "XX", 2, s);
    EXPECT_EQ(menu.result, 1);
    EXPECT_EQ(menu.text, "AK");
    EXPECT_NE(menu.screen.find("AL Alabama"), std::string::npos);

    Script wide;
    wide.keys("Down Enter");
    // The field's width decides how much of the entry is stored: two columns take the code alone,
    // 24 take "AL Alabama" and 14 blanks.
    EXPECT_EQ(runhook(validstate, "\f                       ", 24, wide).text, "AL Alabama              ");
    EXPECT_EQ(std::string(statetable[52]), "DC Washington, D.C.");
    EXPECT_EQ(statetable[56], nullptr);
}

TEST(Validators, YesNoMenu) {
    Script s;
    s.keys("Down Enter");
    const Outcome o = runhook(yesnomenu, "\f", 1, s);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.text, "N");
    // Without a form feed the hook returns at once and opens no menu.
    const Outcome plain = runhook(yesnomenu, "Y", 1);
    EXPECT_EQ(plain.result, 1);
    EXPECT_EQ(plain.text, "Y");
    EXPECT_EQ(plain.screen, "");
}

}  // namespace
}  // namespace tesk

namespace tesk {
namespace {

// Each rule over a text: accepted, or refused with the message that says the rule.
TEST(Validators, RulesSayWhatTheyAsk) {
    using Rule = int16_t (*)(char*, int16_t, int16_t, int16_t);
    const struct {
        const char* what;
        Rule rule;
        const char* text;
        int16_t result;
        // Amount limits are in cents, so 100 and 50000 read as 1.00 and 500.00. INT32_MIN,
        // INT32_MAX or a null date leaves that side open, and the message then names only the
        // other limit. Blank amounts and dates pass; refusing blanks is left to checkrequired.
        const char* message;
    } cases[] = {
        {"required", [](char* t, int16_t, int16_t, int16_t w) { return checkrequired(t, w, nullptr); }, "  x ", 1,
         nullptr},
        {"required blank", [](char* t, int16_t, int16_t, int16_t w) { return checkrequired(t, w, nullptr); }, "    ", 0,
         "A value is required here."},
        {"required template",
         [](char* t, int16_t, int16_t, int16_t w) { return checkrequired(t, w, "(   )    -    "); }, "(   )    -    ",
         0, "A value is required here."},
        {"amount inside", [](char* t, int16_t, int16_t, int16_t w) { return checkamount(t, w, 100, 50000); }, "  12.50",
         1, nullptr},
        {"amount low", [](char* t, int16_t, int16_t, int16_t w) { return checkamount(t, w, 100, 50000); }, "   0.99", 0,
         "The amount must be from 1.00 to 500.00."},
        {"amount high, thousands",
         [](char* t, int16_t, int16_t, int16_t w) { return checkamount(t, w, INT32_MIN, 100000); }, "1,000.01", 0,
         "The amount must be at most 1,000.00."},
        {"amount negative", [](char* t, int16_t, int16_t, int16_t w) { return checkamount(t, w, -500, INT32_MAX); },
         "  -5.01", 0, "The amount must be at least -5.00."},
        {"amount blank", [](char* t, int16_t, int16_t, int16_t w) { return checkamount(t, w, 100, 200); }, "       ", 1,
         nullptr},
        {"number", [](char* t, int16_t, int16_t, int16_t w) { return checknumber(t, w, 1, 99); }, "100 ", 0,
         "The number must be from 1 to 99."},
        {"number edge", [](char* t, int16_t, int16_t, int16_t w) { return checknumber(t, w, 1, 99); }, "99  ", 1,
         nullptr},
        {"date before",
         [](char* t, int16_t, int16_t, int16_t w) { return checkdaterange(t, w, "01/01/90", "12/31/05"); }, "12/31/89",
         0, "The date must be from 01/01/90 to 12/31/05."},
        {"date across the century",
         [](char* t, int16_t, int16_t, int16_t w) { return checkdaterange(t, w, "01/01/90", "12/31/05"); }, "06/30/01",
         1, nullptr},
        {"date after", [](char* t, int16_t, int16_t, int16_t w) { return checkdaterange(t, w, nullptr, "09/30/88"); },
         "10/01/88", 0, "The date must be on or before 09/30/88."},
        {"date blank", [](char* t, int16_t, int16_t, int16_t w) { return checkdaterange(t, w, "01/01/90", nullptr); },
         "  /  /  ", 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each field is exactly as wide as its text, so the blanks in a case are part of what the
        // rule sees.
        const Outcome o = runhook(c.rule, c.text, int16_t(std::strlen(c.text)));
        EXPECT_EQ(o.result, c.result);
        if (c.message) EXPECT_NE(o.screen.find(c.message), std::string::npos) << o.screen;
        else EXPECT_EQ(o.screen, "");
    }
}

}  // namespace
}  // namespace tesk

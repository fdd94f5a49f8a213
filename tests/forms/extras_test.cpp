// What a program may turn on beyond the classic form: the mouse in the editor, the
// navigation and the bar menu, completion, notes fields and the pick list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/fieldextra.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/navigate.h>
#include <tesk/forms/picklist.h>
#include <tesk/forms/speech.h>
#include <tesk/forms/validators.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>

namespace tesk {
namespace {

std::string screentext(int r, int c, int n) {
    const ScreenGeometry g = screengeometry();
    std::string s;
    for (int i = 0; i < n; i++) s += char(peekb(g.segment, uint16_t(g.pageoffset + (r * 80 + c + i) * 2)));
    return s;
}

template <class F>
Transcript run(Script s, F f) {
    HeadlessHost host(std::move(s));
    return host.runwith([&] {
        coninit(0);
        f();
    });
}

class Extras : public ::testing::Test {
protected:
    void SetUp() override { formsrestart(); }
};

// ---- the mouse

TEST_F(Extras, ClicksReachTheProgramOnlyWithTheMouseOn) {
    for (const bool on : {false, true}) {
        Script s;
        s.click(5, 6).type("k");
        std::vector<KeyCode> got;
        run(s, [&] {
            EXPECT_EQ(mouseon(on), on);
            got.push_back(getkey(noidle));
            if (got.back() == key::mouse) {
                EXPECT_EQ(lastmouse().col, 5);
                EXPECT_EQ(lastmouse().row, 6);
                EXPECT_EQ(lastmouse().kind, MouseInfo::press);
                got.push_back(getkey(noidle));  // the release
                got.push_back(getkey(noidle));
            }
        });
        if (on) EXPECT_EQ(got, (std::vector<KeyCode>{key::mouse, key::mouse, 'k'}));
        else EXPECT_EQ(got, (std::vector<KeyCode>{'k'}));
    }
}

TEST_F(Extras, TwoPressesOnACellSoonAreADoubleClick) {
    Script s;
    s.click(1, 1).click(1, 1).wait(1).click(1, 1).click(2, 1);
    std::vector<bool> twice;
    run(s, [&] {
        mouseon(true);
        for (int i = 0; i < 8; i++)
            if (getkey(noidle) == key::mouse && lastmouse().kind == MouseInfo::press)
                twice.push_back(lastmouse().twice);
    });
    EXPECT_EQ(twice, (std::vector<bool>{false, true, false, false}));
}

TEST_F(Extras, ScriptMouseCommandsAreChecked) {
    const Script s = Script::parse("click 3 4 right\ndrag 1 1 9 2\nwheel down 0 0\n");
    ASSERT_EQ(s.events.size(), 6u);
    EXPECT_EQ(s.events[0].pointer, (MouseEvent{MouseEvent::press, 2, 3, 4}));
    EXPECT_EQ(s.events[3].pointer, (MouseEvent{MouseEvent::drag, 0, 9, 2}));
    EXPECT_EQ(s.events[5].pointer, (MouseEvent{MouseEvent::wheeldown, 0, 0, 0}));
    for (const char* bad : {"click 80 1", "click 1", "click 1 1 fourth", "wheel sideways 1 1", "drag 1 1 2"})
        EXPECT_THROW(Script::parse(bad), std::runtime_error) << bad;
}

char *a, *b, *c;
std::vector<std::string> validated;
int16_t note(char* text, int16_t, int16_t, int16_t width) {
    validated.emplace_back(text, size_t(width));
    return 1;
}

TEST_F(Extras, AClickMovesInAFieldAndToAnother) {
    const FieldDef table[] = {
        {&a, "alpha", 10, 3, 8, nullptr, printfilter, note},
        {&b, "beta", 10, 5, 8, nullptr, printfilter, note},
        {&c, "gamma", 10, 7, 8, nullptr, printfilter, note},
    };
    // In the first field a click on its fourth column puts the typing there; a click on
    // the third field leaves the first (validated, as Tab would) and types at the
    // column clicked; a click on no field comes back to the field it left.
    Script s;
    s.click(13, 3).type("X").click(12, 7).type("Y").click(50, 20).type("Z").keys("Esc Down Enter");
    validated.clear();
    run(s, [&] {
        mouseon(true);
        editkeepsonleave(true);
        allocfields(table, 3);
        EXPECT_EQ(editpage(table, 3, 0), KeyCode(savethisrecord));
        EXPECT_EQ(std::string(a), "alpXa   ");
        EXPECT_EQ(std::string(b), "beta    ");
        EXPECT_EQ(std::string(c), "ZaYma   ");
    });
    ASSERT_GE(validated.size(), 2u);
    EXPECT_EQ(validated[0], "alpXa   ");
}

TEST_F(Extras, TheBarMenuTakesClicksAndTheWheel) {
    static const char* const items[] = {"One", "Two", "Three"};
    Script s;
    s.click(31, 12);  // its third row
    Script w;
    w.wheel(false, 0, 0).wheel(false, 0, 0).keys("Enter");
    int16_t clicked = -1, wheeled = -1;
    run(s, [&] {
        mouseon(true);
        clicked = popmenu(30, 10, items, 3);
    });
    run(w, [&] {
        mouseon(true);
        wheeled = popmenu(30, 10, items, 3);
    });
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(wheeled, 2);
    // With the mouse among the exit keys the wheel ends the menu; a click still chooses.
    int16_t exited = -1, chose = -1;
    const KeyCode exits[] = {key::mouse};
    run(w, [&] {
        mouseon(true);
        menuexitkeys(exits, 1);
        exited = popmenu(30, 10, items, 3);
    });
    EXPECT_EQ(exited, menuexit);
    EXPECT_EQ(menuexitkey(), key::mouse);
    run(s, [&] {
        mouseon(true);
        menuexitkeys(exits, 1);
        chose = popmenu(30, 10, items, 3);
    });
    EXPECT_EQ(chose, 2);
}

// ---- completion

const char* const names[] = {"Acme Corp", "Apex Ltd", "Bolt & Co"};
int16_t completename(const char* text, int16_t typed, char* into, int16_t width) {
    for (const char* n : names)
        if (std::strncmp(n, text, size_t(typed)) == 0) {
            std::memset(into, ' ', size_t(width));
            std::memcpy(into, n, std::min(std::strlen(n), size_t(width)));
            return 1;
        }
    return 0;
}

TEST_F(Extras, CompletionIsShownAndTakenWithRight) {
    const struct {
        const char* keys;
        const char* shown;  // the field after typing "Ap", before the next key
        const char* stored;
    } cases[] = {
        {"Right Enter", "Apex Ltd  ", "Apex Ltd  "},
        {"Enter", "Apex Ltd  ", "Ap        "},
        {"x Enter", "Apex Ltd  ", "Apx       "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.keys);
        formsrestart();
        Script s;
        s.type("Ap").dump().keys(k.keys);
        static char* var;
        const FieldDef f{&var, nullptr, 10, 5, 10, nullptr, printfilter, nullptr};
        std::string stored;
        const Transcript t = run(s, [&] {
            setfieldextra(&var, FieldExtra{completename, 0});
            allocfields(&f, 1);
            editfield(var, 10, 5, 10, 0, printfilter, nullptr);
            stored = var;
        });
        EXPECT_NE(t.dumps.at(0).find(k.shown), std::string::npos);
        EXPECT_EQ(stored, k.stored);
    }
}

// One completion hook for two fields learns whose working copy it has from the buffer
// being edited, and an edit run from within a hook has its own until it ends.
std::vector<const char*> completedfor;
char* firstvar;
char* secondvar;
int16_t completeeither(const char*, int16_t, char*, int16_t) {
    completedfor.push_back(editingbuffer());
    return 0;
}
int16_t editsanother(char*, int16_t, int16_t, int16_t) {
    editfield(secondvar, 10, 7, 10, 0, printfilter, nullptr);
    completedfor.push_back(editingbuffer());
    return 1;
}

TEST_F(Extras, ACompletionKnowsTheBufferBeingEdited) {
    formsrestart();
    Script s;
    s.type("a").keys("Enter").type("b").keys("Enter");
    const FieldDef f[] = {{&firstvar, nullptr, 10, 5, 10, nullptr, printfilter, editsanother},
                          {&secondvar, nullptr, 10, 7, 10, nullptr, printfilter, nullptr}};
    completedfor.clear();
    const char* after = "not asked";
    run(s, [&] {
        setfieldextra(&firstvar, FieldExtra{completeeither, 0});
        setfieldextra(&secondvar, FieldExtra{completeeither, 0});
        allocfields(f, 2);
        editfield(firstvar, 10, 5, 10, 0, printfilter, editsanother);
        after = editingbuffer();
    });
    // "a" typed in the first, "b" in the second (edited by the first's check), then the
    // first's again once the second's edit is over.
    EXPECT_EQ(completedfor, (std::vector<const char*>{firstvar, secondvar, firstvar}));
    EXPECT_EQ(after, nullptr);
}

// Each field's hooks find the context its program gave it: the one being edited, the
// innermost edit's while a hook runs one; a display hook finds it by the buffer.
struct Tally {
    int checked = 0;
    int completed = 0;
};
int16_t tallycomplete(const char*, int16_t, char*, int16_t) {
    static_cast<Tally*>(editingcontext())->completed++;
    return 0;
}
int16_t tallyandeditsecond(char*, int16_t, int16_t, int16_t) {
    static_cast<Tally*>(editingcontext())->checked++;
    editfield(secondvar, 10, 7, 10, 0, printfilter, nullptr);
    static_cast<Tally*>(editingcontext())->checked++;  // the first's again, the second's edit over
    return 1;
}

TEST_F(Extras, HooksFindTheirFieldsContext) {
    formsrestart();
    Script s;
    s.type("ab").keys("Enter").type("c").keys("Enter");
    const FieldDef f[] = {{&firstvar, nullptr, 10, 5, 10, nullptr, printfilter, tallyandeditsecond},
                          {&secondvar, nullptr, 10, 7, 10, nullptr, printfilter, nullptr}};
    Tally first, second;
    void* outside = &first;
    void* bybuffer = nullptr;
    run(s, [&] {
        FieldExtra one{tallycomplete, 0};
        one.context = &first;
        FieldExtra two{tallycomplete, 0};
        two.context = &second;
        setfieldextra(&firstvar, one);
        setfieldextra(&secondvar, two);
        allocfields(f, 2);
        editfield(firstvar, 10, 5, 10, 0, printfilter, tallyandeditsecond);
        outside = editingcontext();
        bybuffer = buffercontext(secondvar);
    });
    EXPECT_EQ(first.completed, 2);   // "a" and "b" in the first
    EXPECT_EQ(second.completed, 1);  // "c" in the second
    EXPECT_EQ(first.checked, 2);
    EXPECT_EQ(second.checked, 0);
    EXPECT_EQ(outside, nullptr);
    EXPECT_EQ(bybuffer, &second);
}

// A notes field's validator finds its context too, on F1 and on leaving.
int16_t tallynote(char*, int16_t, int16_t, int16_t) {
    if (auto* t = static_cast<Tally*>(editingcontext())) t->checked++;
    return 1;
}

TEST_F(Extras, ANotesFieldsValidatorFindsItsContext) {
    formsrestart();
    static char* var;
    const FieldDef f{&var, nullptr, 10, 5, 10, nullptr, printfilter, tallynote};
    Script s;
    s.type("a").keys("F1").type("b").keys("Tab");
    Tally mine;
    run(s, [&] {
        FieldExtra x{nullptr, 3};
        x.context = &mine;
        setfieldextra(&var, x);
        allocfields(&f, 1);
        editnotes(var, 10, 5, 10, 3, tallynote);
    });
    EXPECT_EQ(mine.checked, 2);
}

TEST_F(Extras, AContextAloneIsKept) {
    formsrestart();
    static char* var;
    int mine = 0;
    FieldExtra x;
    x.context = &mine;
    ASSERT_TRUE(setfieldextra(&var, x));
    ASSERT_NE(fieldextra(&var), nullptr);
    EXPECT_EQ(fieldextra(&var)->context, &mine);
    setfieldextra(&var, FieldExtra{});
    EXPECT_EQ(fieldextra(&var), nullptr);
}

// ---- notes

TEST_F(Extras, NotesWrapInsertBreakAndMoveByRow) {
    static char* var;
    const FieldDef f{&var, nullptr, 10, 5, 10, nullptr, printfilter, note};
    Script s;
    // Wrapped at the blank; Enter breaks; Up twice goes to the first row at the same
    // column and typing inserts there.
    s.type("the quick brown").keys("Enter").type("fox").keys("Up Up").type("!").keys("Tab");
    std::vector<std::string> rows;
    std::string stored;
    validated.clear();
    run(s, [&] {
        ASSERT_TRUE(setfieldextra(&var, FieldExtra{nullptr, 3}));
        allocfields(&f, 1);
        EXPECT_EQ(fieldsize(f), noteslength(10, 3));
        EXPECT_EQ(editnotes(var, 10, 5, 10, 3, note), key::down);
        stored = notestext(var, fieldsize(f));
        for (int r = 5; r < 8; r++) rows.push_back(screentext(r, 10, 10));
    });
    EXPECT_EQ(stored, "the! quick brown\nfox");
    EXPECT_EQ(rows, (std::vector<std::string>{"the! quick", "brown     ", "fox       "}));
    EXPECT_EQ(validated.size(), 1u);
}

TEST_F(Extras, NotesRefuseWhatDoesNotFit) {
    static char* var;
    const FieldDef f{&var, nullptr, 10, 5, 4, nullptr, printfilter, nullptr};
    Script s;
    s.type("aaaa bbbb cccc").keys("Enter").type("d").keys("Esc");
    std::string stored;
    const Transcript t = run(s, [&] {
        setfieldextra(&var, FieldExtra{nullptr, 2});
        allocfields(&f, 1);
        editnotes(var, 10, 5, 4, 2, nullptr);
        stored = notestext(var, fieldsize(f));
    });
    // Two rows of four hold "aaaa" and "bbbb"; the rest sounds the error tune.
    EXPECT_EQ(stored, "aaaa bbbb");
    EXPECT_NE(t.text.find("note 98 Hz"), std::string::npos);
}

// ---- the pick list

TEST_F(Extras, PickListFindsPagesAndLeaves) {
    std::vector<std::string> values;
    for (int i = 0; i < 40; i++) values.push_back("item " + std::to_string(100 + i));
    values.push_back("Zebra");
    std::vector<const char*> items;
    for (const auto& v : values) items.push_back(v.c_str());
    const struct {
        const char* what;
        Script s;
        int16_t want;
    } cases[] = {
        {"Enter at the start", Script().keys("Enter"), 3},
        {"Esc", Script().keys("Down Esc"), -1},
        {"PgDn a page", Script().keys("PgDn Enter"), 19},
        {"End, then past it", Script().keys("End Down Enter"), 40},
        {"typed letters, any case", Script().type("zEB").keys("Enter"), 40},
        {"typed letters step by step", Script().type("item 12").keys("Enter"), 20},
        {"a click, then the same again", Script().click(20, 7).wait(1).click(20, 7), 5},
        {"a double click", Script().click(20, 9).click(20, 9), 7},
        {"the wheel, then a click", Script().wheel(false, 20, 5).click(20, 5).wait(1).click(20, 5), 4},
        {"a click outside", Script().click(0, 0), -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        formsrestart();
        int16_t got = -2;
        run(k.s, [&] {
            mouseon(true);
            got = picklist(20, 2, items.data(), int(items.size()), 3);
        });
        EXPECT_EQ(got, k.want);
    }
}

// ---- what a screen reader hears

TEST_F(Extras, AFieldIsHeardByItsLabelKindRuleAndValue) {
    static char* var;
    struct Case {
        const char* row;  // the screen's row 3 before the field, at column 20
        CharFilter filter;
        FieldHook validate;
        FieldExtra extra;
        const char* text;  // the field's 8 characters
        const char* heard;
    };
    const Case cases[] = {
        {"\xBA Surname", printfilter, nullptr, {}, "Varne   ", "Surname, text, Varne"},
        {"\xBA Amount:  ", moneyfilter, moneyright, {}, "   10.00", "Amount, money, up to 21,474,836.47, 10.00"},
        // The last stretch of words before the field, frames and shades left out.
        {"\xB0\xB1 Phone  Home  \xB3", phonefilter, nullptr, {}, "        ", "Home, telephone number, blank"},
        {"", digitfilter, nullptr, {}, "12      ", "Field, digits, 12"},
        {"Ignored",
         upperfilter,
         nullptr,
         {nullptr, 0, "Nickname", "capitals, ten at most"},
         "ALBY    ",
         "Nickname, capitals, ten at most, ALBY"},
        {"Memo", printfilter, nullptr, {nullptr, 2, "", ""}, "a b\n    ", "Memo, notes of 2 rows, a b"},
    };
    for (const Case& k : cases) {
        std::string heard;
        run(Script{}, [&] {
            printat(0, 3, "%s", k.row);
            var = const_cast<char*>(k.text);
            setfieldextra(&var, k.extra);
            heard = fieldwords(var, 20, 3, 8, k.filter, k.validate);
            setfieldextra(&var, FieldExtra{});
        });
        EXPECT_EQ(heard, k.heard) << k.row;
    }
}

TEST_F(Extras, MenusAndPickListsAreHeardOpeningAndAtEachMove) {
    static const char* const items[] = {"  Red", "Green", "Blue"};
    Script s;
    s.say = true;
    s.keys("Down Down Down Enter").wait(1).keys("Down Enter");
    const Transcript t = run(s, [&] {
        menutitle("Colour menu");
        barmenu(10, 2, items, 3);
        picklist(10, 2, items, 3, 0);
    });
    const std::string said = [&] {
        std::string out;
        for (size_t at = 0; (at = t.text.find("say ", at)) != std::string::npos; at = t.text.find('\n', at))
            out += t.text.substr(at, t.text.find('\n', at) - at) + "\n";
        return out;
    }();
    EXPECT_EQ(said,
              "say menu 2 11 \"Colour menu: Red, 1 of 3\"\n"
              "say choice 3 11 \"Green, 2 of 3\"\n"
              "say choice 4 11 \"Blue, 3 of 3\"\n"
              "say choice 4 11 \"Red, 1 of 3\"\n"  // the list turned under the bar
              "say menu 2 11 \"List: Red, 1 of 3\"\n"
              "say choice 3 11 \"Green, 2 of 3\"\n");
}

}  // namespace
}  // namespace tesk

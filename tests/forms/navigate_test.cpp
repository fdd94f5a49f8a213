/*
 * Drives the form editor with scripted keystrokes on a headless host and judges it by return
 * codes, cursor rows in screen dumps, and the rows whose compute hook ran. A test lays out a
 * FieldDef table over the shared buffer pointers, then play starts the console, allocates the
 * fields and runs the test's lambda, in that order. Two-page tests allocate one table and pass its
 * two halves as the pages. The last test builds its host by hand, because there the fields must
 * lack buffers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/navigate.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/headless/headless.h>

namespace tesk {
namespace {

// Buffers that the field tables point at. Some tests read f0 after play has returned, so the run
// must leave the text in place; play itself frees nothing.
char *f0, *f1, *f2, *g0, *g1;
std::vector<std::string> computed;

// Leaves two traces: the row in computed, which gives the order and number of calls, and a '='
// over the first character, so "a" in a field of width 4 becomes "=   ".
int16_t compute(char* text, int16_t, int16_t row, int16_t) {
    computed.push_back(std::to_string(row));
    text[0] = '=';
    return 1;
}

// The row of the hardware cursor in a dump: which field is being edited.
int cursorrow(const std::string& dump) {
    // Skips the 7 characters of "cursor "; stoi then stops at the first non-digit, so what follows
    // the row is ignored. The dump must contain that word.
    const size_t at = dump.find("cursor ") + 7;
    return std::stoi(dump.substr(at));
}

bool shows(const std::string& dump, const char* text) { return dump.find(text) != std::string::npos; }

class Navigate : public ::testing::Test {
protected:
    void SetUp() override {
        formsrestart();
        computed.clear();
    }
    // The console has to be up before allocfields, and the buffers must exist before f runs a form
    // over them.
    template <class F>
    Transcript play(const Script& s, const FieldDef* table, int count, F f) {
        HeadlessHost host(s);
        return host.runwith([&] {
            coninit(0);
            allocfields(table, count);
            f();
        });
    }
    // No test expects -1, so a lambda that never stored its result fails the comparison.
    int16_t result = -1;
};

// Menu choices by position: Enter takes the highlighted item.
const char* const cont = "Enter";            // Continue editing / Edit this record
// Each Down moves the bar one item, so these strings count on a menu that opens with its first
// item highlighted.
const char* const save = "Down Enter";       // Save this record / Skip this record
const char* const quit = "Down Down Enter";  // Quit / Delete this record

TEST_F(Navigate, NothingToEditComputesEachFieldOnce) {
    const FieldDef page[] = {{&f0, "a", 0, 3, 4, nullptr, nullptr, compute},
                             {&f1, "b", 0, 4, 4, nullptr, nullptr, compute},
                             {&f2, "c", 0, 5, 4, nullptr, nullptr, nullptr}};
    const Transcript t = play(Script{}, page, 3, [&] {
        // With no filter on the page there is nowhere to stop, so editpage returns although the
        // script is empty. The third field has no hook and adds nothing to computed.
        EXPECT_EQ(editpage(page, 3, 0), 0x4F00);
        EXPECT_EQ(computed, (std::vector<std::string>{"3", "4"}));
        EXPECT_EQ(editform(nullptr, page, 3), 2);
    });
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(std::string(f0), "=   ");
}

TEST_F(Navigate, EnterWrapsOnOnePageAndUpSkipsFieldsWithoutFilter) {
    const FieldDef page[] = {{&f0, "a", 0, 3, 4, nullptr, printfilter, nullptr},
                             {&f1, "b", 0, 4, 4, nullptr, printfilter, nullptr},
                             {&f2, "c", 0, 5, 4, nullptr, nullptr, compute}};
    Script s;
    // Enter goes from row 3 to 4, then past row 5 back to 3; Up goes from 3 straight to 4, then to
    // 3.
    s.dump().keys("Enter").dump().keys("Enter").dump().keys("Up").dump().keys("Up").dump();
    s.keys("Esc").dump().keys(quit);
    const Transcript t = play(s, page, 3, [&] { result = editform(nullptr, page, 3); });
    // The script asks for six dumps; the transcript holds one more.
    ASSERT_EQ(t.dumps.size(), 7u);
    const int rows[] = {3, 4, 3, 4, 3};  // Enter past the last editable field wraps to 0
    for (int i = 0; i < 5; i++) EXPECT_EQ(cursorrow(t.dumps[size_t(i)]), rows[i]) << i;
    EXPECT_TRUE(shows(t.dumps[5], "Continue editing"));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(computed.size(), 1u);  // passed forward once, skipped directly going back
}

TEST_F(Navigate, TwoPagesFlipAndEndTheFormThroughTheMenu) {
    const FieldDef table[] = {{&f0, "one", 0, 3, 4, nullptr, printfilter, nullptr},
                              {&f1, "two", 0, 4, 4, nullptr, printfilter, nullptr},
                              {&g0, "three", 0, 10, 6, nullptr, printfilter, nullptr},
                              {&g1, "four", 0, 11, 6, nullptr, printfilter, nullptr}};
    Script s;
    // Enter on page 1's last field flips; Esc on page 2; Continue goes to page 2's first field.
    s.keys("Enter Enter").dump().keys("Down Esc").keys(cont).dump().keys("PgUp").dump().keys("F2").keys(save);
    const Transcript t = play(s, table, 4, [&] { result = editform2(nullptr, table, 2, nullptr, table + 2, 2); });
    ASSERT_EQ(t.dumps.size(), 4u);
    EXPECT_EQ(cursorrow(t.dumps[0]), 10);
    // Down had moved to row 11 before Esc, so row 10 here shows that Continue starts the page
    // again instead of returning to the field that was left.
    EXPECT_EQ(cursorrow(t.dumps[1]), 10);
    EXPECT_EQ(cursorrow(t.dumps[2]), 3);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(f0), "one ");  // F2 kept the text
}

TEST_F(Navigate, PageOneWithNothingToEditReachesPageTwoThroughEnd) {
    const FieldDef table[] = {{&f0, "x", 0, 3, 4, nullptr, nullptr, compute},
                              {&g0, "y", 0, 10, 6, nullptr, printfilter, nullptr}};
    Script s;
    // The dump comes before the first key, so the cursor must reach row 10 with no input.
    s.dump().keys("Esc").keys(save);
    const Transcript t = play(s, table, 2, [&] { result = editform2(nullptr, table, 1, nullptr, table + 1, 1); });
    EXPECT_EQ(cursorrow(t.dumps[0]), 10);
    EXPECT_EQ(result, 1);
}

TEST_F(Navigate, NeitherPageHasAnythingToEdit) {
    const FieldDef table[] = {{&f0, "x", 0, 3, 4, nullptr, nullptr, compute},
                              {&g0, "y", 0, 10, 6, nullptr, nullptr, compute}};
    const Transcript t =
        play(Script{}, table, 2, [&] { result = editform2(nullptr, table, 1, nullptr, table + 1, 1); });
    EXPECT_EQ(result, 2);
    // Both pages are passed once, in order: the form ends instead of turning between them for
    // ever.
    EXPECT_EQ(computed, (std::vector<std::string>{"3", "10"}));
}

TEST_F(Navigate, BrowseModeOutcomes) {
    const FieldDef page[] = {{&f0, "rec", 0, 3, 4, nullptr, printfilter, nullptr}};
    const struct {
        const char* keys;
        int16_t result;
    } cases[] = {
        {"Down Enter", 2},            // Skip this record
        {"Down Down Enter", 3},       // Delete this record
        {"Down Down Down Enter", 4},  // Stop searching
        {"Up Enter", 4},              // the bar wraps round to the last item
        {"Enter Esc Down Enter", 1},  // Edit this record, then Save this record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Script s;
        s.dump().keys(c.keys);
        // SetUp runs once for the whole test, so the forms state is reset here for each case;
        // otherwise the heap count below would carry over.
        formsrestart();
        const Transcript t = play(s, page, 1, [&] { result = runform(nullptr, page, 1, 1); });
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(shows(t.dumps[0], "Edit this record"));
        EXPECT_EQ(heapblocks(), 2u);  // the saved screen and the field: nothing left behind
    }
}

TEST_F(Navigate, AFormOverFieldsWithoutBuffersEndsThroughDamageControl) {
    // Gives five calls with different parameters one signature. The two-page forms get the same
    // table for both pages.
    int16_t (*const forms[])(const FieldDef*, int) = {
        [](const FieldDef* t, int n) { return runform(nullptr, t, n, 0); },
        [](const FieldDef* t, int n) { return runform(nullptr, t, n, 1); },
        [](const FieldDef* t, int n) { return editform(nullptr, t, n); },
        [](const FieldDef* t, int n) { return editform2(nullptr, t, n, nullptr, t, n); },
        [](const FieldDef* t, int n) { return runform2(nullptr, t, n, nullptr, t, n, 0); },
    };
    // Static, so that the display hook can count its calls without a capture; a lambda with
    // captures would not convert to the function pointer in the table.
    static int16_t displays;
    const FieldDef page[] = {
        {&f0, "a", 0, 3, 4,
         [](char*, int16_t, int16_t, int16_t) -> int16_t { return displays = int16_t(displays + 1); }, printfilter,
         nullptr},
        {&f1, "b", 0, 4, 4, nullptr, printfilter, nullptr}};
    for (size_t i = 0; i < std::size(forms); i++) {
        for (const bool released : {false, true}) {
            SCOPED_TRACE(std::to_string(i) + (released ? " released" : " never allocated"));
            formsrestart();
            displays = 0;
            // Clears pointers left by the previous pass, which could otherwise pass for allocated
            // buffers.
            f0 = f1 = nullptr;
            Script s;
            // Answers the "press any key" prompt one second in.
            s.at(1).key(keystroke::enter);
            HeadlessHost host(s);
            const Transcript t = host.runwith([&] {
                coninit(0);
                if (released) {
                    allocfields(page, 2);
                    freefields(page, 2);
                }
                forms[i](page, 2);
                ADD_FAILURE() << "the form returned";
            });
            EXPECT_EQ(t.status, 255);
            EXPECT_EQ(t.output, "\a\n*** error: field not allocated\n\n*** press any key ");
            // The missing buffer has to be noticed before the first field's display hook is
            // called.
            EXPECT_EQ(displays, 0);
            EXPECT_TRUE(guardintact());
        }
    }
}

}  // namespace
}  // namespace tesk

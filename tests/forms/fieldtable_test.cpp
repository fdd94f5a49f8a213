/*
 * Checks how allocfields, resetfields and freefields manage the text buffers behind a FieldDef
 * table, and how the program ends on a fatal field error. The bodies run inside
 * HeadlessHost::runwith, which plays the scripted keys and hands back a Transcript with the exit
 * status and output. Field pointers are declared outside the lambda, so they can still be read
 * after a run that ended in an error. The allocation state outlives a single test, which is why
 * the fixture calls formsrestart first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <tesk/console/state.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>

namespace tesk {
namespace {

class FieldTable : public ::testing::Test {
protected:
    void SetUp() override { formsrestart(); }
};

std::string text(const char* buf) { return buf; }

TEST_F(FieldTable, BuffersHoldTheInitialTextPaddedOrCut) {
    const std::string sixtythree(63, 'w');
    char *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
    // The fifth value sets the buffer length: 8 pads "abc", 30 cuts the long text, 0 gives an
    // empty string. A width of -15 gives 80 characters here, so the 63 letters get 17 blanks.
    const FieldDef table[] = {
        {&a, "abc", 0, 0, 8, nullptr, nullptr, nullptr},
        {&b, "this initial text is far longer than thirty", 0, 1, 30, nullptr, nullptr, nullptr},
        {&c, "anything", 0, 2, 0, nullptr, nullptr, nullptr},
        {&d, sixtythree.c_str(), 0, 3, -15, nullptr, nullptr, nullptr},
        {&e, nullptr, 0, 4, 6, nullptr, nullptr, nullptr},
    };
    HeadlessHost host{Script{}};
    host.runwith([&] {
        allocfields(table, 5);
        EXPECT_EQ(text(a), "abc     ");
        EXPECT_EQ(text(b), "this initial text is far longe");
        EXPECT_EQ(text(c), "");
        EXPECT_EQ(text(d), sixtythree + std::string(17, ' '));
        EXPECT_EQ(text(e), "      ");
        // Each block takes its text length plus five bytes: 8 + 5, 30 + 5, 0 + 5, 80 + 5 and 6 +
        // 5.
        EXPECT_EQ(heapinuse(), size_t(13 + 35 + 5 + 85 + 11));

        // Exactly the 80 text characters are overwritten, so the terminating zero stays for text()
        // to find.
        std::memset(d, 'z', 80);
        std::memcpy(a, "changed!", 8);
        resetfields(table, 5);
        EXPECT_EQ(text(a), "abc     ");
        EXPECT_EQ(text(d), sixtythree + std::string(17, ' '));

        freefields(table, 5);
        EXPECT_EQ(heapinuse(), 0u);
        // A released field points at the shared guard area, not at null; a late write lands where
        // checkguard can notice it.
        for (char* p : {a, b, c, d, e}) EXPECT_EQ(p, damageguard());
        freefields(table, 5);  // the second time does nothing
        EXPECT_EQ(a, damageguard());
        EXPECT_EQ(checkguard(), 0);
    });
}

TEST_F(FieldTable, OneFlagForTheWholeProgram) {
    char *a = nullptr, *b = nullptr;
    const FieldDef first[] = {{&a, "x", 0, 0, 4, nullptr, nullptr, nullptr}};
    const FieldDef second[] = {{&b, "y", 0, 0, 4, nullptr, nullptr, nullptr}};
    HeadlessHost host{Script{}};
    host.runwith([&] {
        allocfields(first, 1);
        allocfields(second, 1);
        freefields(first, 1);
        EXPECT_EQ(a, damageguard());
        freefields(second, 1);  // the flag is already clear: the buffer stays
        EXPECT_EQ(text(b), "y   ");
        EXPECT_EQ(heapblocks(), 1u);
    });
}

// Keys typed before the fatal error are thrown away; the one after the prompt ends it.
Script typedahead() {
    Script s;
    s.type("ab").at(5).key(keystroke::enter);
    return s;
}

TEST_F(FieldTable, WriteIntoAReleasedFieldIsCaught) {
    char* a = nullptr;
    const FieldDef table[] = {{&a, "abc", 0, 0, 8, nullptr, nullptr, nullptr}};
    // Static, because the hook lambda captures nothing and can reach only variables of static
    // duration. They are reset by hand below, since they keep their values if the test runs again.
    static bool hookran, startedinhook;
    hookran = startedinhook = false;
    HeadlessHost host(typedahead());
    const Transcript t = host.runwith([&] {
        coninit(0);
        setdamagehook([] {
            hookran = true;
            startedinhook = console.started != 0;
        });
        allocfields(table, 1);
        freefields(table, 1);
        // After freefields, a equals damageguard(), so this changes the guard itself and
        // checkguard must end the program.
        a[0] = 'X';
        checkguard();
        ADD_FAILURE() << "checkguard returned";
    });
    EXPECT_EQ(t.status, 255);
    EXPECT_EQ(t.output, "\a\n*** error: Dravon v. 3.0\n\n*** assignment to unallocated field\n\n*** press any key ");
    EXPECT_TRUE(hookran);
    EXPECT_TRUE(startedinhook);
    // The time is in microseconds: Enter is scripted at second 5.
    EXPECT_GE(t.elapsed, 5'000000);  // "ab" did not end it
    // The hook saw the console started and here it is stopped, so the hook has to run before the
    // console shuts down.
    EXPECT_EQ(console.started, 0);
    // The prompt is seen on the user's screen, at the bottom.
    EXPECT_NE(t.dumps.back().find("*** press any key"), std::string::npos);
}

TEST_F(FieldTable, NoMemoryForABuffer) {
    char *a = nullptr, *b = nullptr;
    const FieldDef table[] = {{&a, "abc", 0, 0, 8, nullptr, nullptr, nullptr},
                              {&b, "def", 0, 1, 8, nullptr, nullptr, nullptr}};
    HeadlessHost host(typedahead());
    const Transcript t = host.runwith([&] {
        coninit(0);
        // The first allocation serves a, the second, for b, fails.
        heapfailat(2);
        allocfields(table, 2);
    });
    EXPECT_EQ(t.status, 255);
    EXPECT_EQ(t.output, "\a\n*** error: alloc field: out of memory\n\n*** press any key ");
    EXPECT_EQ(text(a), "abc     ");  // allocated before it: not released
}

TEST_F(FieldTable, DamageControlWithoutHookOrConsole) {
    HeadlessHost host(typedahead());
    const Transcript t = host.runwith([] { damagecontrol("field size violation: %d [%s]", 8, "abc"); });
    EXPECT_EQ(t.status, 255);
    EXPECT_EQ(t.output, "\a\n*** error: field size violation: 8 [abc]\n\n*** press any key ");
    EXPECT_EQ(t.text.find("bell"), t.text.rfind("bell"));  // one bell, from the message
}

}  // namespace
}  // namespace tesk

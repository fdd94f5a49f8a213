/*
 * Checks that fieldtext turns a blank-padded field buffer into a trimmed string. One test feeds it
 * literals, the other buffers made by allocfields and rewritten by moneyright.
 */
#include <gtest/gtest.h>

#include <string>

#include <tesk/console/state.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/fieldtext.h>
#include <tesk/forms/validators.h>
#include <tesk/host/headless/headless.h>

namespace tesk {
namespace {

// Just the space character is trimmed: inner blanks and tabs stay, and a blank or null buffer
// gives an empty string.
TEST(FieldText, TrimsTheBlanksAtBothEndsOnly) {
    const struct {
        const char* buffer;
        const char* want;
    } cases[] = {
        {"Ada Lovelace                  ", "Ada Lovelace"},
        {"      1,234.56 ", "1,234.56"},
        {"  two  words  ", "two  words"},
        {"IA", "IA"},
        {"     ", ""},
        {"", ""},
        {"\t tab kept\t ", "\t tab kept\t"},
        {nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fieldtext(c.buffer), c.want) << (c.buffer ? c.buffer : "(null)");
}

// The text of real field buffers: padded by allocfields, set right by a money hook.
TEST(FieldText, ReadsAllocatedAndRewrittenFields) {
    // There is no fixture here, so the console and forms state left by earlier tests is cleared by
    // hand.
    console = ConsoleState{};
    formsrestart();
    char *name = nullptr, *paid = nullptr, *note = nullptr;
    const FieldDef table[] = {
        {&name, "Ada Lovelace", 0, 0, 30, nullptr, nullptr, nullptr},
        {&paid, "1234.5", 0, 1, 15, nullptr, nullptr, nullptr},
        {&note, "a wide field", 0, 2, -15, nullptr, nullptr, nullptr},
    };
    HeadlessHost host{Script{}};
    host.runwith([&] {
        allocfields(table, 3);
        EXPECT_EQ(fieldtext(name), "Ada Lovelace");
        EXPECT_EQ(fieldtext(note), "a wide field");
        // Position and width repeat the table entry of paid; "1234.5" becomes "1,234.50" inside
        // the same buffer.
        moneyright(paid, 0, 1, 15);
        EXPECT_EQ(fieldtext(paid), "1,234.50");
        // The result is an own copy, so it must outlive the buffer that freefields releases.
        const std::string kept = fieldtext(name);
        freefields(table, 3);
        EXPECT_EQ(kept, "Ada Lovelace");
    });
}

}  // namespace
}  // namespace tesk

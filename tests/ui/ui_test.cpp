// The face over the forms library: the same form as the field tables give, captured
// checks, nested forms, typed values, and the mistakes it reports as exceptions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/design/design.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/fieldtext.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/navigate.h>
#include <tesk/forms/validators.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/pc.h>
#include <tesk/ui/ui.h>

#include "tests/screen.h"

namespace tesk {
namespace {

using namespace std::chrono_literals;
using ui::Kind;

const char* const carddesign = R"(text

  ╔══════════════════════════════════════════════╗
  ║  Name                                        ║
  ║  State                                       ║
  ║  Paid                                        ║
  ╚══════════════════════════════════════════════╝
end
attr 07
attr 0F rows 2-4 cols 3-10
)";

class Face : public ::testing::Test {
protected:
    void SetUp() override {
        formsrestart();
        dir = std::filesystem::temp_directory_path() / ("tesk-ui-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    Transcript play(const Script& s, const std::function<int()>& program) {
        formsrestart();
        HeadlessHost host(s);
        return host.run(program);
    }

    // The card's image compiled into a file, as a program's build makes it.
    std::string imagefile() {
        ImageBytes bytes;
        DesignError e;
        EXPECT_TRUE(compiledesign(carddesign, bytes, e)) << e.message;
        const std::string path = (dir / "CARD.S").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    std::filesystem::path dir;
};

char *name, *state, *paid;

TEST_F(Face, AFormOnTheFaceRunsAsTheSameFieldTableDoes) {
    const std::string image = imagefile();
    Script s;
    // A state the table lacks fills the field, which ends it: the state menu, and its second entry.
    s.dump().keys("F1").dump().wait(5).type("Ada Lovelace").keys("Enter").type("zz").dump();
    s.keys("Down Enter F1").dump().wait(5).type("1234.5").keys("Enter").dump().keys("Esc Down Enter").dump();

    // The face lays an amount out from the left, after its check too.
    const FieldHook amount = [](char* text, int16_t col, int16_t row, int16_t width) -> int16_t {
        return moneyright(text, col, row, width) && moneyleft(text, col, row, width);
    };
    const Transcript faithful = play(s, [&] {
        const FieldDef card[] = {
            {&name, "", 17, 2, 30, nullptr, printfilter, nullptr},
            {&state, "IA", 17, 3, 2, nullptr, upperfilter, validstate},
            {&paid, "0.00", 17, 4, 15, moneyleft, moneyfilter, amount},
        };
        coninit(0);
        allocfields(card, 3);
        const int16_t r = runform(image.c_str(), card, 3, 0);
        conclose();
        stdprintf("%d %s|%s|%s\n", r, fieldtext(name).c_str(), fieldtext(state).c_str(), fieldtext(paid).c_str());
        freefields(card, 3);
        return 0;
    });

    int64_t cents = 0;
    const Transcript face = play(s, [&] {
        ui::Result r;
        ui::Form card(ui::Screen::file(image));
        {
            const ui::Console console;
            card.add("name", Kind::text, 17, 2, 30);
            card.add("state", Kind::state, 17, 3).initial("IA");
            card.add("paid", Kind::money, 17, 4, 15).initial("0.00");
            r = card.run();
        }
        cents = card.field("paid").cents();
        stdprintf("%d %s|%s|%s\n", int(r), card.field("name").text().c_str(), card.field("state").text().c_str(),
                  card.field("paid").text().c_str());
        return 0;
    });
    EXPECT_EQ(face.status, 0);
    EXPECT_EQ(face.output, "1 Ada Lovelace|AL|1,234.50\n");
    EXPECT_EQ(face.text, faithful.text);
    EXPECT_EQ(cents, 123450);
    ASSERT_EQ(face.dumps.size(), 6u);
    EXPECT_NE(face.dumps[0].find("║  Name"), std::string::npos);
    EXPECT_NE(face.dumps[1].find("Could be anything!"), std::string::npos);
    EXPECT_NE(face.dumps[2].find("AL Alabama"), std::string::npos);
    EXPECT_NE(face.dumps[3].find("Enter $ amount"), std::string::npos);
}

// An inventory screen whose supplier field opens a supplier form for a code it does not
// know: checks that capture, a form run from inside another's check, typed values.
TEST_F(Face, ChecksCaptureTheirContextAndMayRunAnotherForm) {
    struct Supplier {
        std::string name, phone;
        std::optional<std::chrono::year_month_day> since;
        bool active = false;
    };
    std::map<std::string, Supplier> suppliers{{"GLOBE", {"Globe Tools", "", std::nullopt, true}}};
    int64_t limit = 50000;
    int refusals = 0;

    Script s;
    s.type("WIDGET").keys("Enter").type("12").keys("Enter").type("999.99").keys("Enter").dump().wait(5);
    s.type("12.5").keys("Enter").type("acme").keys("Enter").dump();
    // The supplier form, over the inventory screen: its code filled in already.
    s.keys("Enter").type("Acme Parts").keys("Enter").type("5554101234");
    s.type("093088").type("y").dump().keys("Esc Down Enter");
    s.dump().keys("Esc Down Enter");

    ui::Form inventory;
    const Transcript t = play(s, [&] {
        const ui::Console console;
        inventory.add("item", Kind::upper, 10, 2, 10);
        inventory.add("quantity", Kind::digits, 10, 3, 5).initial("0");
        inventory.add("price", Kind::money, 10, 4, 12).check([&](const ui::Value& v) -> std::string {
            if (v.cents() <= limit) return "";
            refusals++;
            return "At most " + ui::moneytext(limit) + "a piece";
        });
        inventory.add("supplier", Kind::upper, 10, 5, 6).help("The supplier's code").check([&](const ui::Value& v) {
            const std::string code = v.text();
            if (suppliers.count(code)) return std::string();
            ui::Form form;
            form.add("code", Kind::upper, 40, 10, 6).settext(code);
            form.add("name", Kind::text, 40, 11, 20).check([](const ui::Value& n) {
                return n.text().empty() ? "A name, please" : "";
            });
            form.add("phone", Kind::telephone, 40, 12);
            form.add("since", Kind::date, 40, 13);
            form.add("active", Kind::yesno, 40, 14);
            if (form.run() != ui::Result::save) return std::string("No such supplier");
            suppliers[form.field("code").text()] = {form.field("name").text(), form.field("phone").text(),
                                                    form.field("since").date(), form.field("active").yes()};
            return std::string();
        });
        return int(inventory.run());
    });
    EXPECT_EQ(t.status, 1) << t.text;
    EXPECT_EQ(refusals, 1);
    ASSERT_GE(t.dumps.size(), 3u);
    EXPECT_NE(t.dumps[0].find("At most 500.00 a piece"), std::string::npos) << t.dumps[0];
    EXPECT_NE(t.dumps[2].find("Acme Parts"), std::string::npos);
    // The supplier form gone, the inventory's screen is back as it was.
    EXPECT_EQ(t.dumps[3].find("Acme Parts"), std::string::npos) << t.dumps[3];
    EXPECT_NE(t.dumps[3].find("ACME"), std::string::npos);
    EXPECT_EQ(inventory.field("item").text(), "WIDGET");
    EXPECT_EQ(inventory.field("quantity").text(), "12");
    EXPECT_EQ(inventory.field("price").cents(), 1250);
    EXPECT_EQ(inventory.field("supplier").text(), "ACME");
    ASSERT_EQ(suppliers.count("ACME"), 1u);
    const Supplier& acme = suppliers["ACME"];
    EXPECT_EQ(acme.name, "Acme Parts");
    EXPECT_EQ(acme.phone, "(555) 410-1234");
    EXPECT_EQ(acme.since, std::chrono::year_month_day(1988y / 9 / 30));
    EXPECT_TRUE(acme.active);
    EXPECT_EQ(heapblocks(), 0u);
}

// Two pages with fields at the same places, each field's check its own, a total the
// program works out as the cursor passes, and a date left blank.
TEST_F(Face, TwoPagesAndAWorkedOutTotal) {
    std::vector<std::string> checked;
    const auto note = [&](const char* what) {
        return [&checked, what](const ui::Value&) {
            checked.push_back(what);
            return std::string();
        };
    };
    ui::Form first, second;
    first.add("a", Kind::money, 10, 3, 10).check(note("a"));
    first.add("b", Kind::money, 10, 4, 10).check(note("b"));
    first.add("total", Kind::money, 10, 5, 10).compute([&](ui::Field& total) {
        total.setcents(first.field("a").cents() + first.field("b").cents());
    });
    second.add("note", Kind::text, 10, 3, 20).check(note("note"));
    second.add("due", Kind::date, 10, 4);  // left blank: no date yet, and no complaint
    EXPECT_THROW(first.run(first), ui::Error);

    Script s;
    s.type("1.50").keys("Enter").type("2.25").keys("Enter").type("hi").keys("Enter Enter").dump();
    s.keys("PgUp").dump().keys("Esc Down Enter");
    const Transcript t = play(s, [&] {
        const ui::Console console;
        return int(first.run(second));
    });
    EXPECT_EQ(t.status, 1) << t.text;
    // Each field checked once, as it was finished; Esc checks nothing, and the save does
    // not check again a text that has passed.
    EXPECT_EQ(checked, (std::vector<std::string>{"a", "b", "note"}));
    EXPECT_EQ(first.field("total").cents(), 375);
    EXPECT_EQ(second.field("note").text(), "hi");
    EXPECT_EQ(second.field("due").date(), std::nullopt);
    ASSERT_EQ(t.dumps.size(), 3u);
    // Off the end of page 2 back to page 1, its total worked out; PgUp to page 2.
    EXPECT_NE(t.dumps[0].find("3.75"), std::string::npos) << t.dumps[0];
    EXPECT_NE(t.dumps[1].find("hi"), std::string::npos) << t.dumps[1];
}

// A choice field: a value typed in any case is taken as the list spells it; a start of one
// opens the pick list there; F1 opens it too, and Esc leaves it with the field as it was.
TEST_F(Face, AChoiceIsTypedOrPicked) {
    ui::Form f;
    ui::Field& unit = f.add("unit", Kind::choice, 10, 3, 8).choices({"box", "crate", "dozen", "each", "pallet"});
    ui::Field& pack = f.add("pack", Kind::choice, 10, 4, 8).choices({"box", "crate", "dozen", "each", "pallet"});
    ui::Field& other = f.add("other", Kind::choice, 10, 5, 8).choices({"box", "crate"});
    {
        // Choices on a field of another kind, too wide, or none at all; an initial text
        // outside them, given before or after.
        ui::Form bad;
        EXPECT_THROW(bad.add("x", Kind::text, 10, 6, 4).choices({"a"}), ui::Error);
        EXPECT_THROW(bad.add("y", Kind::choice, 10, 7, 3).choices({"crate"}), ui::Error);
        EXPECT_THROW(bad.run(), ui::Error);  // y has no choices
        EXPECT_THROW(bad.show(), ui::Error);
        EXPECT_THROW(bad.add("z", Kind::choice, 10, 8, 5).choices({"box"}).initial("crate"), ui::Error);
        EXPECT_THROW(bad.add("w", Kind::choice, 10, 9, 5).initial("crate").choices({"box"}), ui::Error);
        EXPECT_NO_THROW(bad.add("v", Kind::choice, 10, 10, 5).choices({"box"}).initial("box").initial(""));
        // The choices given with the field: a fault is thrown by add, the field not added.
        const size_t fields = bad.fields().size();
        EXPECT_THROW(bad.add("u", std::vector<std::string>{}, 10, 11), ui::Error);
        EXPECT_THROW(bad.add("u", {"box", "crate"}, 10, 11, 3), ui::Error);
        EXPECT_EQ(bad.fields().size(), fields);
        EXPECT_EQ(bad.add("u", {"box", "crate"}, 10, 11).width(), 5);
    }
    ui::Field& season = f.add("season", Kind::choice, 10, 8, 6).choices({"hiver", "\x82t\x82"});

    Script s;
    s.type("DOZEN").keys("Enter").type("pa").keys("Enter").dump().keys("Enter");
    s.keys("F1").dump().keys("Esc").type("crate").keys("Enter");
    s.key(0x90).type("T").key(0x90).keys("Enter Esc Down Enter");  // ÉTÉ
    const Transcript t = play(s, [&] {
        const ui::Console console;
        return int(f.run());
    });
    EXPECT_EQ(t.status, 1) << t.text;
    EXPECT_EQ(unit.text(), "dozen");
    EXPECT_EQ(pack.text(), "pallet");
    EXPECT_EQ(other.text(), "crate");
    EXPECT_EQ(season.text(), "\x82t\x82");  // été, as the list spells it
    ASSERT_EQ(t.dumps.size(), 3u);
    EXPECT_NE(t.dumps[0].find("pallet"), std::string::npos);  // the list, its bar on pallet
    EXPECT_NE(t.dumps[1].find("crate"), std::string::npos);   // the list of the third field
}

TEST_F(Face, ValuesSetAndReadByType) {
    ui::Form f;
    ui::Field& amount = f.add("amount", Kind::money, 0, 0, 10);
    amount.setcents(-123456);
    EXPECT_EQ(amount.cents(), -123456);
    EXPECT_EQ(amount.value().text(), "-1,234.56");
    amount.setcents(0);
    EXPECT_EQ(amount.text(), "0.00");
    ui::Field& when = f.add("when", Kind::date, 0, 1);
    EXPECT_EQ(when.date(), std::nullopt);
    for (const auto d : {1980y / 1 / 1, 1999y / 12 / 31, 2000y / 2 / 29, 2079y / 12 / 31}) {
        when.setdate(d);
        EXPECT_EQ(when.date(), d);
    }
    EXPECT_EQ(when.text(), "12/31/79");
    ui::Field& ok = f.add("ok", Kind::yesno, 0, 2);
    EXPECT_FALSE(ok.yes());
    ok.setyes(true);
    EXPECT_TRUE(ok.yes());
    ui::Field& code = f.add("code", Kind::upper, 0, 3, 6).initial("ab c");
    EXPECT_EQ(code.text(), "AB C");
    code.settext("zz");
    f.reset();
    EXPECT_EQ(code.text(), "AB C");
    EXPECT_EQ(f.add("phone", Kind::telephone, 0, 4).text(), "(   )    -");

    // Digits as a number; a four-digit year, before 1980 too.
    ui::Field& number = f.add("number", Kind::digits, 0, 5, 5);
    EXPECT_EQ(number.number(), std::nullopt);
    number.settext(" 0420");
    EXPECT_EQ(number.number(), 420);
    number.settext("1 2");
    EXPECT_THROW(number.number(), ui::Error);
    EXPECT_THROW(amount.number(), ui::Error);
    ui::Field& joined = f.add("joined", Kind::longdate, 0, 6);
    EXPECT_EQ(joined.width(), 10);
    EXPECT_EQ(joined.date(), std::nullopt);
    for (const auto d : {1975y / 3 / 1, 1900y / 2 / 28, 2000y / 2 / 29, 2150y / 12 / 31}) {
        joined.setdate(d);
        EXPECT_EQ(joined.date(), d);
    }
    EXPECT_EQ(joined.text(), "12/31/2150");
    EXPECT_EQ(ui::longdatetext(1975y / 3 / 1), "03/01/1975");
    joined.settext("02/29/1900");
    EXPECT_THROW(joined.date(), ui::Error);
}

// What a user of a form meets: the save checks every field, the fields the user skipped
// and the required ones too, and goes to the first at fault; a refused text stays to be
// mended; Esc leaves any field for the menu.
TEST_F(Face, TheSaveChecksEveryFieldAndARefusedTextStays) {
    const std::vector<std::string> members{"1001"};
    int64_t fees = -1;
    const auto form = [&](ui::Form& f) {
        f.add("name", Kind::text, 10, 2, 30).required();
        f.add("member", Kind::digits, 10, 3, 5).check([&](const ui::Value& v) {
            for (const std::string& m : members)
                if (v.text() == m) return std::string();
            return "No member " + v.text();
        });
        f.add("fees", Kind::money, 10, 4, 10).check([](const ui::Value& v) {
            return v.cents() < 0 ? "The fees cannot be below 0.00" : "";
        });
        f.add("title", Kind::text, 10, 5, 50).check([](const ui::Value& v) {
            return v.text().find("xx") != std::string::npos ? "Not xx" : "";
        });
    };
    const auto cursor = [](const std::string& dump) { return dump.substr(0, dump.find(", shape")); };

    {
        // The name skipped with Tab, the member typed and left with Tab (checked there,
        // refused); the save goes to the name, then to the member.
        Script s;
        s.keys("Tab").type("77").keys("Tab").dump().wait(5);
        s.type("1001").keys("Tab Esc Down Enter").dump().wait(5).dump();
        s.type("Ada").keys("Esc Down Enter");
        ui::Form f;
        form(f);
        const Transcript t = play(s, [&] {
            const ui::Console console;
            return int(f.run());
        });
        EXPECT_EQ(t.status, 1) << t.text;
        ASSERT_GE(t.dumps.size(), 3u);
        EXPECT_NE(t.dumps[0].find("No member 77"), std::string::npos) << t.dumps[0];
        EXPECT_NE(t.dumps[1].find("This field must be filled in"), std::string::npos) << t.dumps[1];
        EXPECT_EQ(cursor(t.dumps[2]), "mode 3, 25x80, cursor 2,10");  // on the name
        EXPECT_EQ(f.field("name").text(), "Ada");
        EXPECT_EQ(f.field("member").number(), 1001);
    }
    {
        // A refused amount and title stay as typed, the reason shown; typed over, the text
        // is replaced, and a key that moves first mends it.
        Script s;
        s.type("Ada").keys("Enter").type("1001").keys("Enter F9").type("-5").keys("Enter").dump().wait(5).dump();
        s.type("12").keys("Enter").type("The long title of a book, xx").keys("Enter").wait(5).dump();
        s.keys("End Backspace Backspace").type("ok").keys("Enter Esc Down Enter");
        ui::Form f;
        form(f);
        const Transcript t = play(s, [&] {
            const ui::Console console;
            const int r = int(f.run());
            fees = f.field("fees").cents();
            return r;
        });
        EXPECT_EQ(t.status, 1) << t.text;
        ASSERT_GE(t.dumps.size(), 3u);
        EXPECT_NE(t.dumps[0].find("The fees cannot be below 0.00"), std::string::npos) << t.dumps[0];
        EXPECT_NE(t.dumps[1].find("          -5.00     "), std::string::npos) << t.dumps[1];
        EXPECT_NE(t.dumps[2].find("The long title of a book, xx"), std::string::npos) << t.dumps[2];
        EXPECT_EQ(fees, 1200);
        EXPECT_EQ(f.field("title").text(), "The long title of a book, ok");
    }
    {
        // Esc from a field whose check refuses it: the menu, and Quit leaves, the refused
        // text gone back; Save reports the field and goes on editing.
        Script s;
        s.type("Ada").keys("Enter F9").type("55").keys("Enter").wait(5).keys("Esc").dump();
        s.keys("Down Enter").dump().wait(5).keys("Esc Down Down Enter");
        ui::Form f;
        form(f);
        f.field("member").initial("1001");
        const Transcript t = play(s, [&] {
            const ui::Console console;
            return int(f.run());
        });
        EXPECT_EQ(t.status, 2) << t.text;
        ASSERT_GE(t.dumps.size(), 2u);
        EXPECT_NE(t.dumps[0].find("Save this record"), std::string::npos) << t.dumps[0];
        EXPECT_NE(t.dumps[1].find("No member 55"), std::string::npos) << t.dumps[1];
        EXPECT_EQ(f.field("member").text(), "1001");
        EXPECT_EQ(f.field("name").text(), "Ada");  // passed: kept
    }
    {
        // checkonleave off: Tab passes a refused text by; the save still stops on it.
        Script s;
        s.keys("Tab").type("77").keys("Tab").dump().keys("Esc Down Enter").dump().wait(5);
        s.keys("Esc Down Down Enter");
        ui::Form f;
        form(f);
        f.checkonleave(false);
        f.field("name").initial("Ada");
        const Transcript t = play(s, [&] {
            const ui::Console console;
            return int(f.run());
        });
        EXPECT_EQ(t.status, 2) << t.text;
        ASSERT_GE(t.dumps.size(), 2u);
        EXPECT_EQ(t.dumps[0].find("No member"), std::string::npos) << t.dumps[0];
        EXPECT_EQ(cursor(t.dumps[0]), "mode 3, 25x80, cursor 4,10");
        EXPECT_NE(t.dumps[1].find("No member 77"), std::string::npos) << t.dumps[1];
    }
}

// The save looks at both pages of a form and goes to the page of the field at fault.
TEST_F(Face, TheSaveGoesToTheOtherPageForItsFault) {
    ui::Form first, second;
    first.add("title", Kind::text, 10, 3, 20).initial("Dune");
    second.add("shelf", Kind::upper, 40, 3, 4);
    second.add("note", Kind::text, 10, 3, 20).required("A note, please");
    Script s;
    s.keys("Esc Down Enter").dump().wait(5).type("ok").keys("Esc Down Enter");
    const Transcript t = play(s, [&] {
        const ui::Console console;
        return int(first.run(second));
    });
    EXPECT_EQ(t.status, 1) << t.text;
    ASSERT_GE(t.dumps.size(), 1u);
    EXPECT_NE(t.dumps[0].find("A note, please"), std::string::npos) << t.dumps[0];
    EXPECT_EQ(second.field("note").text(), "ok");
    EXPECT_EQ(first.field("title").text(), "Dune");
}

// A form without fields shows its screen; a menu is placed by its frame or centred, and
// Esc leaves it with none.
TEST_F(Face, ABareFormShowsItsScreenAndAMenuLeavesWithEsc) {
    ui::Form bare(ui::Screen::design(carddesign));
    std::vector<int> chosen;
    Script s2;
    s2.dump().keys("Down Enter").dump().keys("Esc");
    const Transcript u = play(s2, [&] {
        const ui::Console console;
        bare.show();
        chosen.push_back(ui::menu({"Members", "Loans", "Quit"}, 5, 10));
        chosen.push_back(ui::menu({"Members", "Loans", "Quit"}));
        return 0;
    });
    EXPECT_EQ(u.status, 0) << u.text;
    EXPECT_EQ(chosen, (std::vector<int>{1, ui::none}));
    ASSERT_GE(u.dumps.size(), 2u);
    EXPECT_NE(u.dumps[0].find("║  Name"), std::string::npos) << u.dumps[0];
    // The frame's corner at column 5 of row 10: the row's sixth character.
    const auto row = [](const std::string& dump, int r) {
        size_t at = dump.find('\n') + 1;
        for (int i = 0; i < r; i++) at = dump.find('\n', at) + 1;
        return dump.substr(at, dump.find('\n', at) - at);
    };
    EXPECT_EQ(row(u.dumps[0], 10).find("     ╔"), 0u) << u.dumps[0];
    // Centred: "Members" and its frame, 11 wide, from column 34 of row 10.
    EXPECT_EQ(row(u.dumps[1], 10).find("╔"), 34u) << u.dumps[1];
}

// A code above 127 typed into a text or upper field is taken when the PC's page has a
// letter there; an upper field gives the page's own capital. Set by the program, any code
// stands in text, and an upper field's letters are capitals all the same.
TEST_F(Face, TextKindsTakeTheLettersOfThePCsCodePage) {
    const struct {
        int page;
        Kind kind;
        uint8_t typed;
        const char* kept;
    } cases[] = {
        {437, Kind::text, 0x82, "\x82"},   // é
        {437, Kind::upper, 0x82, "\x90"},  // É
        {437, Kind::upper, 0x9B, ""},      // ¢, no letter
        {850, Kind::upper, 0x9B, "\x9D"},  // ø, Ø
        {850, Kind::text, 0xE1, "\xE1"},   // ß, with no capital of its own
        {866, Kind::upper, 0xA0, "\x80"},  // а, А
        {866, Kind::text, 0xB3, ""},       // a line of a box
        {850, Kind::digits, 0x82, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(c.typed));
        Script s;
        s.key(c.typed).keys("Esc Enter");
        ui::Form f;
        play(s, [&] {
            setcodepage(c.page);
            const ui::Console console;
            f.add("f", c.kind, 10, 3, 4);
            return int(f.run());
        });
        EXPECT_EQ(f.field("f").text(), c.kept);
        if (c.kind == Kind::upper) {
            f.field("f").settext("\xB3\x82\xA0");
            // á has no capital in 437; in 866 the codes are В and а.
            const std::map<int, std::string> capitals{
                {437, "\xB3\x90\xA0"}, {850, "\xB3\x90\xB5"}, {866, "\xB3\x82\x80"}};
            EXPECT_EQ(f.field("f").text(), capitals.at(c.page));
        }
    }
}

TEST_F(Face, MistakesAreExceptionsThatSayWhat) {
    const std::string image = imagefile();
    { std::ofstream(dir / "SHORT.S") << "not an image"; }
    ui::Form f;
    f.add("a", Kind::text, 10, 3, 20);
    f.add("m", Kind::money, 10, 4, 6);
    f.add("d", Kind::date, 10, 5);
    f.add("p", Kind::telephone, 10, 6);
    const struct {
        const char* what;
        std::function<void()> f;
        const char* message;
    } cases[] = {
        {"the same name", [&] { f.add("a", Kind::text, 40, 3, 2); }, "two fields named a"},
        {"an overlap", [&] { f.add("b", Kind::text, 29, 3, 5); }, "the field b overlaps the field a"},
        {"off the right", [&] { f.add("b", Kind::text, 70, 9, 11); }, "the field b is off the screen"},
        {"below the screen", [&] { f.add("b", Kind::yesno, 0, 25); }, "the field b is off the screen"},
        {"no width", [&] { f.add("b", Kind::money, 0, 9); }, "the field b needs a width"},
        {"a fixed width", [&] { f.add("b", Kind::date, 0, 9, 10); }, "the field b is 8 wide, not 10"},
        {"no such field", [&] { f.field("zz"); }, "no field named zz"},
        {"too long", [&] { f.field("a").settext(std::string(21, 'x')); }, "is longer than the field a (20)"},
        {"a control character", [&] { f.field("a").settext("a\tb"); }, "cannot hold a control character"},
        {"letters in money", [&] { f.field("m").settext("12x"); }, "does not fit the money field m"},
        {"a wide amount", [&] { f.field("m").setcents(100000); }, "the amount 1,000.00 is wider than the field m (6)"},
        {"beyond 32 bits", [&] { f.field("m").setcents(int64_t(1) << 40); }, "is beyond 32 bits"},
        {"read as another kind", [&] { f.field("a").cents(); }, "a text field read or set as money"},
        {"a date out of range", [&] { f.field("d").setdate(1979y / 12 / 31); }, "a date from 1980 to 2079"},
        {"no date",
         [&] {
             f.field("d").settext("13/45/88");
             f.field("d").date();
         },
         "is no date (MM/DD/YY)"},
        {"a phone out of its form", [&] { f.field("p").settext("555-410-1234"); }, "does not fit the telephone"},
        {"no screen file", [&] { ui::Screen::file((dir / "NONE.S").string()); }, "cannot read the screen file"},
        {"not an image", [&] { ui::Screen::file((dir / "SHORT.S").string()); }, "is not a screen image (4000 bytes)"},
        {"a bad design", [&] { ui::Screen::design("text\n" + std::string(81, 'x') + "\nend\n"); },
         "design line 2, column 81: row longer than 80 glyphs"},
        {"an empty menu", [&] { ui::menu({}, 0, 0); }, "a menu needs an item"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.f();
            ADD_FAILURE() << "nothing thrown";
        } catch (const ui::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(f.fields().size(), 4u);
    EXPECT_FALSE(ui::Screen::file(image).empty());
    f.field("d").settext("");  // the no-date case's text would keep the form from its save

    // One console at a time; a field cannot join a form that is running; a check's exception
    // ends the run with nothing of the editor's left on the heap, and the form runs again.
    Script s;
    s.type("x").keys("Enter").keys("Esc Down Enter");
    bool thrown = false;
    const Transcript t = play(s, [&] {
        const ui::Console console;
        EXPECT_THROW(ui::Console(), ui::Error);
        f.field("a").check([&](const ui::Value&) -> std::string {
            EXPECT_THROW(f.add("late", Kind::text, 0, 20, 4), ui::Error);
            if (!thrown) {
                thrown = true;
                throw std::runtime_error("the stock file is gone");
            }
            return "";
        });
        const size_t blocks = heapblocks();
        EXPECT_THROW(f.run(), std::runtime_error);
        EXPECT_EQ(heapblocks(), blocks) << "the editor's working copy left behind";
        EXPECT_EQ(tesk::console.attribute, tesk::console.palette[0]) << "left in the editing colour";
        return int(f.run());
    });
    EXPECT_TRUE(thrown);
    EXPECT_EQ(t.status, 1) << t.text;
}

TEST_F(Face, AMessageWrapsAtBlanksAndKeepsItsCause) {
    // A short one is the pop-up's own box; a long one grows a row a line, broken
    // between words, its end shown; a word longer than a line is cut.
    const std::string longword(80, 'w');
    struct Case {
        std::string text;
        testscreen::Rows want;
    };
    const Case cases[] = {
        {"Record 12 saved.", testscreen::picture(R"(
╔════════════════════╗
║                    ║
║  Record 12 saved.  ║
║                    ║
╚════════════════════╝)")},
        {"Not saved: the database server cannot be reached: connection to server at \"localhost\" (127.0.0.1), "
         "port 5545 failed: Connection refused",
         testscreen::picture(R"(
╔══════════════════════════════════════════════════════════════════════════╗
║                                                                          ║
║  Not saved: the database server cannot be reached: connection to server  ║
║  at "localhost" (127.0.0.1), port 5545 failed: Connection refused        ║
║                                                                          ║
╚══════════════════════════════════════════════════════════════════════════╝)")},
        {longword + " end", testscreen::picture(R"(
╔══════════════════════════════════════════════════════════════════════════╗
║                                                                          ║
║  wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww  ║
║  wwwwwwwwww end                                                          ║
║                                                                          ║
╚══════════════════════════════════════════════════════════════════════════╝)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Transcript t = play(Script{}, [&]() -> int {
            const ui::Console console;
            ui::status(c.text);
            // Found by its top-left corner; its bottom stays on row 12 as it grows.
            const std::string dump = screendump();
            int top = -1, left = -1;
            for (int r = 0; r < 25 && top < 0; r++)
                for (int col = 0; col < 80 && top < 0; col++)
                    if (testscreen::glyphrow(dump, r, col, 1) == "╔") top = r, left = col;
            if (top < 0) {
                ADD_FAILURE() << "no box";
                return 1;
            }
            const int rows = int(c.want.size());
            size_t cells = 0;
            for (size_t i = 0; i < c.want[0].size(); i++) cells += (c.want[0][i] & 0xC0) != 0x80;
            EXPECT_EQ(top + rows - 1, 12);
            EXPECT_EQ(testscreen::glyphrows(dump, top, left, top + rows - 1, left + int(cells) - 1), c.want);
            return 0;
        });
        EXPECT_EQ(t.status, 0) << t.text;
    }
    // Longer than the screen holds: its start and its end, the cause, on the rows there are.
    std::string many;
    for (int i = 0; i < 400; i++) many += "word" + std::to_string(i) + " ";
    many += "the cause";
    const Transcript t = play(Script{}, [&]() -> int {
        const ui::Console console;
        ui::status(many);
        const testscreen::Rows rows = testscreen::glyphrows(0, 0, 24, 79);
        EXPECT_NE(rows[2].find("word0 word1"), std::string::npos) << rows[2];
        EXPECT_NE(rows[12].find("..."), std::string::npos) << rows[12];
        EXPECT_NE(rows[22].find("the cause"), std::string::npos) << rows[22];
        EXPECT_NE(rows[24].find("╚"), std::string::npos) << rows[24];
        return 0;
    });
    EXPECT_EQ(t.status, 0) << t.text;
}

TEST_F(Face, AScreenReaderHearsEachFieldByItsLabelKindAndValue) {
    ui::Form f;
    f.add("name", Kind::text, 10, 3, 12).label("Family name").initial("Varne");
    f.add("unit", Kind::choice, 10, 4, 8).choices({"box", "crate"}).label("Unit");
    f.add("paid", Kind::money, 10, 5, 12).label("Paid").check([](const ui::Value& v) {
        return v.cents() > 100 ? std::string("No more than 1.00") : std::string();
    });
    Script s;
    s.say = true;
    // The amount refused stays in the field; typed over, it passes.
    s.keys("Enter F1").wait(1).keys("Down Enter").wait(1).type("5.00").keys("Enter").wait(1).keys("Space");
    s.wait(1).type("0.50").keys("Enter").wait(1).keys("Esc").wait(1).keys("Down Enter");
    const Transcript t = play(s, [&] {
        const ui::Console console;
        return int(f.run());
    });
    EXPECT_EQ(t.status, 1) << t.text;
    for (const char* said : {
             "say field 3 10 \"Family name, text, Varne\"",
             "say field 4 10 \"Unit, choice, one of box, crate, blank\"",
             "say menu 5 11 \"List: box, 1 of 2\"",
             "say choice 6 11 \"crate, 2 of 2\"",
             "say field 5 10 \"Paid, money, up to 21,474,836.47, 0.00\"",
             "say refusal 10 29 \"No more than 1.00\"",
             "say menu 1 33 \"End of form menu: Continue editing, 1 of 3\"",
         })
        EXPECT_NE(t.text.find(said), std::string::npos) << said << "\n" << t.text;
}

}  // namespace
}  // namespace tesk

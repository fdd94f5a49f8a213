// A library's loans on the face, as a new program's developer writes it: a member form with
// a required name, a number, a telephone, the day joined, a membership choice, yes/no and
// fees; a loan form whose member must be one typed earlier and whose due date comes after
// today; a menu between them over a screen of its own.
#include "loans.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <tesk/pc/pc.h>
#include <tesk/ui/ui.h>

namespace loans {

namespace {

using tesk::ui::Kind;
using tesk::ui::Value;

// The text must start right after the opening parenthesis, as the design's first line is its first
// statement. Later attr lines win over earlier ones: 07 covers the whole screen, then 70 repaints
// row 1 between the two border columns, 0 and 79.
const char* const menuscreen = R"(text
╔══════════════════════════════════════════════════════════════════════════════╗
║  Library loans                                                               ║
╟──────────────────────────────────────────────────────────────────────────────╢
║                                                                              ║
║  Members: the people who borrow.  Loans: a book lent to a member.            ║
║                                                                              ║
╚══════════════════════════════════════════════════════════════════════════════╝
end
attr 07
attr 70 rows 1 cols 1-78
)";

// Rows count from 0 at the top border, so Name is row 3 and Fees row 9. The form in program()
// places its seven fields on those rows from column 15, just past the label columns 2-13; moving a
// label here means moving its field there.
const char* const memberscreen = R"(text
╔══════════════════════════════════════════════════════════════════════════════╗
║  A member                                                                    ║
╟──────────────────────────────────────────────────────────────────────────────╢
║ Name                                                                         ║
║ Number                                                                       ║
║ Telephone                                                                    ║
║ Joined                                                                       ║
║ Membership                                                                   ║
║ Active                                                                       ║
║ Fees                                                                         ║
║                                                                              ║
║  F1: what a field wants.  Esc: the menu, to save or quit.                    ║
╚══════════════════════════════════════════════════════════════════════════════╝
end
attr 07
attr 70 rows 1 cols 1-78
attr 0F rows 3-9 cols 2-13
)";

// The three labels sit on rows 3-5, matching the loan form's fields. The widest field, the title,
// takes columns 15 to 64 and so stays inside the border at column 79.
const char* const loanscreen = R"(text
╔══════════════════════════════════════════════════════════════════════════════╗
║  A loan                                                                      ║
╟──────────────────────────────────────────────────────────────────────────────╢
║ Member                                                                       ║
║ Title                                                                        ║
║ Due                                                                          ║
║                                                                              ║
║  Esc: the menu, to save or quit.                                             ║
╚══════════════════════════════════════════════════════════════════════════════╝
end
attr 07
attr 70 rows 1 cols 1-78
attr 0F rows 3-5 cols 2-13
)";

// The member's number is not kept here, as it is the key of the map that holds these.
struct Member {
    std::string name, phone, membership;
    // A joining date left out is stored as a value-initialized date, whose month 0 makes ok()
    // false; the printing relies on that.
    std::chrono::year_month_day joined;
    bool active;
    // In cents, so 12.50 is held and printed as 1250.
    int64_t fees;
};

// Refers to the member by number, not by pointer, so it stays meaningful however the map changes.
struct Loan {
    int64_t member;
    std::string title;
    std::chrono::year_month_day due;
};

}  // namespace

int program(bool clockwatch) {
    // Declared before the forms because their checks hold references to this map and so see
    // members saved during the same run.
    std::map<int64_t, Member> members;
    std::vector<Loan> loans;

    tesk::ui::Form member(tesk::ui::Screen::design(memberscreen));
    member.add("name", Kind::text, 15, 3, 30).required();
    // A value without a number counts as 0 and gets the range message. The upper bound comes from
    // the field's width: five digits reach 99999 at most.
    member.add("number", Kind::digits, 15, 4, 5).required().check([&members](const Value& v) -> std::string {
        const int64_t n = v.number().value_or(0);
        if (n < 1) return "A number from 1 to 99999";
        if (members.count(n)) return "Number " + std::to_string(n) + " is taken";
        return "";
    });
    member.add("phone", Kind::telephone, 15, 5);
    member.add("joined", Kind::longdate, 15, 6).help("The day of joining, MM/DD/YYYY");
    member.add("membership", {"adult", "child", "senior"}, 15, 7, 8).initial("adult");
    member.add("active", Kind::yesno, 15, 8).initial("Y");
    member.add("fees", Kind::money, 15, 9, 10).check([](const Value& v) {
        return v.cents() < 0 ? "The fees are 0.00 or more" : "";
    });

    tesk::ui::Form loan(tesk::ui::Screen::design(loanscreen));
    // Looks the number up when the check runs, so until a first member is saved no loan can pass.
    loan.add("member", Kind::digits, 15, 3, 5).required().check([&members](const Value& v) {
        const int64_t n = v.number().value_or(0);
        return members.count(n) ? std::string() : "No member " + v.text();
    });
    loan.add("title", Kind::text, 15, 4, 50).required();
    // The date is read once for both the comparison and the message, so the two agree even if
    // midnight falls between them. The extra reads under clockwatch are thrown away.
    loan.add("due", Kind::date, 15, 5).required().check([clockwatch](const Value& v) {
        const auto today = tesk::ui::today();
        if (clockwatch)
            for (int i = 0; i < 3; i++) (void)tesk::ui::today();
        // A missing date passes here and is left to required(). The comparison is strict: a book
        // due today is refused.
        return !v.date() || *v.date() > today ? "" : "Due after today, " + tesk::ui::datetext(today);
    });

    tesk::ui::Form front(tesk::ui::Screen::design(menuscreen));
    {
        // The block ends the console object's life before the saved lines are printed below.
        const tesk::ui::Console console;
        for (bool going = true; going;) {
            front.show();
            switch (tesk::ui::menu({"Members", "Loans", "Quit"})) {
            // The case numbers follow the order of the menu's list: 0 is Members, 1 is Loans.
            case 0:
                member.reset();
                // The number is dereferenced untested, relying on required() and the check to let
                // no save through without one. As taken numbers are refused, this assignment adds
                // a member and does not overwrite one.
                if (member.run() == tesk::ui::Result::save)
                    members[*member.field("number").number()] = {
                        member.field("name").text(),
                        member.field("phone").text(),
                        member.field("membership").text(),
                        member.field("joined").date().value_or(std::chrono::year_month_day{}),
                        member.field("active").yes(),
                        member.field("fees").cents()};
                break;
            case 1:
                loan.reset();
                if (loan.run() == tesk::ui::Result::save)
                    loans.push_back(
                        {*loan.field("member").number(), loan.field("title").text(), *loan.field("due").date()});
                break;
            // Takes Quit, which is 2, and whatever else the menu may return.
            default: going = false; break;
            }
        }
    }
    // The map yields members in ascending number, whatever order they were typed in.
    for (const auto& [n, m] : members) {
        const std::string joined = m.joined.ok() ? tesk::ui::longdatetext(m.joined) : "-";
        const std::string line = "member " + std::to_string(n) + " " + m.name + " " + m.phone + " joined " + joined +
                                 " " + m.membership + (m.active ? " active" : " inactive") + " fees " +
                                 std::to_string(m.fees) + "\n";
        tesk::stdputs(line.c_str());
    }
    // Loans come out in the order they were saved.
    for (const Loan& l : loans) {
        const std::string line =
            "loan to " + std::to_string(l.member) + ": " + l.title + " due " + tesk::ui::datetext(l.due) + "\n";
        tesk::stdputs(line.c_str());
    }
    return 0;
}

}  // namespace loans

// A stock item and its supplier: the small program an outside project writes on the face,
// two forms, checks that capture the program's data, values read as the types they are.
#include "inventory.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include <tesk/pc/pc.h>
#include <tesk/ui/ui.h>

namespace inventory {

namespace {

using tesk::ui::Kind;

// Runs a stock form and, from inside its supplier check, a second form for an unknown supplier,
// then prints the saved item as one line. Both forms work on one Stock: the card adds its supplier
// there, the waiting check then passes, and the printing looks up the same entry. Rows of the
// design count from 0 at the top border, so Item is on row 3, where its field is added.
const char* const stockscreen = R"(text
╔══════════════════════════════════════════════════════════════════════════════╗
║  Stock item                                                                  ║
╟──────────────────────────────────────────────────────────────────────────────╢
║ Item                                                                         ║
║ Quantity                                                                     ║
║ Unit price                                                                   ║
║ Supplier                                                                     ║
║                                                                              ║
║  F1 on a field says what it wants; Esc: the menu, to save or quit.           ║
╚══════════════════════════════════════════════════════════════════════════════╝
end
attr 07
attr 70 rows 1 cols 1-78
attr 0F rows 3-6 cols 2-12
)";

struct Supplier {
    std::string name, phone;
    // Empty when no date is held, as for GLOBE; it then prints as a dash.
    std::optional<std::chrono::year_month_day> since;
    bool active = false;
};

struct Stock {
    std::map<std::string, Supplier> suppliers{{"GLOBE", {"Globe Tools", "(555) 100-2000", {}, true}}};
    int64_t pricelimit = 50000;  // cents
};

// The supplier's card for a code not yet known; true when it was saved.
bool newsupplier(Stock& stock, const std::string& code) {
    tesk::ui::Form card(tesk::ui::Screen::file("SUPPLIER.S"));
    card.add("code", Kind::upper, 14, 3, 6).settext(code);
    // An empty string accepts the value; other text is the refusal.
    card.add("name", Kind::text, 14, 4, 30).check([](const tesk::ui::Value& v) {
        return v.text().empty() ? "The supplier needs a name" : "";
    });
    card.add("phone", Kind::telephone, 14, 5);
    card.add("since", Kind::date, 14, 6).help("The day of the first order, MM/DD/YY");
    card.add("active", Kind::yesno, 14, 7).initial("Y");
    if (card.run() != tesk::ui::Result::save) return false;
    // Stored under the code passed in, the key that the supplier check and the final lookup use.
    stock.suppliers[code] = {card.field("name").text(), card.field("phone").text(), card.field("since").date(),
                             card.field("active").yes()};
    return true;
}

}  // namespace

int program() {
    // Declared before the form, so it outlives the checks that hold references to it.
    Stock stock;
    tesk::ui::Form item(tesk::ui::Screen::design(stockscreen));
    item.add("item", Kind::upper, 14, 3, 12);
    item.add("quantity", Kind::digits, 14, 4, 6).initial("1");
    item.add("price", Kind::money, 14, 5, 12).check([&stock](const tesk::ui::Value& v) {
        // The limit itself passes: 500.00 is 50000 cents, while 500.01 is 50001 and is refused.
        // Both returns are std::string because the lambda's return type is deduced.
        if (v.cents() <= stock.pricelimit) return std::string();
        return "At most " + tesk::ui::moneytext(stock.pricelimit) + "a unit";
    });
    item.add("supplier", Kind::upper, 14, 6, 6)
        .help("A supplier's code; a new one opens its card")
        .check([&stock](const tesk::ui::Value& v) {
            const std::string code = v.text();
            // The order matters: the card opens only for a code that is neither empty nor known.
            // Once saved, the code is in the map, so checking it again does not reopen the card.
            if (code.empty() || stock.suppliers.count(code) || newsupplier(stock, code)) return std::string();
            return "No supplier " + code;
        });

    tesk::ui::Result r;
    {
        // The console lives only while the form runs; its block ends before anything is printed,
        // and r is declared outside to carry the result out.
        const tesk::ui::Console console;
        r = item.run();
    }
    if (r != tesk::ui::Result::save) {
        tesk::stdputs("not saved\n");
        return 0;
    }
    const Supplier& s = stock.suppliers[item.field("supplier").text()];
    const std::string since = s.since ? tesk::ui::datetext(*s.since) : "-";
    // For example, HAMMER, 3, 12.50 and GLOBE print "HAMMER x3 at 1250 cents from Globe Tools
    // (555) 100-2000 since - (active)".
    const std::string line = item.field("item").text() + " x" + item.field("quantity").text() + " at " +
                             std::to_string(item.field("price").cents()) + " cents from " + s.name + " " + s.phone +
                             " since " + since + (s.active ? " (active)\n" : " (inactive)\n");
    tesk::stdputs(line.c_str());
    return 0;
}

}  // namespace inventory

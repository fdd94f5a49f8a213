#include <tesk/ui/popup.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include <tesk/console/datetime.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/money.h>
#include <tesk/forms/help.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/popup.h>
#include <tesk/ui/error.h>

namespace tesk::ui {

void message(std::string_view text) { popmessage("%.*s", int(text.size()), text.data()); }

void status(std::string_view text) { popstatus("%.*s", int(text.size()), text.data()); }

int menu(const std::vector<std::string>& items, int col, int row) {
    if (items.empty()) throw Error("a menu needs an item");
    if (items.size() > size_t(std::numeric_limits<int16_t>::max())) throw Error("a menu of too many items");
    std::vector<const char*> texts;
    texts.reserve(items.size());
    for (const std::string& s : items) texts.push_back(s.c_str());
    struct Exit {
        Exit() {
            const KeyCode esc = key::esc;
            menuexitkeys(&esc, 1);
        }
        ~Exit() { menuexitkeys(nullptr, 0); }
        Exit(const Exit&) = delete;
        Exit& operator=(const Exit&) = delete;
    } exit;
    // The menu's items lie one cell inside its frame.
    const int16_t r = popmenu(col + 1, row + 1, texts.data(), int(texts.size()));
    return r < 0 ? none : r;
}

int menu(const std::vector<std::string>& items) {
    size_t wide = 0;
    for (const std::string& s : items) wide = std::max(wide, s.size());
    // The frame: the widest item and a blank either side, and a line round it.
    const int width = int(std::min<size_t>(wide, 76)) + 4, height = int(std::min<size_t>(items.size(), 18)) + 2;
    return menu(items, std::max(0, (80 - width) / 2), std::max(0, (25 - height) / 2));
}

void keyhelp() { helpbox(); }

std::string moneytext(int64_t cents) {
    if (cents < std::numeric_limits<int32_t>::min() || cents > std::numeric_limits<int32_t>::max())
        throw Error("the amount " + std::to_string(cents) + " cents is beyond 32 bits");
    return tesk::moneytext(int32_t(cents));
}

std::string datetext(std::chrono::year_month_day date) {
    const int y = int(date.year());
    if (!date.ok() || y < 1980 || y > 2079) throw Error("a date from 1980 to 2079 is wanted");
    char text[9];
    const unsigned m = unsigned(date.month()), d = unsigned(date.day());
    const int yy = y % 100;
    text[0] = char('0' + m / 10);
    text[1] = char('0' + m % 10);
    text[2] = '/';
    text[3] = char('0' + d / 10);
    text[4] = char('0' + d % 10);
    text[5] = '/';
    text[6] = char('0' + yy / 10);
    text[7] = char('0' + yy % 10);
    text[8] = 0;
    return text;
}

std::string longdatetext(std::chrono::year_month_day date) {
    const int y = int(date.year());
    if (!date.ok() || y < 1 || y > 9999) throw Error("a date from the year 1 to 9999 is wanted");
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", unsigned(date.month()), unsigned(date.day()), y);
    return text;
}

std::chrono::year_month_day today() {
    uint16_t y, m, d, weekday;
    dosdate(&y, &m, &d, &weekday);
    return std::chrono::year_month_day{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

}  // namespace tesk::ui

#include <tesk/ui/popup.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include <tesk/console/cursor.h>
#include <tesk/console/datetime.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/money.h>
#include <tesk/console/output.h>
#include <tesk/console/state.h>
#include <tesk/console/window.h>
#include <tesk/forms/help.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/speech.h>
#include <tesk/ui/error.h>

namespace tesk::ui {

namespace {

// The widest text line a box holds: two blanks either side and the frame within 80
// (as wide as the pop-up's box gets with its frame clear of the screen's edge).
constexpr size_t boxwidth = 70;
// Text lines at most: the frame and a blank row above and below on 25 rows.
constexpr size_t boxlines = 21;

// The text in lines of at most boxwidth, broken at blanks (a longer word is cut);
// past boxlines, its first and last lines around a line "...".
std::vector<std::string> wrapped(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t cut = text.size();
        if (cut > boxwidth) {
            cut = text.rfind(' ', boxwidth);
            if (cut == std::string_view::npos || cut == 0) cut = boxwidth;
        }
        lines.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
        while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
    }
    if (lines.empty()) lines.emplace_back();
    if (lines.size() > boxlines) {
        // Its start and its end, where a message's cause is, with what is between left out.
        const size_t head = boxlines / 2, tail = boxlines - head - 1;
        lines.erase(lines.begin() + std::ptrdiff_t(head), lines.end() - std::ptrdiff_t(tail));
        lines.insert(lines.begin() + std::ptrdiff_t(head), "...");
    }
    return lines;
}

// A box as the pop-up message's (rows 9 to 11, the text with two blanks either side),
// growing up from its bottom row for each line more, down once it meets the top. The
// text is shown as it is: no escapes, and the bytes that move the cursor as blanks.
void drawbox(std::string_view text) {
    const std::vector<std::string> lines = wrapped(text);
    size_t length = 0;
    for (const std::string& l : lines) length = std::max(length, l.size());
    const int n = int(lines.size());
    const int left = int((80 - length) >> 1) - 4;
    const int top = std::max(1, 10 - n);
    conshape(0x20, 0x20);  // start line bit 5: no cursor
    console.attribute = console.palette[2];
    framewindow(left, top, left + int(length) + 3, top + n + 1);
    const auto shown = [](char c) { return c == 8 || c == 10 || c == 13 || c == 127 ? ' ' : c; };
    for (int i = 0; i < n; i++) {
        congoto(2, 1 + i);
        for (const char c : lines[size_t(i)]) writechar(shown(c));
    }
    // Heard whole, from where its first line starts, as the pop-up's text is.
    std::string heard(text);
    std::transform(heard.begin(), heard.end(), heard.begin(), shown);
    announce(SayingAs::now(), heard.c_str(), console.viewport.top + 1, console.viewport.left + 2);
}

}  // namespace

void message(std::string_view text) {
    ScreenSave save;
    ScreenImage* image = savescreen(&save);
    drawbox(text);
    timedkey(40);
    restorescreen(image, &save);
}

void status(std::string_view text) {
    ScreenSave save;
    savestate(&save);
    drawbox(text);
    restorestate(&save);
}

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
    // 1980 gives 80 and 2079 gives 79, so no two years in range share their digits; 9 March 2005
    // becomes 03/09/05.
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

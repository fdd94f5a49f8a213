/// \file
/// Messages, menus and the text of amounts and dates, given and returned as strings.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::ui {

/// The text in a box for up to 4 seconds or until a key; the screen comes back as it
/// was. Shown as it is (no format), wrapped at blanks onto as many lines as it needs,
/// up to 21 of 70 columns (a longer one's start and end, "..." between).
void message(std::string_view text);
/// The same box, left on the screen.
void status(std::string_view text);
/// What menu returns when the user leaves it with Esc.
constexpr int none = -1;
/// The bar menu of these items, its frame's top-left corner at this column and row of
/// the screen (moved so that it fits); returns the index chosen, or none for Esc. While
/// it is up, Esc is its one exit key (menuexitkeys), and none is set after it. Throws
/// Error for no items.
int menu(const std::vector<std::string>& items, int col, int row);
/// The same menu in the middle of the screen.
int menu(const std::vector<std::string>& items);
/// The field editor's help box, until a key.
void keyhelp();

/// "1,234.56 " or "1,234.56-", as the forms lay amounts out. Throws Error outside 32 bits.
std::string moneytext(int64_t cents);
/// "MM/DD/YY". Throws Error for a date outside 1980-2079 or no date at all.
std::string datetext(std::chrono::year_month_day date);
/// "MM/DD/YYYY", as a longdate field holds it. Throws Error for a date outside the
/// years 1-9999 or no date at all.
std::string longdatetext(std::chrono::year_month_day date);
/// Today by the PC's calendar (under a script, the day its start command names).
std::chrono::year_month_day today();

}  // namespace tesk::ui

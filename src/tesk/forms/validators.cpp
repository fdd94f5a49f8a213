/*
 * Judges the raw text of a form field, answering 1 to accept or 0 to refuse, and in some hooks
 * rewrites it in place. Checking a date or setting an amount answers a help request with a pop-up
 * and 0, while the yes/no and state hooks open a menu and store the choice. The range rules only
 * read: they pass a blank text, parse any other, compare it with inclusive bounds and leave the
 * wording of a refusal to one shared routine. The February entry of the month table is shared
 * state, which a date check sets from its year.
 */
#include <tesk/forms/validators.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <tesk/console/datetime.h>
#include <tesk/console/money.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/speech.h>

namespace tesk {

int16_t monthlengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// An entry's first two characters are the code validstate compares. A new entry changes both the
// 57 here and the 56 given to popmenu, and the null stays last to end the search.
const char* const statetable[57] = {
    "   Foreign",
    "AL Alabama",
    "AK Alaska",
    "AZ Arizona",
    "AR Arkansas",
    "CA California",
    "CO Colorado",
    "CT Connecticut",
    "DE Delaware",
    "DC Dist. of Columbia",
    "FL Florida",
    "GA Georgia",
    "GU Guam",
    "HI Hawaii",
    "ID Idaho",
    "IL Illinois",
    "IN Indiana",
    "IA Iowa",
    "KS Kansas",
    "KY Kentucky",
    "LA Louisiana",
    "ME Maine",
    "MD Maryland",
    "MA Massachusetts",
    "MI Michigan",
    "MN Minnesota",
    "MS Mississippi",
    "MO Missouri",
    "MT Montana",
    "NE Nebraska",
    "NV Nevada",
    "NH New Hampshire",
    "NJ New Jersey",
    "NM New Mexico",
    "NY New York",
    "NC North Carolina",
    "ND North Dakota",
    "OH Ohio",
    "OK Oklahoma",
    "OR Oregon",
    "PA Pennsylvania",
    "PR Puerto Rico",
    "RI Rhode Island",
    "SC South Carolina",
    "SD South Dakota",
    "TN Tennesee",
    "TX Texas",
    "UT Utah",
    "VT Vermont",
    "VI Virgin Islands",
    "VA Virginia",
    "WA Washington",
    "DC Washington, D.C.",
    "WV West Virginia",
    "WI Wisconsin",
    "WY Wyoming",
    nullptr,
};

namespace {

const char* const yesno[2] = {"Yes", "No"};

// The text from position i on, or an empty text when it is shorter than that, so a
// short field is never read past its end.
const char* from(const char* text, size_t i) { return std::strlen(text) >= i ? text + i : ""; }

// The amount parsecents would read, without its 32-bit wrap, so that an amount too
// large to hold is refused rather than stored as another.
int64_t widecents(const char* s, int16_t n) {
    // Once value reaches this, further digits are dropped, so it stays below about 1.1e13 and the
    // scaling by up to 100 cannot overflow 64 bits.
    constexpr int64_t beyond = int64_t(1) << 40;  // far past any 32-bit amount
    int64_t value = 0;
    bool negative = false, point = false;
    int decimals = 0;
    // Reading stops at the second decimal, so 12.345 gives 1234; with fewer decimals the loop
    // below scales up, and 12.5 gives 1250.
    for (int16_t i = 0; i < n && s[i] && decimals < 2; i++) {
        if (s[i] >= '0' && s[i] <= '9') {
            if (value < beyond) value = value * 10 + (s[i] - '0');
            if (point) decimals++;
        } else if (s[i] == '-') {
            negative = true;
        } else if (s[i] == '.') {
            point = true;
        }
    }
    for (; decimals < 2; decimals++) value *= 10;
    return negative ? -value : value;
}

// Rewrites the amount in the text, aligned within width; 0 when it does not fit.
// The amount is written straight into the field, so any width works the same.
int16_t money(char* text, int16_t width, bool left) {
    if (text[0] == helprequest) {
        popmessage("Enter $ amount");
        return 0;
    }
    const int64_t wide = widecents(text, width);
    if (wide > INT32_MAX) {
        popmessage("The largest amount is 21,474,836.47");
        return 0;
    }
    if (wide < INT32_MIN) {
        popmessage("The smallest amount is -21,474,836.48");
        return 0;
    }
    const int32_t cents = parsecents(text, width);
    char amount[24];
    const char* m = moneytext(cents);
    size_t n = 0;
    if (cents < 0) amount[n++] = '-';
    // For 123456 cents moneytext gives nine characters, 1,234.56 and the sign's place, so digits
    // is 8; a minus already stands in front.
    const size_t digits = std::strlen(m) - 1;  // without the sign position
    std::memcpy(amount + n, m, digits);
    n += digits;
    amount[n] = 0;
    // Tested before text is touched, so a refused amount stays as typed. One that fits fills width
    // characters and a null, so text needs room for width + 1.
    if (width < 0 || n > size_t(width)) return 0;
    const size_t pad = size_t(width) - n;
    if (left) {
        std::memcpy(text, amount, n);
        std::memset(text + n, ' ', pad);
    } else {
        std::memset(text, ' ', pad);
        std::memcpy(text + pad, amount, n);
    }
    text[width] = 0;
    return 1;
}

}  // namespace

int16_t checkdate(int16_t mm, int16_t dd, int16_t yy) {
    if (mm < 1 || mm > 12) {
        popmessage("MM/dd/yy range error: MM = %d?", mm);
        return 0;
    }
    // Set before the day is tested, because the test and the message both read the table: year 23
    // gives 28 and refuses 02/29/23, year 24 gives 29.
    monthlengths[2] = yy % 4 == 0 ? 29 : 28;
    if (dd >= 1 && dd <= monthlengths[mm]) return 1;
    popmessage("%s %d?  %d days hath %s...", monthnames[mm], dd, monthlengths[mm], monthnames[mm]);
    return 0;
}

int16_t validdate(char* text, int16_t, int16_t, int16_t) {
    if (text[0] == helprequest) {
        char today[16];
        datetext(today, 2);
        popmessage("MM/DD/YY  E.g., today is %s", today);
        return 0;
    }
    // The parts are taken by position, at 0, 3 and 6, without looking at the separators; a text
    // that ends early yields an empty part.
    const int16_t mm = parseint(text, 2);
    const int16_t dd = parseint(from(text, 3), 2);
    const int16_t yy = parseint(from(text, 6), 2);
    return checkdate(mm, dd, yy);
}

// No null is written, so the text keeps its length: a text of five characters receives 07/04 out
// of 07/04/99.
int16_t filltoday(char* text, int16_t, int16_t, int16_t) {
    char today[16];
    datetext(today, 2);
    // Eight characters, or fewer in a field too narrow for them.
    std::memcpy(text, today, std::min<size_t>(8, std::strlen(text)));
    return 1;
}

int16_t moneyleft(char* text, int16_t, int16_t, int16_t width) { return money(text, width, true); }
int16_t moneyright(char* text, int16_t, int16_t, int16_t width) { return money(text, width, false); }

int16_t yesnomenu(char* text, int16_t col, int16_t row, int16_t) {
    if (text[0] == helprequest) {
        menutitle("Yes or no");
        text[0] = yesno[popmenu(col, row, yesno, 2)][0];
    }
    return 1;
}

int16_t validstate(char* text, int16_t col, int16_t row, int16_t width) {
    if (text[0] != helprequest && text[0] != 0) {
        const auto up = [](char c) { return std::toupper(uint8_t(c)); };
        // The second character is read only after the first has matched, so a one-letter text is
        // read no further than its null and matches nothing. Two blanks match the Foreign entry.
        for (int i = 0; statetable[i]; i++)
            if (up(text[0]) == up(statetable[i][0]) && up(text[1]) == up(statetable[i][1])) return 1;
    }
    menutitle("State list");
    const char* chosen = statetable[popmenu(col, row, statetable, 56)];
    // A field wider than the entry gets blanks after it, never what lies beyond it.
    const size_t len = std::strlen(chosen);
    // No null is written: with width 2 the choice "IA Iowa" leaves IA, with width 10 it is
    // followed by three blanks.
    for (int16_t i = 0; i < width; i++) text[i] = size_t(i) < len ? chosen[i] : ' ';
    return 1;
}

namespace {

bool blank(const char* text, int16_t width, const char* fixed) {
    for (int16_t i = 0; i < width && text[i]; i++) {
        if (text[i] == ' ') continue;
        // A fixed character counts as blank only in its own place: under the date template a slash
        // at index 2 is skipped, one at index 0 is a value.
        if (fixed && i < int16_t(std::strlen(fixed)) && fixed[i] == text[i] && fixed[i] != ' ') continue;
        return false;
    }
    return true;
}

// "1,234.56" or "-1,234.56": the money text with its sign in front.
void amounttext(int32_t cents, char* out, size_t size) {
    const char* t = moneytext(cents);
    size_t n = std::strlen(t);
    // The sign comes last in moneytext's result, so 1,234.56- is turned into -1,234.56.
    const bool minus = n > 0 && t[n - 1] == '-';
    if (n > 0) n--;  // the sign's place
    std::snprintf(out, size, "%s%.*s", minus ? "-" : "", int(n), t);
}

// "from A to B", "at least A", "at most B" (or the words given for dates).
int16_t refuse(const char* what, const char* low, const char* high, const char* atleast, const char* atmost) {
    // At least one bound must be given. The callers ensure it: they come here only when a bound
    // was broken, and one that is absent cannot be.
    if (low && high) popmessage("The %s must be from %s to %s.", what, low, high);
    else if (low) popmessage("The %s must be %s %s.", what, atleast, low);
    else popmessage("The %s must be %s %s.", what, atmost, high);
    return 0;
}

// A date as one number, YYYYMMDD, for comparing.
long dateorder(const char* mmddyy) {
    const int16_t mm = parseint(mmddyy, 2), dd = parseint(mmddyy + 3, 2), yy = parseint(mmddyy + 6, 2);
    // With the year in front, numeric order is date order: 12/31/99 gives 19991231 and 01/01/00
    // the larger 20000101.
    return (yy < 50 ? 2000L + yy : 1900L + yy) * 10000L + mm * 100L + dd;
}

}  // namespace

int16_t checkrequired(const char* text, int16_t width, const char* fixed) {
    if (!blank(text, width, fixed)) return 1;
    popmessage("A value is required here.");
    return 0;
}

int16_t checkamount(const char* text, int16_t width, int32_t least, int32_t most) {
    if (blank(text, width, nullptr)) return 1;
    const int32_t v = parsecents(text, width);
    if (v >= least && v <= most) return 1;
    char low[24], high[24];
    amounttext(least, low, sizeof low);
    amounttext(most, high, sizeof high);
    // No 32-bit value can break these two extremes, so they drop out of the message: least 100
    // with no upper bound refuses 0.50 with "at least 1.00".
    return refuse("amount", least == INT32_MIN ? nullptr : low, most == INT32_MAX ? nullptr : high, "at least",
                  "at most");
}

int16_t checknumber(const char* text, int16_t width, int32_t least, int32_t most) {
    if (blank(text, width, nullptr)) return 1;
    const int32_t v = parselong(text, width);
    if (v >= least && v <= most) return 1;
    char low[16], high[16];
    std::snprintf(low, sizeof low, "%ld", long(least));
    std::snprintf(high, sizeof high, "%ld", long(most));
    return refuse("number", least == INT32_MIN ? nullptr : low, most == INT32_MAX ? nullptr : high, "at least",
                  "at most");
}

int16_t checkdaterange(const char* text, int16_t width, const char* least, const char* most) {
    // The template's slashes count as blank, so an untouched date passes, and a field narrower
    // than eight is accepted unread.
    if (width < 8 || blank(text, width, "  /  /  ")) return 1;
    const long v = dateorder(text);
    if ((!least || v >= dateorder(least)) && (!most || v <= dateorder(most))) return 1;
    return refuse("date", least, most, "on or after", "on or before");
}

}  // namespace tesk

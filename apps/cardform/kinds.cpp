/*
 * Decides whether a text may be stored in a form's field, and puts two values of one field in
 * order. checkvalue is the full test: checkkind judges the text by the field's kind and width,
 * then comparevalues holds it against the field's least and most. The answer is an empty string
 * for a good value, otherwise the reason to show. Nothing is kept between calls, and the field and
 * text are only read. comparevalues does no checking itself, so a value should pass checkkind
 * before it is compared.
 */
#include "kinds.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <string>

#include <tesk/forms/validators.h>
#include <tesk/text/cp437.h>

namespace cardfile {

namespace {

// Works byte by byte. The cast matters because tolower is undefined for a negative char, which
// UTF-8 bytes can be. In the default C locale only A-Z change, so accented letters must match
// exactly.
std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}

// An amount in cents, as checkvalue allows it written.
int64_t cents(const std::string& s) {
    // decimals stays -1 until the point is met, then counts the digits after it. Missing places
    // are filled with zeros: "12.5" gives 125 with one decimal, then 1250. There is no overflow
    // guard here; checkkind's limits keep the sum small.
    int64_t c = 0;
    int decimals = -1;
    for (const char ch : s) {
        if (ch == '.') decimals = 0;
        else if (std::isdigit(uint8_t(ch))) {
            c = c * 10 + (ch - '0');
            if (decimals >= 0) decimals++;
        }
    }
    for (int d = std::max(decimals, 0); d < 2; d++) c *= 10;
    return !s.empty() && s[0] == '-' ? -c : c;
}

bool isdigits(const std::string& s, size_t from, size_t n) {
    if (s.size() < from + n) return false;
    for (size_t i = from; i < from + n; i++)
        if (!std::isdigit(uint8_t(s[i]))) return false;
    return true;
}

// The rows a note's text wraps into at the field's width, as the editor wraps it:
// characters counted, each one cell on the screen whatever its UTF-8 takes.
int noterows(const Field& f, const std::u32string& text) {
    // An empty paragraph still takes a row, so "a" followed by a line break counts as two.
    int rows = 0;
    for (size_t at = 0;;) {
        size_t end = text.find(U'\n', at);
        if (end == std::u32string::npos) end = text.size();
        // Rows of one paragraph, cut at blanks.
        for (size_t p = at;;) {
            rows++;
            if (end - p <= size_t(f.width)) break;
            // The search starts one past the row's last cell, so a blank just after a full row is
            // a good cut and is dropped. At width 5, "hello world" cuts at 5 and goes on at 6, two
            // rows. A word with no blank to cut at is split at the width.
            size_t cut = p + size_t(f.width);
            while (cut > p && text[cut] != U' ') cut--;
            p = cut > p ? cut + 1 : p + size_t(f.width);
        }
        if (end >= text.size()) return rows;
        at = end + 1;
    }
}

}  // namespace

// Reads blanks around the number and one leading minus, so " -12 " gives -12, while "- 5" and
// "1-2" are refused. n is meaningful only when the result is true.
bool wholenumber(const std::string& text, long long& n) {
    const size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return false;
    const size_t to = text.find_last_not_of(' ') + 1;
    size_t i = from + (text[from] == '-');
    if (i == to) return false;
    n = 0;
    for (; i < to; i++) {
        if (!std::isdigit(uint8_t(text[i]))) return false;
        // Too many digits stick at LLONG_MAX instead of overflowing, so such a number still
        // compares as larger than ordinary bounds. Its negation fits too.
        n = n > (LLONG_MAX - 9) / 10 ? LLONG_MAX : n * 10 + (text[i] - '0');
    }
    if (text[from] == '-') n = -n;
    return true;
}

// Only the sign of the result counts: compare may return values other than -1, 0 and 1. Dates can
// go as text because their parts are zero-padded, largest first.
int comparevalues(const Field& f, const std::string& a, const std::string& b) {
    if (f.kind == Kind::money) {
        const int64_t x = cents(a), y = cents(b);
        return x < y ? -1 : x > y;
    }
    if (f.kind == Kind::digits) {
        long long x = 0, y = 0;
        wholenumber(a, x);
        wholenumber(b, y);
        return x < y ? -1 : x > y;
    }
    return a.compare(b);  // YYYY-MM-DD
}

// An empty text passes, whether or not the field is required. A bound that is itself no good value
// of the kind is ignored rather than compared.
std::string checkvalue(const Field& f, const std::string& text) {
    if (text.empty()) return "";
    if (std::string why = checkkind(f, text); !why.empty()) return why;
    // Bounds are on a number: digits with blanks or a minus inside are none.
    long long n = 0;
    if (f.kind == Kind::digits && (!f.least.empty() || !f.most.empty()) && !wholenumber(text, n))
        return "a whole number is wanted, not \"" + text + "\"";
    // The bounds, over a good value.
    if (!f.least.empty() && checkkind(f, f.least).empty() && comparevalues(f, text, f.least) < 0)
        return "less than the smallest allowed, " + f.least;
    if (!f.most.empty() && checkkind(f, f.most).empty() && comparevalues(f, text, f.most) > 0)
        return "more than the largest allowed, " + f.most;
    return "";
}

std::string checkkind(const Field& f, const std::string& text) {
    if (text.empty()) return "";
    // Lengths are counted in characters, not bytes, so the text is decoded first; getutf8 moves i
    // on. Cases that break go on to the length test after the switch, and those that return have
    // settled the matter themselves.
    const int length = f.wide ? 80 : f.width;
    std::u32string glyphs;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = tesk::getutf8(text, i);
        if (c == tesk::badutf8) return "malformed UTF-8";
        glyphs.push_back(c);
    }
    switch (f.kind) {
    case Kind::text:
    case Kind::upper:
    case Kind::lookup:
        // Kept as it is, shown with stand-ins for what the PC lacks; control codes have no
        // place, but for a note's line breaks.
        for (const char c : text)
            if ((uint8_t(c) < 0x20 && !(f.lines && c == '\n')) || c == 0x7F) return "a control character in the text";
        if (f.lines) {
            // A row uses up at most its width and the one blank or line break it is cut at, so 3
            // rows of 20 can't hold more than 63 characters. This cheap test spares wrapping a far
            // longer text.
            if (glyphs.size() > size_t(f.lines * (f.width + 1)) || noterows(f, glyphs) > f.lines)
                return "more than the note's " + std::to_string(f.lines) + " rows of " + std::to_string(f.width);
            return "";
        }
        break;
    case Kind::choice: {
        for (const std::string& c : f.choices)
            if (lowered(c) == lowered(text)) return "";
        std::string all;
        for (const std::string& c : f.choices) all += (all.empty() ? "" : ", ") + c;
        return "\"" + text + "\" is not one of " + all;
    }
    case Kind::digits:
        for (const char c : text)
            if (!std::isdigit(uint8_t(c)) && c != ' ' && c != '-')
                return "only digits, blanks and - in \"" + text + "\"";
        break;
    case Kind::phone: {
        static const char tmpl[] = "(   )    -    ";
        // Trailing blanks are not kept, so a number typed in part is shorter.
        if (text.size() > 14 || text.size() < 10) return "a telephone number is written (NNN) NNN-XXXX";
        // Places missing at the end count as blanks. The first ten places hold the punctuation and
        // digits, blanks or hyphens; the last four also take letters.
        for (size_t i = 0; i < 14; i++) {
            const char c = i < text.size() ? text[i] : ' ';
            const bool fixed = i == 0 || i == 4 || i == 5 || i == 9;
            if (fixed    ? c != tmpl[i]
                : i < 10 ? !(std::isdigit(uint8_t(c)) || c == ' ' || c == '-')
                         : !(std::isalnum(uint8_t(c)) || c == ' '))
                return "a telephone number is written (NNN) NNN-XXXX";
        }
        break;
    }
    case Kind::date:
    case Kind::today:
    case Kind::longdate: {
        if (text.size() != 10 || !isdigits(text, 0, 4) || text[4] != '-' || !isdigits(text, 5, 2) || text[7] != '-' ||
            !isdigits(text, 8, 2))
            return "a date is written YYYY-MM-DD, not \"" + text + "\"";
        // The shape test above must come first: it leaves stoi nothing but digits, so it can't
        // throw. Likewise the month is checked before it indexes days.
        const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
        static const int days[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (m < 1 || m > 12 || d < 1 || d > days[m] + (m == 2 && leap)) return "no such date as " + text;
        if (f.kind != Kind::longdate && (y < 1950 || y > 2049))
            return "the year of " + text + " is outside 1950-2049, all that a two-digit year shows";
        return "";
    }
    case Kind::money:
    case Kind::computed: {
        // Digits with at most one point and two decimals; a minus in front.
        size_t i = text[0] == '-' ? 1 : 0;
        int digits = 0, decimals = -1;
        for (; i < text.size(); i++) {
            if (std::isdigit(uint8_t(text[i]))) {
                digits++;
                if (decimals >= 0 && ++decimals > 2) return "more than two decimals in \"" + text + "\"";
            } else if (text[i] == '.' && decimals < 0) {
                decimals = 0;
            } else {
                return "an amount is written like 1234.56, not \"" + text + "\"";
            }
        }
        if (digits == 0) return "an amount is written like 1234.56, not \"" + text + "\"";
        // At least one whole digit is counted, since ".5" is shown as 0.50.
        const int whole = std::max(digits - std::max(decimals, 0), 1);
        // The PC's amounts are 32-bit cents.
        int64_t cents = 0;
        // Adding stops once the sum is far past 32 bits, so a long run of digits can't overflow it
        // and is still refused below.
        for (const char c : text)
            if (std::isdigit(uint8_t(c)) && cents < 100'000'000'000) cents = cents * 10 + (c - '0');
        for (int d = std::max(decimals, 0); d < 2; d++) cents *= 10;
        const bool minus = text[0] == '-';
        if (!minus && (whole > 8 || cents > INT32_MAX)) return "more than 21,474,836.47 in \"" + text + "\"";
        if (minus && (whole > 8 || -cents < INT32_MIN)) return "less than -21,474,836.48 in \"" + text + "\"";
        // As the field shows it: thousands grouped, two decimals, the minus in front.
        const int shown = whole + (whole - 1) / 3 + 3 + (text[0] == '-');
        if (shown > f.width) return "too large for the field's " + std::to_string(f.width) + " columns";
        return "";
    }
    case Kind::state: {
        std::string up = text;
        for (char& c : up) c = char(std::toupper(uint8_t(c)));
        // Entry 0 is passed over, and a null pointer ends the table.
        for (int i = 1; tesk::statetable[i]; i++)
            if (up.size() == 2 && up[0] == tesk::statetable[i][0] && up[1] == tesk::statetable[i][1]) return "";
        return "no state \"" + text + "\"";
    }
    case Kind::yesno: {
        std::string low = text;
        for (char& c : low) c = char(std::tolower(uint8_t(c)));
        static const char* const answers[] = {"y", "n", "yes", "no", "true", "false", "1", "0", "t", "f"};
        for (const char* a : answers)
            if (low == a) return "";
        return "yes or no, not \"" + text + "\"";
    }
    }
    if (glyphs.size() > size_t(length)) return "longer than the field's " + std::to_string(length) + " characters";
    return "";
}

}  // namespace cardfile

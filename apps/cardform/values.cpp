/*
 * Turns a field's value between its stored form, its text on the PC's screen and its CSV cell.
 * totext and fromtext are the screen's pair, tocsv and fromcsv the file's; fromcsv and checkstored
 * both put the CSV spelling to checkvalue, so an import and a stored value meet the same rule.
 * fromtext checks nothing itself and counts on the key filters and validators having shaped the
 * text. The active code page is the shared state: it is asked for again at each use, so screen
 * text must be read back under the page it was made for.
 */
#include "values.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include <tesk/console/datetime.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/validators.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace cardfile {

namespace {

// The strokes' places here are relied on elsewhere: datefilter refuses keys at 2 and 5, and
// fromtext reads month, day and year from 0, 3 and 6.
constexpr char phonetemplate[] = "(   )    -    ";
constexpr char datetemplate[] = "  /  /  ";
constexpr char longdatetemplate[] = "  /  /    ";

std::string pad(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    s.resize(n, ' ');
    return s;
}

// Blanks at the end go, as they may be a field's padding; blanks in front stay.
std::string trim(const std::string& s) {
    size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') end--;
    return s.substr(0, end);
}

// Small letters of code page 437 and their capitals, where the page has both.
constexpr unsigned char pairs[][2] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};

bool pcletter(int c) { return (c >= 0x80 && c <= 0xA8) || c == 0xAD || c == 0xE1; }

const tesk::CodePage& pagechars() {
    const tesk::CodePage* p = tesk::codepagechars(tesk::activecodepage());
    // A page without a table is read as code page 437, so callers have a table to index.
    return p ? *p : tesk::cp437;
}

// A letter of another page (tesk::isletter), or one of the signs that code page 437's
// letters take in beside them.
bool pageletter(int code) {
    // Keeps the code inside the page's table, since a filter can be handed a key code outside one
    // byte.
    if (code < 0x80 || code > 0xFF) return false;
    const char32_t c = pagechars()[size_t(code)];
    if (tesk::isletter(c)) return true;
    for (const char32_t k : {U'¿', U'¡', U'¢', U'£', U'¥', U'¤'})
        if (c == k) return true;
    return false;
}

std::string standins(size_t n) { return std::string(n, standin()); }

std::string dateshown(const std::string& iso, bool fullyear) {
    if (iso.size() != 10) return "";
    if (fullyear) return iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4);
    const int y = std::atoi(iso.substr(0, 4).c_str());
    if (y < 1950 || y > 2049) return "";
    return iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(2, 2);
}

bool isdigits(const std::string& s, size_t from, size_t n) {
    // The length comes first, so a short text is refused before an index could pass its end.
    if (s.size() < from + n) return false;
    for (size_t i = from; i < from + n; i++)
        if (!std::isdigit(uint8_t(s[i]))) return false;
    return true;
}

}  // namespace

int fieldchars(const Field& f) {
    // Tested before wide, so a note's size comes from its rows: 3 lines of width 30 take 93
    // characters.
    if (f.lines) return f.lines * (f.width + 1);  // every row and its line break
    return f.wide ? 80 : f.width;
}

char standin() {
    const int page = tesk::activecodepage();
    const int code = tesk::fromunicode(page, U'¿');
    return char(code > 0 ? code : 0xFE);
}

std::string topc(const std::string& utf8) { return tesk::encodepage(tesk::activecodepage(), utf8, standin()); }

std::string frompc(const std::string& pc) {
    const tesk::CodePage& chars = pagechars();
    std::string out;
    for (const char c : pc) {
        const uint8_t b = uint8_t(c);
        // Codes below 0x80 are taken as ASCII, which is the same byte in UTF-8; the others go
        // through the page's table.
        if (b < 0x80) out += c;
        else tesk::pututf8(out, chars[b]);
    }
    return out;
}

char32_t unshown(int page, const std::string& utf8, bool notes) {
    for (size_t i = 0; i < utf8.size();) {
        // getutf8 moves i past the character it reads, which is why the loop has no step of its
        // own.
        const char32_t c = tesk::getutf8(utf8, i);
        if (notes && (c == '\n' || c == '\r')) continue;
        if (c == tesk::badutf8 || c < 0x20 || tesk::fromunicode(page, c) < 0) return c;
    }
    return 0;
}

std::string blanktext(const Field& f) {
    const size_t n = size_t(fieldchars(f));
    if (f.kind == Kind::phone) return pad(phonetemplate, n);
    if (f.kind == Kind::date || f.kind == Kind::today) return pad(datetemplate, n);
    if (f.kind == Kind::longdate) return pad(longdatetemplate, n);
    return std::string(n, ' ');
}

bool isblanktext(const Field& f, const std::string& text) {
    // These kinds are never all blanks, as their strokes and brackets stay, so the text is
    // compared with the whole template. It must have the field's full length to match.
    if (f.kind == Kind::phone || f.kind == Kind::date || f.kind == Kind::today || f.kind == Kind::longdate)
        return text == blanktext(f);
    return trim(text).empty();
}

std::string totext(const Field& f, const Value& v) {
    const size_t n = size_t(fieldchars(f));
    if (std::holds_alternative<std::monostate>(v)) return blanktext(f);
    const auto* t = std::get_if<std::string>(&v);
    const auto* i = std::get_if<int64_t>(&v);
    switch (f.kind) {
    case Kind::money:
    case Kind::computed: {
        // The range is tested before the sign is taken off, which also keeps the lowest 64-bit
        // number, whose positive cannot be held, away from llabs.
        if (!i || *i < INT32_MIN || *i > INT32_MAX) return standins(n);
        char buf[32];
        // The minus is written apart because the whole part can be 0: -5 cents divides to 0 and
        // would lose its sign, where this gives -0.05.
        std::snprintf(buf, sizeof buf, "%s%lld.%02lld", *i < 0 ? "-" : "", (long long)(std::llabs(*i) / 100),
                      (long long)(std::llabs(*i) % 100));
        std::string s = pad(buf, n);
        s.push_back(0);  // the hooks write a terminating zero at the width
        if (!tesk::moneyleft(s.data(), 0, 0, int16_t(n))) return standins(n);
        s.resize(n);
        return s;
    }
    case Kind::yesno:
        if (!i || (*i != 0 && *i != 1)) return standins(n);
        return *i ? "Y" : "N";
    case Kind::date:
    case Kind::today:
    case Kind::longdate: {
        const std::string shown = t ? dateshown(*t, f.kind == Kind::longdate) : "";
        return shown.empty() ? standins(n) : shown;
    }
    default:
        if (f.lines && t) {
            // The line breaks are the note's own; everything else as any text.
            std::string shown;
            for (size_t at = 0;;) {
                const size_t end = t->find('\n', at);
                shown += topc(t->substr(at, end == std::string::npos ? std::string::npos : end - at));
                // The test comes after the piece is added, so the text behind the last break is
                // kept and no break is added to it.
                if (end == std::string::npos) break;
                shown += '\n';
                at = end + 1;
            }
            return pad(shown, n);
        }
        return pad(t ? topc(*t) : standins(1), n);
    }
}

Value fromtext(const Field& f, const std::string& text) {
    // Must come first: a date's empty template would otherwise be read as numbers, and an
    // unanswered yes/no as N.
    if (isblanktext(f, text)) return std::monostate{};
    switch (f.kind) {
    case Kind::money:
    case Kind::computed: return int64_t(tesk::parsecents(text.c_str(), int16_t(text.size())));
    case Kind::yesno: return int64_t(text[0] == 'Y' ? 1 : 0);
    case Kind::date:
    case Kind::today:
    case Kind::longdate: {
        const int mm = tesk::parseint(text.c_str(), 2), dd = tesk::parseint(text.c_str() + 3, 2);
        int year = tesk::parseint(text.c_str() + 6, 4);
        // Two-digit years below 50 are 20xx and the rest 19xx: 07/04/49 becomes 2049-07-04 and
        // 07/04/50 becomes 1950-07-04.
        if (f.kind != Kind::longdate) year = tesk::parseint(text.c_str() + 6, 2), year += year < 50 ? 2000 : 1900;
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, mm, dd);
        return std::string(buf);
    }
    default: return frompc(trim(text));
    }
}

std::string checkstored(const Field& f, const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "";
    if (const auto* i = std::get_if<int64_t>(&v); i && numeric(f.kind) && f.kind != Kind::yesno) {
        // Checked as a number: its text would be held to the width as well.
        if (*i > mostcents) return "more than 21,474,836.47";
        if (*i < leastcents) return "less than -21,474,836.48";
    }
    // Written as Y for any number but 0, which would hide what another program stored.
    if (const auto* i = std::get_if<int64_t>(&v); i && f.kind == Kind::yesno && *i != 0 && *i != 1)
        return "a yes/no is kept as 1 or 0, not " + std::to_string(*i);
    // Held to the rule in its CSV spelling, so what is accepted here is what fromcsv's own check
    // accepts.
    return checkvalue(f, tocsv(f, v));
}

bool fromcsv(const Field& f, const std::string& given, Value& v, std::string& why) {
    // A note's line breaks come as CR LF from some programs; they are kept as LF.
    std::string cell = given;
    // Drops the CR of each pair and searches again from the start until no pair is left; a CR
    // without an LF stays.
    if (f.lines)
        for (size_t at; (at = cell.find("\r\n")) != std::string::npos;) cell.erase(at, 1);
    // The parsing below leans on this check and does not test the cell's form again. On a refusal
    // v keeps what it had and why tells the reason.
    why = checkvalue(f, cell);
    if (!why.empty()) return false;
    if (cell.empty()) {
        v = std::monostate{};
        return true;
    }
    switch (f.kind) {
    case Kind::money:
    case Kind::computed: {
        const bool minus = cell[0] == '-';
        int64_t cents = 0;
        // -1 until a point is seen, then the number of digits after it.
        int decimals = -1;
        for (const char c : cell) {
            if (c == '.') decimals = 0;
            else if (std::isdigit(uint8_t(c))) {
                cents = cents * 10 + (c - '0');
                if (decimals >= 0) decimals++;
            }
        }
        // Brings the number up to cents: "-12.5" has 125 with one decimal and becomes 1250, then
        // -1250; "7" has no point, is multiplied twice and becomes 700.
        for (int d = decimals < 0 ? 0 : decimals; d < 2; d++) cents *= 10;
        v = minus ? -cents : cents;
        return true;
    }
    case Kind::yesno: {
        // The first letter is enough, as checkvalue has already held the cell to the accepted
        // words: y, t and 1 mean yes, the others no.
        const char c = char(std::tolower(uint8_t(cell[0])));
        v = int64_t(c == 'y' || c == 't' || c == '1' ? 1 : 0);
        return true;
    }
    case Kind::upper:
    case Kind::state: {
        // As if typed: the capitals filter applied to every character the PC's page
        // has; any other is kept as it is.
        const int page = tesk::activecodepage();
        const tesk::CodePage& chars = pagechars();
        std::string out;
        for (size_t i = 0; i < cell.size();) {
            const size_t at = i;
            const char32_t c = tesk::getutf8(cell, i);
            const int code = tesk::fromunicode(page, c);
            if (code <= 0) {
                // at to i are the bytes of this one character, copied as they came.
                out.append(cell, at, i - at);
                continue;
            }
            const int16_t up = capitalsfilter(int16_t(code), 0);
            // The filter answers 0 for a character it refuses, and the character is then kept
            // instead of lost. On code page 437 é is 0x82, its capital 0x90, and É goes out in
            // UTF-8.
            tesk::pututf8(out, chars[size_t(up ? up : code)]);
        }
        v = out;
        return true;
    }
    case Kind::choice:
        // Stored as the form spells it, whatever the case it came in.
        for (const std::string& c : f.choices)
            if (c.size() == cell.size() && std::equal(c.begin(), c.end(), cell.begin(), [](char a, char b) {
                    return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
                }))
                v = c;
        // v is set by a match alone, so this rests on checkvalue having refused a cell that is
        // none of the choices.
        return true;
    case Kind::text:
    case Kind::lookup:
    case Kind::digits:
    case Kind::phone: {
        const std::string t = trim(cell);
        // A cell of blanks alone is stored as nothing, as fromtext does with a blank field.
        if (t.empty()) v = std::monostate{};
        else v = t;
        return true;
    }
    default: v = cell; return true;
    }
}

std::string tocsv(const Field& f, const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "";
    // Stored text goes out as it is; quotes and separators are not dealt with here.
    if (const auto* t = std::get_if<std::string>(&v)) return *t;
    const int64_t i = std::get<int64_t>(v);
    if (f.kind == Kind::yesno) return i ? "Y" : "N";
    if (f.kind == Kind::money || f.kind == Kind::computed) {
        // By hand, as an export writes one for every amount of every record.
        const uint64_t a = i < 0 ? uint64_t(0) - uint64_t(i) : uint64_t(i);
        // Appended piece by piece: GCC 12's -O3 takes a joined text for an overlapping copy.
        std::string out = i < 0 ? "-" : "";
        // a is the amount without its sign, negated as unsigned so that the lowest 64-bit number
        // works too. -1205 gives "-", 12, the point, 0 and 5; the two digits are written one by
        // one to keep that 0.
        out += std::to_string(a / 100);
        out += '.';
        out += char('0' + a % 100 / 10);
        out += char('0' + a % 10);
        return out;
    }
    return std::to_string(i);
}

int16_t lettersfilter(int16_t ch, int16_t pos) {
    // Letters above ASCII are let through here, before the ASCII filter is asked about the rest.
    if (tesk::activecodepage() == 437 ? pcletter(ch) : pageletter(ch)) return ch;
    return tesk::printfilter(ch, pos);
}

int16_t capitalsfilter(int16_t ch, int16_t pos) {
    if (tesk::activecodepage() == 437) {
        // Comes before the pcletter test, which would pass a small letter unchanged. A letter
        // without a pair, such as ß, falls through to that test and stays as typed.
        for (const auto& p : pairs)
            if (ch == p[0]) return p[1];
        if (pcletter(ch)) return ch;
    } else if (pageletter(ch)) {
        // The capital where the page has it (ı's is the I of ASCII); else the letter as typed.
        const int up = tesk::fromunicode(tesk::activecodepage(), tesk::uppercase(pagechars()[size_t(ch)]));
        // A page without the capital gives a negative code, and anything below 0x20 is a control
        // code; the typed letter is kept for both.
        return up >= 0x20 ? int16_t(up) : ch;
    }
    return tesk::upperfilter(ch, pos);
}

int16_t answerfilter(int16_t ch, int16_t pos) { return ch == ' ' ? ch : tesk::yesnofilter(ch, pos); }

int16_t datefilter(int16_t ch, int16_t pos) {
    // 0 refuses the key: these two places hold the strokes in both date templates.
    if (pos == 2 || pos == 5) return 0;
    return (ch >= '0' && ch <= '9') || ch == ' ' ? ch : int16_t(0);
}

int16_t validlongdate(char* text, int16_t, int16_t, int16_t) {
    // A first character of helprequest is the call for help, not part of a date, so it is answered
    // before the text is read. Returning 0 leaves the field not accepted.
    if (text[0] == tesk::helprequest) {
        uint16_t y = 0, m = 0, d = 0, wd = 0;
        tesk::dosdate(&y, &m, &d, &wd);
        tesk::popmessage("MM/DD/YYYY  E.g., today is %02u/%02u/%04u", unsigned(m), unsigned(d), unsigned(y));
        return 0;
    }
    // Takes ten characters without looking for a terminating zero, so the buffer must hold the
    // full MM/DD/YYYY.
    const std::string t(text, 10);
    if (!isdigits(t, 0, 2) || !isdigits(t, 3, 2) || !isdigits(t, 6, 4)) {
        tesk::popmessage("A date is MM/DD/YYYY, every digit typed");
        return 0;
    }
    // Carries the kind and none of the form's settings for the real field, so the question is
    // whether the day exists: 02/30/2024 is asked as 2024-02-30 and refused.
    Field f;
    f.kind = Kind::longdate;
    const std::string iso = t.substr(6, 4) + "-" + t.substr(0, 2) + "-" + t.substr(3, 2);
    if (!checkvalue(f, iso).empty()) {
        tesk::popmessage("There is no %s", t.c_str());
        return 0;
    }
    return 1;
}

// values runs parallel to form.fields, so it needs an entry for each field. A term is found by
// name; a blank or a text value adds nothing. Terms of 1000 and 250 with 300 taken off give 950
// cents.
int64_t termsum(const Form& form, const Field& f, const std::vector<Value>& values) {
    // 64 bits wide, so a sum past the 32-bit amounts stays whole and checkstored can refuse it
    // with its reason.
    int64_t sum = 0;
    for (const Term& t : f.terms)
        for (size_t j = 0; j < form.fields.size(); j++)
            if (form.fields[j].name == t.field)
                if (const auto* n = std::get_if<int64_t>(&values[j])) sum += t.minus ? -*n : *n;
    return sum;
}

}  // namespace cardfile

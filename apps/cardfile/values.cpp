/*
 * Turns a field's value into the text the PC's screen shows and back, and into a CSV cell and
 * back. Stored money is a whole number of cents, a yes or no is 1 or 0, a date is YYYY-MM-DD text
 * and an empty field is monostate. totext and fromtext work on blank-padded code page 437 text and
 * share the blank templates, by which an untouched telephone or date is known to be empty. fromcsv
 * puts a cell through checkvalue before reading it. The filters at the end decide which typed
 * characters a field takes.
 */
#include "values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <tesk/forms/filters.h>
#include <tesk/forms/validators.h>
#include <tesk/text/cp437.h>

namespace cardfile {

namespace {

constexpr char phonetemplate[] = "(   )    -    ";
constexpr char datetemplate[] = "  /  /  ";

// Cuts or fills to exactly n bytes, so it suits single-byte PC text and not UTF-8, where a cut
// could split a character.
std::string pad(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    s.resize(n, ' ');
    return s;
}

std::string trim(const std::string& s) {
    size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') end--;
    return s.substr(0, end);
}

// Small letters of code page 437 and their capitals, where the page has both.
constexpr unsigned char pairs[][2] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};

bool pcletter(int c) { return (c >= 0x80 && c <= 0xA8) || c == 0xAD || c == 0xE1; }

std::string standins(size_t n) { return std::string(n, standin); }

std::string dateshown(const std::string& iso) {
    if (iso.size() != 10) return "";
    const int y = std::atoi(iso.substr(0, 4).c_str());
    if (y < 1950 || y > 2049) return "";
    return iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(2, 2);
}

}  // namespace

int fieldchars(const Field& f) {
    if (f.lines) return f.lines * (f.width + 1);  // every row and its line break
    return f.wide ? 80 : f.width;
}

std::string topc(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        const char32_t c = tesk::getutf8(utf8, i);
        // Moves on even if the decoder took nothing, or the loop would not end.
        if (i == at) i++;
        const int code = c == tesk::badutf8 || c < 0x20 ? -1 : tesk::fromunicode(c);
        out += code > 0 ? char(code) : standin;
    }
    return out;
}

std::string fromcp437(const std::string& pc) {
    std::string out;
    for (const char c : pc) {
        const uint8_t b = uint8_t(c);
        if (b < 0x80) out += c;
        else tesk::pututf8(out, tesk::cp437[b]);
    }
    return out;
}

std::string blanktext(const Field& f) {
    const size_t n = size_t(fieldchars(f));
    if (f.kind == Kind::phone) return pad(phonetemplate, n);
    if (f.kind == Kind::date || f.kind == Kind::today) return pad(datetemplate, n);
    return std::string(n, ' ');
}

bool isblanktext(const Field& f, const std::string& text) {
    // Compared with the template, padding included, because the brackets and strokes are there
    // even when nothing has been typed.
    if (f.kind == Kind::phone || f.kind == Kind::date || f.kind == Kind::today) return text == blanktext(f);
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
        if (!i || *i < INT32_MIN || *i > INT32_MAX) return standins(n);
        char buf[32];
        // The sign is written apart because division drops it for small amounts: -5 cents divided
        // by 100 is 0, yet must show as -0.05.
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
    case Kind::today: {
        const std::string shown = t ? dateshown(*t) : "";
        return shown.empty() ? standins(n) : shown;
    }
    default:
        if (f.lines && t) {
            // The line breaks are the note's own; everything else as any text.
            std::string shown;
            for (size_t at = 0;;) {
                const size_t end = t->find('\n', at);
                shown += topc(t->substr(at, end == std::string::npos ? std::string::npos : end - at));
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
    if (isblanktext(f, text)) return std::monostate{};
    switch (f.kind) {
    case Kind::money:
    case Kind::computed: return int64_t(tesk::parsecents(text.c_str(), int16_t(text.size())));
    case Kind::yesno: return int64_t(text[0] == 'Y' ? 1 : 0);
    case Kind::date:
    case Kind::today: {
        // Reads at fixed places, so the text must have its full MM/DD/YY shape. Years below 50
        // fall in the 2000s: 03/09/49 becomes 2049-03-09 and 03/09/50 becomes 1950-03-09.
        const int mm = tesk::parseint(text.c_str(), 2), dd = tesk::parseint(text.c_str() + 3, 2),
                  yy = tesk::parseint(text.c_str() + 6, 2);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", yy < 50 ? 2000 + yy : 1900 + yy, mm, dd);
        return std::string(buf);
    }
    default: return fromcp437(trim(text));
    }
}

bool fromcsv(const Field& f, const std::string& given, Value& v, std::string& why) {
    // A note's line breaks come as CR LF from some programs; they are kept as LF.
    std::string cell = given;
    if (f.lines)
        for (size_t at; (at = cell.find("\r\n")) != std::string::npos;) cell.erase(at, 1);
    // The rules are checked first; the cases below rely on that and do not look for malformed
    // cells themselves.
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
        int decimals = -1;
        for (const char c : cell) {
            if (c == '.') decimals = 0;
            else if (std::isdigit(uint8_t(c))) {
                cents = cents * 10 + (c - '0');
                if (decimals >= 0) decimals++;
            }
        }
        // Brings the digits to cents: 12.5 gives 125 with one decimal, so one more zero makes
        // 1250, while 12 has no point and gets two, 1200.
        for (int d = decimals < 0 ? 0 : decimals; d < 2; d++) cents *= 10;
        v = minus ? -cents : cents;
        return true;
    }
    case Kind::yesno: {
        const char c = char(std::tolower(uint8_t(cell[0])));
        v = int64_t(c == 'y' || c == 't' || c == '1' ? 1 : 0);
        return true;
    }
    case Kind::upper:
    case Kind::state: {
        // As if typed: the capitals filter applied to every character the PC has;
        // any other is kept as it is.
        std::string out;
        for (size_t i = 0; i < cell.size();) {
            const size_t at = i;
            const char32_t c = tesk::getutf8(cell, i);
            const int code = tesk::fromunicode(c);
            if (code <= 0) {
                out.append(cell, at, i - at);
                continue;
            }
            const int16_t up = capitalsfilter(int16_t(code), 0);
            // The filter answers 0 for a character it refuses; that one is kept unchanged instead
            // of being lost.
            tesk::pututf8(out, tesk::cp437[size_t(up ? up : code)]);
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
        return true;
    case Kind::text:
    case Kind::lookup:
    case Kind::digits:
    case Kind::phone: {
        // Blanks alone are not an empty cell above, but leave nothing once trimmed, and are stored
        // as an empty field.
        const std::string t = trim(cell);
        if (t.empty()) v = std::monostate{};
        else v = t;
        return true;
    }
    default: v = cell; return true;
    }
}

std::string tocsv(const Field& f, const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "";
    // Text goes out as stored, so a date stays YYYY-MM-DD; no CSV quoting is added here.
    if (const auto* t = std::get_if<std::string>(&v)) return *t;
    const int64_t i = std::get<int64_t>(v);
    if (f.kind == Kind::yesno) return i ? "Y" : "N";
    if (f.kind == Kind::money || f.kind == Kind::computed) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%lld.%02lld", i < 0 ? "-" : "", (long long)(std::llabs(i) / 100),
                      (long long)(std::llabs(i) % 100));
        return buf;
    }
    return std::to_string(i);
}

int16_t lettersfilter(int16_t ch, int16_t pos) {
    if (pcletter(ch)) return ch;
    return tesk::printfilter(ch, pos);
}

int16_t capitalsfilter(int16_t ch, int16_t pos) {
    // Pairs come first, as pcletter would let the small letter through: 0x87 becomes 0x80, but
    // 0xA0 has no pair and stays.
    for (const auto& p : pairs)
        if (ch == p[0]) return p[1];
    if (pcletter(ch)) return ch;
    return tesk::upperfilter(ch, pos);
}

int16_t answerfilter(int16_t ch, int16_t pos) { return ch == ' ' ? ch : tesk::yesnofilter(ch, pos); }

int16_t datefilter(int16_t ch, int16_t pos) {
    if (pos == 2 || pos == 5) return 0;
    return (ch >= '0' && ch <= '9') || ch == ' ' ? ch : int16_t(0);
}

}  // namespace cardfile

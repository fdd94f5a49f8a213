#include <tesk/ui/field.h>

#include <cctype>
#include <cstring>
#include <limits>

#include <tesk/forms/filters.h>
#include <tesk/forms/picklist.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/validators.h>
#include <tesk/ui/error.h>
#include <tesk/ui/internal/kinds.h>
#include <tesk/ui/popup.h>

namespace tesk::ui {

namespace {

const char* kindname(Kind k) {
    switch (k) {
    case Kind::text: return "text";
    case Kind::upper: return "upper-case";
    case Kind::digits: return "digits";
    case Kind::telephone: return "telephone";
    case Kind::state: return "state";
    case Kind::date: return "date";
    case Kind::money: return "money";
    case Kind::yesno: return "yes/no";
    case Kind::choice: return "choice";
    }
    return "?";
}

void want(Kind have, Kind wanted) {
    if (have != wanted) throw Error(std::string("a ") + kindname(have) + " field read or set as " + kindname(wanted));
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

std::string Value::text() const {
    const size_t first = text_.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text_.substr(first, text_.find_last_not_of(' ') + 1 - first);
}

int64_t Value::cents() const {
    want(kind_, Kind::money);
    return parsecents(text_.c_str(), int16_t(text_.size()));
}

std::optional<std::chrono::year_month_day> Value::date() const {
    want(kind_, Kind::date);
    std::string digits;
    for (char c : text_)
        if (c != '/' && c != ' ') digits += c;
    if (digits.empty()) return std::nullopt;
    const auto two = [&](size_t at) {
        return digits.size() == 6 && std::isdigit(uint8_t(digits[at])) && std::isdigit(uint8_t(digits[at + 1]))
                   ? (digits[at] - '0') * 10 + (digits[at + 1] - '0')
                   : -1;
    };
    const int mm = two(0), dd = two(2), yy = two(4);
    const std::chrono::year_month_day d{std::chrono::year(yy >= 80 ? 1900 + yy : 2000 + yy),
                                        std::chrono::month(unsigned(mm)), std::chrono::day(unsigned(dd))};
    if (mm < 0 || dd < 0 || yy < 0 || text_.size() != 8 || text_[2] != '/' || text_[5] != '/' || !d.ok())
        throw Error("\"" + text_ + "\" is no date (MM/DD/YY)");
    return d;
}

bool Value::yes() const {
    want(kind_, Kind::yesno);
    return !text_.empty() && (text_[0] == 'Y' || text_[0] == 'y');
}

Field::Field(std::string name, Kind kind, int col, int row, int width)
    : name_(std::move(name)),
      kind_(kind),
      col_(col),
      row_(row),
      width_(width),
      buffer_(new char[size_t(width) + 1]),
      bufvar_(buffer_.get()) {
    std::memset(buffer_.get(), ' ', size_t(width));
    buffer_[size_t(width)] = 0;
    initial(kinds::blank(kind, width));
}

Field::~Field() = default;

Field& Field::help(std::string text) {
    help_ = std::move(text);
    return *this;
}

Field& Field::label(std::string text) {
    label_ = std::move(text);
    return *this;
}

Field& Field::initial(std::string_view text) {
    settext(text);
    initial_ = std::string(buffer_.get(), size_t(width_));
    return *this;
}

Field& Field::check(Check c) {
    if (c) checks_.push_back(std::move(c));
    return *this;
}

Field& Field::choices(std::vector<std::string> values) {
    want(kind_, Kind::choice);
    if (values.empty()) throw Error("the choice field " + name_ + " needs a choice");
    for (const std::string& v : values)
        if (v.size() > size_t(width_) || v.empty())
            throw Error("the choice \"" + v + "\" does not fit the field " + name_ + " (" + std::to_string(width_) +
                        ")");
    choices_ = std::move(values);
    return *this;
}

// What a choice field holds once the user is done: one of its choices, typed (in any case)
// or picked from the list, which starts at the first one the typed text begins. False when
// the user left the list with nothing picked.
bool Field::choose(char* text, int16_t col, int16_t row, int16_t width) {
    const std::string typed = Value(kind_, std::string_view(text, size_t(width))).text();
    // In any case, the code page's letters too.
    const CharFilter upper = kinds::filter(Kind::upper);
    const auto capital = [&](char c) {
        const int16_t u = upper(int16_t(uint8_t(c)), 0);
        return u ? u : int16_t(uint8_t(c));
    };
    const auto same = [&](const std::string& a, const std::string& b, size_t n) {
        if (a.size() < n || b.size() < n) return false;
        for (size_t i = 0; i < n; i++)
            if (capital(a[i]) != capital(b[i])) return false;
        return true;
    };
    int start = 0;
    if (text[0] != helprequest) {
        for (size_t i = 0; i < choices_.size(); i++)
            if (choices_[i].size() == typed.size() && same(choices_[i], typed, typed.size())) {
                choices_[i].copy(text, choices_[i].size());  // as the list spells it
                return true;
            }
        for (size_t i = 0; i < choices_.size(); i++)
            if (!typed.empty() && same(choices_[i], typed, typed.size())) {
                start = int(i);
                break;
            }
    }
    std::vector<const char*> items;
    for (const std::string& c : choices_) items.push_back(c.c_str());
    const int16_t picked = picklist(col, row + 1, items.data(), int(items.size()), start);
    if (picked < 0) return false;
    const std::string& c = choices_[size_t(picked)];
    std::memset(text, ' ', size_t(width));
    c.copy(text, c.size());
    return true;
}

Field& Field::compute(std::function<void(Field&)> f) {
    compute_ = std::move(f);
    return *this;
}

Value Field::value() const { return Value(kind_, std::string_view(buffer_.get(), size_t(width_))); }

void Field::settext(std::string_view text) {
    if (text.size() > size_t(width_))
        throw Error("\"" + std::string(text) + "\" is longer than the field " + name_ + " (" + std::to_string(width_) +
                    ")");
    std::string padded(text);
    if (kind_ == Kind::telephone && blank(padded)) padded = kinds::blank(kind_, width_);
    if (kind_ == Kind::date && blank(padded)) padded = kinds::blank(kind_, width_);
    padded.resize(size_t(width_), ' ');
    const CharFilter filter = kinds::filter(kind_);
    for (size_t i = 0; i < padded.size(); i++) {
        const auto c = uint8_t(padded[i]);
        if (c < 0x20 || c == 0x7F) throw Error("the field " + name_ + " cannot hold a control character");
        if (c >= 0x80 && kind_ != Kind::text && kind_ != Kind::upper)
            throw Error("the field " + name_ + " takes no character above 127");
        const int16_t got = filter(int16_t(c), int16_t(i));
        // Any character of the page may stand in text; the kind's filter takes only its letters.
        if (c >= 0x80) {
            if (got) padded[i] = char(got);
            continue;
        }
        // A position the filter refuses is fixed: it must hold what the blank field holds.
        if (got == 0) {
            if (padded[i] != kinds::blank(kind_, width_)[i])
                throw Error("\"" + std::string(text) + "\" does not fit the " + kindname(kind_) + " field " + name_);
            continue;
        }
        padded[i] = char(got);
    }
    std::memcpy(buffer_.get(), padded.data(), size_t(width_));
}

void Field::setcents(int64_t cents) {
    want(kind_, Kind::money);
    std::string t = moneytext(cents);  // "1,234.56-": its sign last
    const bool negative = t.back() == '-';
    t.pop_back();
    if (negative) t = "-" + t;
    if (t.size() > size_t(width_))
        throw Error("the amount " + t + " is wider than the field " + name_ + " (" + std::to_string(width_) + ")");
    std::memset(buffer_.get(), ' ', size_t(width_));
    std::memcpy(buffer_.get() + (size_t(width_) - t.size()), t.data(), t.size());
}

void Field::setdate(std::chrono::year_month_day date) {
    want(kind_, Kind::date);
    settext(datetext(date));
}

void Field::setyes(bool yes) {
    want(kind_, Kind::yesno);
    buffer_[0] = yes ? 'Y' : 'N';
}

int16_t Field::finish(char* text, int16_t col, int16_t row, int16_t width) {
    if (text[0] == helprequest && !help_.empty()) {
        message(help_);
        return 0;
    }
    // The kind's own check, which also answers F1 without a help text of the field's. A
    // date left blank is no date yet (date() gives none), for the program's checks to judge.
    switch (kind_) {
    case Kind::date:
        if (text[0] != helprequest && std::string_view(text, size_t(width)) == kinds::blank(kind_, width)) break;
        if (!validdate(text, col, row, width)) return 0;
        break;
    case Kind::money:
        if (!moneyright(text, col, row, width)) return 0;
        break;
    case Kind::state: validstate(text, col, row, width); break;
    case Kind::yesno: yesnomenu(text, col, row, width); break;
    case Kind::choice:
        if (choices_.empty()) break;
        if (!choose(text, col, row, width)) return 0;
        break;
    default:
        if (text[0] == helprequest) {
            popmessage("Could be anything!");
            return 0;
        }
        break;
    }
    const Value v(kind_, std::string_view(text, size_t(width)));
    for (const Check& c : checks_) {
        const std::string refused = c(v);
        if (!refused.empty()) {
            message(refused);
            return 0;
        }
    }
    return 1;
}

}  // namespace tesk::ui

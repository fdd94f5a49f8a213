/*
 * Keeps an entry field's text as a fixed-width run of characters and turns it into typed values
 * and back. The current text lives in one buffer, padded with spaces to width_: settext, setcents
 * and setyes write it, the kinds' checks get a pointer to it and may rewrite it, and value()
 * copies it into a Value, which parses its copy when asked. finish answers a request for help;
 * verify runs the kind's check, then the program's checks, and remembers the text that passed.
 * Unfit values and reads as the wrong kind throw Error.
 */
#include <tesk/ui/field.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include <tesk/forms/editor.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/picklist.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/speech.h>
#include <tesk/forms/validators.h>
#include <tesk/ui/error.h>
#include <tesk/ui/internal/kinds.h>
#include <tesk/ui/popup.h>

namespace tesk::ui {

namespace {

// These words appear only in the messages of Error, from want and settext.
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
    case Kind::longdate: return "long date";
    }
    return "?";
}

void want(Kind have, Kind wanted) {
    if (have != wanted) throw Error(std::string("a ") + kindname(have) + " field read or set as " + kindname(wanted));
}

// True for empty text as well as for all spaces.
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

// Trims spaces at both ends but keeps those between words; all blanks give an empty string. For "
// AB " first is 2 and the last character is at 3, so 3 + 1 - 2 = 2 characters are taken.
std::string Value::text() const {
    const size_t first = text_.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text_.substr(first, text_.find_last_not_of(' ') + 1 - first);
}

int64_t Value::cents() const {
    want(kind_, Kind::money);
    return parsecents(text_.c_str(), int16_t(text_.size()));
}

// Reads both date kinds. A text of nothing but slashes and spaces is no date yet and gives
// nullopt; anything else must be a complete, real date or it throws.
std::optional<std::chrono::year_month_day> Value::date() const {
    const bool longdate = kind_ == Kind::longdate;
    if (!longdate) want(kind_, Kind::date);
    const std::string format = longdate ? "MM/DD/YYYY" : "MM/DD/YY";
    std::string digits;
    for (char c : text_)
        if (c != '/' && c != ' ') digits += c;
    if (digits.empty()) return std::nullopt;
    // Gives -1 for a missing or non-digit character instead of throwing, so that the one test
    // below reports every kind of bad date.
    const auto number = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; i++) {
            if (i >= digits.size() || !std::isdigit(uint8_t(digits[i]))) return -1;
            v = v * 10 + (digits[i] - '0');
        }
        return v;
    };
    const int mm = number(0, 2), dd = number(2, 2), yy = number(4, longdate ? 4 : 2);
    // Two-digit years fall in 1980 to 2079: 80 is 1980 and 79 is 2079.
    const int year = longdate ? yy : yy >= 80 ? 1900 + yy : 2000 + yy;
    const std::chrono::year_month_day d{std::chrono::year(year), std::chrono::month(unsigned(mm)),
                                        std::chrono::day(unsigned(dd))};
    // The sign tests are needed beside ok(): a yy of -1 would become 1999 in a short date and look
    // valid. The length is compared before text_[2] and text_[5] are read, so a short text is not
    // indexed past its end. Counting the digits refuses a half-filled date such as "1 /2 /24",
    // which has 4 and not 6, and ok() refuses "02/30/24".
    if (mm < 0 || dd < 0 || yy < 0 || (longdate && yy == 0) || digits.size() != (longdate ? 8u : 6u) ||
        text_.size() != format.size() || text_[2] != '/' || text_[5] != '/' || !d.ok())
        throw Error("\"" + text_ + "\" is no date (" + format + ")");
    return d;
}

std::optional<int64_t> Value::number() const {
    want(kind_, Kind::digits);
    const std::string t = text();
    if (t.empty()) return std::nullopt;
    // Eighteen digits are at most 999,999,999,999,999,999, which fits an int64_t, so the loop
    // below cannot overflow. Leading zeros count towards the 18, and a blank between digits is
    // refused.
    if (t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos)
        throw Error("\"" + t + "\" is no number of up to 18 digits");
    int64_t n = 0;
    for (char c : t) n = n * 10 + (c - '0');
    return n;
}

// Only the first character decides; a blank field reads as no.
bool Value::yes() const {
    want(kind_, Kind::yesno);
    return !text_.empty() && (text_[0] == 'Y' || text_[0] == 'y');
}

// bufvar_ is built from the buffer's address, so the class must declare buffer_ before it. The
// methods here write into the buffer in place and do not reallocate it, which keeps that address
// good. The extra byte holds the closing null.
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

// Sets the current text as well as the initial one. The choices are tested only once there are
// some; choices() makes the same test on initial_, so the two may be called in either order. A
// text that is refused changes neither.
Field& Field::initial(std::string_view text) {
    if (kind_ == Kind::choice && !choices_.empty() && !among(text))
        throw Error("\"" + std::string(text) + "\" is none of the choices of the field " + name_);
    settext(text);
    initial_ = std::string(buffer_.get(), size_t(width_));
    return *this;
}

Field& Field::check(Check c) {
    if (c) checks_.push_back(std::move(c));
    // A text that passed earlier has not been seen by the new check, so it no longer counts as
    // passed.
    passed_.reset();
    return *this;
}

Field& Field::required(std::string message) {
    required_ = true;
    requiredmessage_ = std::move(message);
    return *this;
}

bool Field::blankrequired() const {
    if (!required_) return false;
    const std::string_view t(buffer_.get(), size_t(width_));
    // A field showing only its kind's blank pattern counts as empty too. Yes/no is the exception:
    // there the kind's blank text stands as an answer, and only spaces are missing.
    return blank(t) || (kind_ != Kind::yesno && t == kinds::blank(kind_, width_));
}

// Blank text is accepted, as no choice made yet. Unlike choose, this compares the case exactly.
bool Field::among(std::string_view text) const {
    const std::string t = Value(kind_, text).text();
    if (t.empty()) return true;
    for (const std::string& c : choices_)
        if (c == t) return true;
    return false;
}

Field& Field::choices(std::vector<std::string> values) {
    want(kind_, Kind::choice);
    if (values.empty()) throw Error("the choice field " + name_ + " needs a choice");
    for (const std::string& v : values)
        if (v.size() > size_t(width_) || v.empty())
            throw Error("the choice \"" + v + "\" does not fit the field " + name_ + " (" + std::to_string(width_) +
                        ")");
    choices_ = std::move(values);
    if (!among(initial_)) {
        const std::string was = Value(kind_, initial_).text();
        // The new list is dropped before the throw, so a caller that catches it has a field with
        // no choices, even if it had some before.
        choices_.clear();
        throw Error("the initial \"" + was + "\" is none of the choices of the field " + name_);
    }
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
        // The cast to uint8_t keeps codes above 127 from turning negative. A 0 from the filter
        // means it refused the character, which is then compared by its own code.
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
    // On a help request the text begins with the request code and is not matched, so the list
    // opens at its first item.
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
    // The items point into choices_, which must not change while the list is open.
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

// All the work is done on a copy, and the buffer is written only at the end, so text that is
// refused leaves the old value standing.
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
        // The filter may change a character as well as accept it, so its answer is what gets
        // stored.
        padded[i] = char(got);
    }
    std::memcpy(buffer_.get(), padded.data(), size_t(width_));
}

void Field::setcents(int64_t cents) {
    want(kind_, Kind::money);
    std::string t = moneytext(cents);  // "1,234.56-": its sign last
    const bool negative = t.back() == '-';
    // The last place belongs to the sign and is dropped whatever it holds: -123456 cents arrives
    // as "1,234.56-" and is stored as "-1,234.56", which needs a width of 9.
    t.pop_back();
    if (negative) t = "-" + t;
    if (t.size() > size_t(width_))
        throw Error("the amount " + t + " is wider than the field " + name_ + " (" + std::to_string(width_) + ")");
    // From the left, as the field shows an amount while it is edited.
    std::memset(buffer_.get(), ' ', size_t(width_));
    std::memcpy(buffer_.get(), t.data(), t.size());
}

void Field::setdate(std::chrono::year_month_day date) {
    if (kind_ == Kind::longdate) {
        const int y = int(date.year());
        // Four digits have no room for a year past 9999, and Value::date refuses the year 0, so
        // what is stored here can be read back.
        if (!date.ok() || y < 1 || y > 9999) throw Error("a date from the year 1 to 9999 is wanted");
        char text[16];
        std::snprintf(text, sizeof text, "%02u/%02u/%04d", unsigned(date.month()), unsigned(date.day()), y);
        settext(text);
        return;
    }
    want(kind_, Kind::date);
    settext(datetext(date));
}

void Field::setyes(bool yes) {
    want(kind_, Kind::yesno);
    buffer_[0] = yes ? 'Y' : 'N';
}

// Text that is no help request gets 1 at once, its checking being left to verify. The program's
// own help text takes precedence over the kind's menu, and showing it returns 0.
int16_t Field::finish(char* text, int16_t col, int16_t row, int16_t width) {
    if (text[0] != helprequest) return 1;
    if (!help_.empty()) {
        message(help_);
        return 0;
    }
    // The kind's answer to F1: a menu that writes a value in (accepted, and checked as
    // the field is left), or a message.
    switch (kind_) {
    case Kind::date: return validdate(text, col, row, width);
    case Kind::longdate: return kinds::validlongdate(text, col, row, width);
    case Kind::money: return moneyright(text, col, row, width);
    case Kind::state: return validstate(text, col, row, width);
    case Kind::yesno: return yesnomenu(text, col, row, width);
    case Kind::choice: return choose(text, col, row, width) ? 1 : 0;
    default: popmessage("Could be anything!"); return 0;
    }
}

// Comparing the whole text means an edit undoes the pass without a flag to clear, and restoring
// the same text brings it back.
bool Field::passed() const { return passed_ && *passed_ == std::string_view(buffer_.get(), size_t(width_)); }

// The kind's check comes first because it may rewrite the buffer; the program's checks then judge
// the text as it was left. A field that is blank but required is the business of blankrequired,
// not of this method.
bool Field::verify() {
    char* text = buffer_.get();
    const auto col = int16_t(col_), row = int16_t(row_), width = int16_t(width_);
    // A date left blank is no date yet (date() gives none), for the program's checks to judge.
    const bool blankdate = std::string_view(text, size_t(width)) == kinds::blank(kind_, width);
    // What the kind's check and the program's show is heard as their refusal.
    std::optional<SayingAs> as(std::in_place, Say::refusal);
    switch (kind_) {
    case Kind::date:
        if (!blankdate && !validdate(text, col, row, width)) return false;
        break;
    case Kind::longdate:
        if (!blankdate && !kinds::validlongdate(text, col, row, width)) return false;
        break;
    case Kind::money:
        // Checked and laid out as the amount reads.
        if (!moneyright(text, col, row, width)) return false;
        {
            // Shown from the left, as it is edited.
            std::string_view t(text, size_t(width));
            const size_t first = t.find_first_not_of(' ');
            if (first != std::string_view::npos && first > 0) {
                // The ranges overlap, hence memmove. With a width of 10 and the amount starting at
                // 2, eight characters move to the front and the last two places become spaces.
                std::memmove(text, text + first, size_t(width) - first);
                std::memset(text + (size_t(width) - first), ' ', first);
            }
        }
        break;
    case Kind::state:
        // Blank: no state yet; a code the table lacks opens its menu.
        if (!blank(std::string_view(text, size_t(width)))) validstate(text, col, row, width);
        break;
    case Kind::yesno: yesnomenu(text, col, row, width); break;
    case Kind::choice:
        // Blank: no choice yet, for the program's checks (or required) to judge.
        if (!blank(std::string_view(text, size_t(width))) && !choose(text, col, row, width)) return false;
        break;
    default: break;
    }
    hilitefield(text, col, row, width);  // as the kind's check left it, under the program's message
    as.reset();                          // a check's own pop-ups (it may run a form) are heard as they are
    const Value v = value();
    // Checks run in the order they were added, and the first to return a message ends the run; an
    // empty string means accepted. Each gets the same copy of the value, taken before the first
    // ran.
    for (const Check& c : checks_) {
        const std::string refused = c(v);
        if (!refused.empty()) {
            const SayingAs refusal(Say::refusal);
            message(refused);
            return false;
        }
    }
    passed_ = std::string(text, size_t(width));
    return true;
}

}  // namespace tesk::ui

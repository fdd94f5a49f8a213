#include <tesk/ui/internal/kinds.h>

#include <tesk/console/datetime.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/validators.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>
#include <tesk/ui/error.h>

namespace tesk::ui::kinds {

namespace {

// Digits and blanks: a blank field takes digits anywhere.
int16_t digitsorblank(int16_t ch, int16_t) { return (ch >= '0' && ch <= '9') || ch == ' ' ? ch : int16_t(0); }

// "MM/DD/YY" and "MM/DD/YYYY": the slashes fixed.
int16_t datefilter(int16_t ch, int16_t pos) {
    if (pos == 2 || pos == 5) return 0;
    return digitsorblank(ch, pos);
}

// "Y" or "N", and a blank already there (yesnofilter would make it a fixed position).
int16_t yesnoorblank(int16_t ch, int16_t pos) { return ch == ' ' ? ch : yesnofilter(ch, pos); }

// The character a code above 127 stands for in the page the PC is on, when it is a letter:
// one with a case, or one of the few without (the sharp s, the ordinal indicators).
char32_t pageletter(int16_t ch) {
    if (ch < 0x80 || ch > 0xFF) return 0;
    const CodePage* page = codepagechars(activecodepage());
    if (!page) return 0;
    const char32_t c = (*page)[size_t(ch)];
    return isletter(c) ? c : 0;
}

int16_t letterfilter(int16_t ch, int16_t pos) { return pageletter(ch) ? ch : printfilter(ch, pos); }

// A small letter becomes the page's capital where the page has one.
int16_t capitalfilter(int16_t ch, int16_t pos) {
    const char32_t c = pageletter(ch);
    if (!c) return upperfilter(ch, pos);
    const int capital = fromunicode(activecodepage(), uppercase(c));
    return capital >= 0 ? int16_t(capital) : ch;
}

}  // namespace

int width(Kind k) {
    switch (k) {
    case Kind::telephone: return 14;
    case Kind::state: return 2;
    case Kind::date: return 8;
    case Kind::longdate: return 10;
    case Kind::yesno: return 1;
    default: return 0;
    }
}

std::string blank(Kind k, int width) {
    switch (k) {
    case Kind::telephone: return "(   )    -    ";
    case Kind::date: return "  /  /  ";
    case Kind::longdate: return "  /  /    ";
    case Kind::yesno: return "N";
    default: return std::string(size_t(width), ' ');
    }
}

CharFilter filter(Kind k) {
    switch (k) {
    case Kind::text: return letterfilter;
    case Kind::upper: return capitalfilter;
    case Kind::digits: return digitsorblank;
    case Kind::telephone: return phonefilter;
    case Kind::state: return upperfilter;
    case Kind::date:
    case Kind::longdate: return datefilter;
    case Kind::money: return moneyfilter;
    case Kind::yesno: return yesnoorblank;
    case Kind::choice: return letterfilter;
    }
    return letterfilter;
}

FieldHook display(Kind k) { return k == Kind::money ? moneyleft : nullptr; }

int16_t validlongdate(char* text, int16_t, int16_t, int16_t) {
    if (text[0] == helprequest) {
        uint16_t y = 0, m = 0, d = 0, weekday = 0;
        dosdate(&y, &m, &d, &weekday);
        popmessage("MM/DD/YYYY  E.g., today is %02u/%02u/%04u", unsigned(m), unsigned(d), unsigned(y));
        return 0;
    }
    try {
        if (Value(Kind::longdate, std::string_view(text, 10)).date()) return 1;
    } catch (const Error&) {}
    popmessage("There is no date %.10s (MM/DD/YYYY)", text);
    return 0;
}

std::string words(Kind k, const std::vector<std::string>& choices) {
    switch (k) {
    case Kind::text: return "text";
    case Kind::upper: return "capitals";
    case Kind::digits: return "digits";
    case Kind::telephone: return "telephone number";
    case Kind::state: return "a state's two letters, F1 lists them";
    case Kind::date: return "a date, month/day/year";
    case Kind::money: return "money, up to 21,474,836.47";
    case Kind::yesno: return "yes or no, F1 offers them";
    case Kind::longdate: return "a date, month/day/four-digit year";
    case Kind::choice: break;
    }
    // The first few choices; a long list is on F1.
    std::string w = "choice, one of ";
    const size_t said = std::min<size_t>(choices.size(), 6);
    for (size_t i = 0; i < said; i++) {
        std::string c = choices[i];
        while (!c.empty() && c.back() == ' ') c.pop_back();
        w += (i ? ", " : "") + c;
    }
    if (choices.size() > said) w += ", and " + std::to_string(choices.size() - said) + " more on F1";
    return w;
}

}  // namespace tesk::ui::kinds

// What the forms library says to a screen reader.
#include <tesk/forms/speech.h>

#include <algorithm>
#include <cstring>

#include <tesk/console/state.h>
#include <tesk/forms/fieldextra.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/validators.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

// Waits for one menu only: menutitle sets it and takemenutitle empties it, so a later menu without
// a title does not get an old one.
std::string nexttitle;
// The kind drawmessage announces a pop-up as; SayingAs changes it for the length of a scope.
Say popupkind = Say::message;

// Frames, shades, blocks and the middle dots are drawing, not words.
bool drawing(uint8_t c) { return (c >= 0xB0 && c <= 0xDF) || c == 0xFA || c == 0xFE || c < 0x20; }

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') a++;
    while (b > a && s[b - 1] == ' ') b--;
    return s.substr(a, b - a);
}

// The screen's text left of the field on its row: the last stretch of words there,
// stretches being parted by two blanks or more, without a closing colon.
std::string screenlabel(int16_t col, int16_t row) {
    const Viewport& v = console.viewport;
    // Field positions count from the viewport, but the screen row is read from column 0, so a
    // label left of the viewport is found too.
    const int r = v.top + row, end = v.left + col;
    if (r < 0 || r >= console.video->rows || end <= 0) return "";
    std::string line;
    for (int c = 0; c < end && c < console.video->columns; c++) {
        const uint8_t ch = uint8_t(vidgetcell(r, c, console.video) & 0xFF);
        line += drawing(ch) ? ' ' : char(ch);
    }
    // The blanks just before the field must go first, or they would be the last gap. A row reading
    // "Name: SMITH   City:" then yields "City:", which loses its colon below.
    line = trimmed(line);
    const size_t gap = line.rfind("  ");
    if (gap != std::string::npos) line = trimmed(line.substr(gap));
    while (!line.empty() && (line.back() == ':' || line.back() == '.')) line.pop_back();
    return line;
}

const char* filterwords(CharFilter f) {
    if (f == upperfilter) return "capitals";
    if (f == digitfilter) return "digits";
    if (f == numberfilter) return "number";
    if (f == moneyfilter) return "money";
    if (f == yesnofilter) return "yes or no";
    if (f == phonefilter) return "telephone number";
    return "text";
}

// Null for a hook not listed here; fieldwords then adds no rule.
const char* rulewords(FieldHook v) {
    if (v == moneyright) return "up to 21,474,836.47";
    if (v == validstate) return "a state's two letters, F1 lists them";
    if (v == validdate) return "a date, month/day/year";
    if (v == yesnomenu) return "yes or no, F1 offers them";
    return nullptr;
}

}  // namespace

void menutitle(const char* name) { nexttitle = name ? name : ""; }

std::string takemenutitle(const char* otherwise) {
    std::string t = nexttitle.empty() ? std::string(otherwise) : nexttitle;
    nexttitle.clear();
    return t;
}

void saychoice(const std::string& title, const char* item, int index, int count, int row, int col) {
    std::string words = title.empty() ? std::string() : title + ": ";
    std::string said = unescaped(item);
    // For an item of blanks alone the search gives npos, and erase then empties the string.
    said.erase(0, said.find_first_not_of(' '));
    while (!said.empty() && said.back() == ' ') said.pop_back();
    // index counts from 0 and is spoken from 1: index 1 of 4 gives "Record menu: Skip this record,
    // 2 of 4".
    words += said + ", " + std::to_string(index + 1) + " of " + std::to_string(count);
    announce(title.empty() ? Say::choice : Say::menu, words.c_str(), row, col);
}

std::string unescaped(const char* text) {
    std::string out;
    for (const char* p = text; p && *p;) {
        if (*p != '^') {
            out += *p++;
            continue;
        }
        const uint8_t sel = uint8_t(p[1]);
        // A caret goes together with a following digit or byte from 234 to 239, and a doubled
        // caret leaves one, so "^2Save^^" becomes "Save^". Before anything else only the caret is
        // dropped, which also keeps a caret at the very end from stepping past the null.
        if ((sel >= '0' && sel <= '9') || (sel >= 234 && sel <= 239)) p += 2;
        else if (sel == '^') {
            out += '^';
            p += 2;
        } else p++;
    }
    return out;
}

std::string fieldwords(const char* buffer, int16_t col, int16_t row, int16_t width, CharFilter filter,
                       FieldHook validate) {
    const FieldExtra* x = bufferextra(buffer);
    // The program's own label comes before the text found on the screen, and "Field" is the last
    // resort.
    std::string label = x && !x->label.empty() ? x->label : screenlabel(col, row);
    if (label.empty()) label = "Field";
    std::string words = label + ", ";
    // A rule given by the program replaces the filter and validator words altogether.
    if (x && !x->rule.empty()) {
        words += x->rule;
    } else if (x && x->lines > 1) {
        words += "notes of " + std::to_string(x->lines) + " rows";
    } else {
        words += filterwords(filter);
        if (const char* r = rulewords(validate)) words += std::string(", ") + r;
    }
    std::string value;
    const size_t n = buffer ? std::strlen(buffer) : 0;
    // A negative width takes the whole text; otherwise no more than width characters are spoken.
    const size_t length = width < 0 ? n : std::min(n, size_t(width));
    for (size_t i = 0; i < length; i++) value += buffer[i] == '\n' ? ' ' : buffer[i];
    value = trimmed(value);
    // A field labelled City with upperfilter, no listed hook and DENVER in its buffer gives "City,
    // capitals, DENVER".
    return words + ", " + (value.empty() ? std::string("blank") : value);
}

// The former kind is kept and the destructor puts it back, so nested scopes unwind correctly.
SayingAs::SayingAs(Say kind) : was_(popupkind) { popupkind = kind; }
SayingAs::~SayingAs() { popupkind = was_; }
Say SayingAs::now() { return popupkind; }

}  // namespace tesk

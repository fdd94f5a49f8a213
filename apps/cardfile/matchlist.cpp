/*
 * Shows the matches of a search as a full-screen list and moves through them while holding only
 * the lines on the screen. Each movement asks the store for the matches before or after a
 * position, joins them to what is held or replaces it, and hands the result to fill, which keeps
 * the cursor within it. The first page is read on first need, by empty or run, unless startat has
 * already placed the list. run then draws, reads a key and acts on it until the clerk chooses a
 * line or leaves; the rows and cursor stay, so a later call goes on from there.
 */
#include "matchlist.h"

#include <algorithm>

#include <tesk/console/console.h>
#include <tesk/console/cursor.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/sound.h>
#include <tesk/forms/editor.h>

#include "choices.h"
#include "fold.h"
#include "screens.h"
#include "values.h"

namespace cardfile {

namespace {

constexpr int headrow = 1, firstrow = 2;
constexpr int jumppages = 50;  // how far typing looks for a line when the list is not in its order
const char keys[] = " Enter open \xB3 F6 one at a time \xB3 type: jump to a line \xB3 Esc back to the search ";

void row(int r, std::string text, int16_t attribute) {
    text.resize(80, ' ');
    tesk::console.attribute = attribute;
    tesk::showfield(text.c_str(), 0, int16_t(r), 80);
}

// The stored text rather than what the screen shows, because jump compares it with typed text
// turned into UTF-8; other kinds of value go through their CSV form.
std::string utf8of(const Field& f, const Value& v) {
    if (const auto* t = std::get_if<std::string>(&v)) return *t;
    return tocsv(f, v);
}

}  // namespace

// The form and the store are held by reference, so both must outlive the list. At least one column
// always results, which jump relies on when it takes cols_[0].
MatchList::MatchList(const Form& form, Store& store, std::vector<Criterion> criteria)
    : form_(form), store_(store), criteria_(std::move(criteria)) {
    auto index = [&](const std::string& name) {
        for (size_t i = 0; i < form.fields.size(); i++)
            if (form.fields[i].name == name) return i;
        // One past the last field stands for a name not found, and the loop over form.list leaves
        // such a column out.
        return form.fields.size();
    };
    // Headed by the list line's heading, else by the field's label on its page, else by
    // the one it is heard by, else by its name.
    auto heading = [&](size_t i, const std::string& given) {
        if (!given.empty()) return topc(given);
        if (std::string shown = fieldlabel(form, form.fields[i]); !shown.empty()) return shown;
        return form.fields[i].label.empty() ? form.fields[i].name : topc(form.fields[i].label);
    };
    for (const ListColumn& c : form.list)
        if (const size_t i = index(c.field); i < form.fields.size())
            cols_.push_back({i, c.width, heading(i, c.heading)});
    if (cols_.empty()) {
        // The searched fields as wide as they are, as many as fit.
        int used = 0;
        for (size_t i = 0; i < form.fields.size(); i++) {
            const Field& f = form.fields[i];
            if (!f.search) continue;
            // A line is a space, then each cell and a space, so 78 is the most one cell can have
            // of 80. Fields 30, 40 and 20 wide get 30, 40 and 6: after the first two, 31 + 41 = 72
            // are used and 6 remain.
            const int w = std::min(f.width, 78 - used);
            if (w < 4) break;
            cols_.push_back({i, w, heading(i, "")});
            used += w + 1;
        }
    }
    if (cols_.empty()) cols_.push_back({0, std::min(form.fields[0].width, 78), heading(0, "")});
}

// The store reads backward from the position, nearest match first; turned round here, so that
// callers get the list's order either way.
std::vector<Match> MatchList::page(const Position& from, size_t n, bool backward) const {
    std::vector<Match> v = store_.page(criteria_, from, n, backward);
    if (backward) std::reverse(v.begin(), v.end());
    return v;
}

// Exactly c.width characters, padded or cut, so that the columns line up; a line break inside a
// value would spoil the row and becomes a space.
std::string MatchList::cell(const Record& r, const Col& c) const {
    const Field& f = form_.fields[c.field];
    std::string t = totext(f, r.values[c.field]);
    std::replace(t.begin(), t.end(), '\n', ' ');
    // Amounts are set right in their fields; in a column they start at its left.
    const size_t first = t.find_first_not_of(' ');
    if (f.kind == Kind::money || f.kind == Kind::computed) t.erase(0, first == std::string::npos ? t.size() : first);
    t.resize(size_t(c.width), ' ');
    return t;
}

// A row past the last match is still drawn, blank and never highlighted, which wipes what a longer
// page left there.
void MatchList::drawline(int i) const {
    std::string text = " ";
    if (i < int(rows_.size()))
        for (const Col& c : cols_) text += cell(rows_[size_t(i)].record, c) + " ";
    const int16_t attr = i == cursor_ && i < int(rows_.size()) ? tesk::console.palette[2] : tesk::console.palette[0];
    row(firstrow + i, text, attr);
}

void MatchList::draw() const {
    // Appended piece by piece: GCC 12 at -O3 warns falsely on a chain of + here.
    std::string title(1, ' ');
    title += topc(form_.title.empty() ? form_.table : form_.title);
    title += ": the matches";
    row(0, title, tesk::console.palette[0]);
    std::string head = " ";
    for (const Col& c : cols_) {
        std::string name = cutatword(c.heading, size_t(c.width));
        name.resize(size_t(c.width), ' ');
        head += name + " ";
    }
    row(headrow, head, tesk::console.palette[1]);
    for (int i = 0; i < lines; i++) drawline(i);
    row(firstrow + lines, "", tesk::console.palette[0]);
    row(keyrow, keys, tesk::console.palette[2]);
    tesk::conshape(0x20, 0x20);
}

// The new rows always come in through here: a cursor beyond the last goes to the last, and an
// empty list has it at 0.
void MatchList::fill(std::vector<Match> rows) {
    rows_ = std::move(rows);
    cursor_ = std::clamp(cursor_, 0, std::max(int(rows_.size()) - 1, 0));
}

bool MatchList::empty() {
    if (!started_) home();
    return rows_.empty();
}

void MatchList::home() {
    started_ = true;
    cursor_ = 0;
    fill(page(Position{}, lines, false));
}

void MatchList::end() {
    started_ = true;
    cursor_ = lines;  // the last line, held within the list by fill, whatever it holds
    fill(page(Position::end(), lines, true));
}

// The match goes first and the 20 after it follow, as a page starts strictly after its position.
// It is copied before rows_ is replaced, so m may be one of the rows held.
void MatchList::startat(const Match& m) {
    started_ = true;
    std::vector<Match> v{m};
    for (Match& n : page(m.at, lines - 1, false)) v.push_back(std::move(n));
    cursor_ = 0;
    fill(std::move(v));
}

void MatchList::refresh() {
    if (rows_.empty()) return home();
    // The page is anchored on the match before the top line, not on the top line itself, which may
    // have been deleted or have moved in the order. With none before it, reading starts at the
    // beginning.
    const std::vector<Match> before = page(rows_[0].at, 1, true);
    std::vector<Match> v = page(before.empty() ? Position{} : before[0].at, lines, false);
    // Nothing is left from here on, so the list falls back to its last page.
    if (v.empty()) return end();
    fill(std::move(v));
}

// One line down moves only the cursor until it is on the last row; otherwise n more matches are
// read and as many rows dropped from the top as exceed the screen. With 21 rows and 3 more, 24 are
// held and 3 dropped; the cursor keeps its screen row and so lands 3 matches on.
void MatchList::down(int n) {
    if (rows_.empty()) return;
    const int last = int(rows_.size()) - 1;
    if (n == 1 && cursor_ < last) {
        cursor_++;
        return;
    }
    // Read before rows_ is touched, so that a store error leaves the list as it was.
    std::vector<Match> more = page(rows_.back().at, size_t(n), false);
    if (more.empty()) {
        cursor_ = last;
        return;
    }
    std::vector<Match> all = std::move(rows_);
    for (Match& m : more) all.push_back(std::move(m));
    const size_t drop = all.size() > size_t(lines) ? all.size() - size_t(lines) : 0;
    all.erase(all.begin(), all.begin() + long(drop));
    if (n == 1) cursor_ = int(all.size()) - 1;
    fill(std::move(all));
}

// The mirror of down: earlier matches go in front and the surplus is cut from the bottom. With
// only 4 above a full screen, 25 rows are cut to 21 and the list has moved by 4.
void MatchList::up(int n) {
    if (rows_.empty()) return;
    if (n == 1 && cursor_ > 0) {
        cursor_--;
        return;
    }
    std::vector<Match> all = page(rows_.front().at, size_t(n), true);
    if (all.empty()) {
        cursor_ = 0;
        return;
    }
    for (Match& m : rows_) all.push_back(std::move(m));
    if (all.size() > size_t(lines)) all.resize(size_t(lines));
    if (n == 1) cursor_ = 0;
    fill(std::move(all));
}

// Moves the list so that the first match found starting with the typed text is at the top; on
// false nothing has moved.
bool MatchList::jump(const std::string& typed) {
    const std::string want = frompc(typed);
    const Col& c = cols_[0];
    const Field& f = form_.fields[c.field];
    auto starts = [&](const Match& m) { return startsfolded(utf8of(f, m.record.values[c.field]), want); };
    // Matches are ordered by the first criterion's folded copy, then by id, so a seek works only
    // when that is the first column shown. Id 0 comes before any record's, so a key equal to the
    // typed text is not passed over.
    if (!criteria_.empty() && criteria_[0].column == c.field && f.search) {
        // The list is in this column's order: one seek.
        std::vector<Match> v = page(Position{fold(want), 0}, lines, false);
        if (v.empty() || !starts(v[0])) return false;
        cursor_ = 0;
        fill(std::move(v));
        return true;
    }
    // Otherwise a look through the lines from here on, a page at a time.
    std::vector<Match> v(rows_.begin() + cursor_, rows_.end());
    // The first look takes the cursor's own line and those below it, so a further letter can stay
    // on the line already found. From the top of a full screen, 50 looks cover 50 × 21 = 1050
    // lines.
    for (int p = 0; p < jumppages && !v.empty(); p++) {
        const auto hit = std::find_if(v.begin(), v.end(), starts);
        if (hit != v.end()) {
            startat(*hit);
            return true;
        }
        v = page(v.back().at, lines, false);
    }
    return false;
}

MatchList::Choice MatchList::run() {
    if (!started_) home();
    std::string typed;
    for (;;) {
        draw();
        const tesk::KeyCode k = tesk::readkey();
        // Any key that is neither a character nor backspace, the mouse included, ends the word
        // being typed, and the next letter starts a new one.
        if (k != tesk::key::backspace && (k < 0x20 || k > 0xFF)) typed.clear();
        switch (k) {
        case tesk::key::esc: return {Asked::leave, {}};
        case tesk::key::enter:
            if (!rows_.empty()) return {Asked::open, rows_[size_t(cursor_)]};
            break;
        case tesk::key::f6:
            if (!rows_.empty()) return {Asked::cards, rows_[size_t(cursor_)]};
            break;
        case tesk::key::down: down(1); break;
        case tesk::key::up: up(1); break;
        case tesk::key::pgdn: down(lines); break;
        case tesk::key::pgup: up(lines); break;
        case tesk::key::home: home(); break;
        case tesk::key::end: end(); break;
        case tesk::key::backspace:
            // Only the typed text gets shorter; the list stays until the next letter is looked
            // for.
            if (!typed.empty()) typed.pop_back();
            break;
        case tesk::key::mouse: {
            const tesk::MouseInfo& m = tesk::lastmouse();
            if (m.kind == tesk::MouseInfo::wheelup) up(3);
            else if (m.kind == tesk::MouseInfo::wheeldown) down(3);
            else if (m.kind == tesk::MouseInfo::press && m.button == 0) {
                const int i = m.row - firstrow;
                if (i >= 0 && i < int(rows_.size())) {
                    // Checked before the cursor moves: a double click opens a line only if the
                    // cursor was already on it, as its first press leaves it.
                    const bool again = i == cursor_ && m.twice;
                    cursor_ = i;
                    if (again) return {Asked::open, rows_[size_t(i)]};
                }
            }
            break;
        }
        default:
            if (k >= 0x20 && k <= 0xFF) {
                typed += char(k);
                if (!jump(typed)) {
                    // A letter that leads nowhere is taken back, so the next one is tried after
                    // the text that still matched.
                    typed.pop_back();
                    tesk::errortune();
                }
            } else {
                tesk::errortune();
            }
            break;
        }
    }
}

}  // namespace cardfile

/*
 * Runs a modal pick list that holds one frameful of values in memory and reads more through
 * Allowed as the bar passes either edge. pickvalue fills a Picker, saves the screen, then loops:
 * draw, announce, wait for a key, act on it. The Picker's moves change just rows_ and bar_; the
 * next turn of the loop shows the result. A letter typed runs a search in a second Picker, which
 * replaces the first if it finds something. The saved screen comes back by a destructor, so a
 * return or an exception from the store needs no extra step.
 */
#include "picker.h"

#include <algorithm>
#include <vector>

#include <tesk/console/cursor.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/sound.h>
#include <tesk/console/state.h>
#include <tesk/console/window.h>
#include <tesk/forms/speech.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

#include "choices.h"
#include "fold.h"
#include "values.h"

namespace cardfile {

namespace {

constexpr int shown = 16;   // rows of values in the frame
constexpr int widest = 74;  // columns of values, inside the frame
const char keys[] = " \x18\x19 PgUp PgDn Home End move \xB3 type: go to a value \xB3 Enter take it \xB3 Esc back ";

class Picker {
public:
    // Kept as a pointer, not a reference, so that a Picker can be assigned (p = q in pickvalue).
    // The Allowed has to outlive it.
    explicit Picker(const Allowed& a) : a_(&a) {}

    bool empty() const { return rows_.empty(); }
    int count() const { return int(rows_.size()); }
    // Needs a row to be there: bar_ is 0 for an empty list too, so the index alone does not tell.
    const std::string& chosen() const { return rows_[size_t(bar_)]; }

    // The first value at or after the prefix under the bar, the frame filled from
    // before it when the values run out.
    void open(const std::string& prefix) {
        // The last argument lets a value equal to the key in; down() passes false so that its last
        // row is not read twice.
        rows_ = a_->after(fold(prefix), shown, true);
        bar_ = 0;
        if (rows_.size() < size_t(shown)) {
            // Byte 0xFF occurs in no UTF-8 text, so as a key it stands past the last value; end()
            // uses it the same way.
            const std::string key = rows_.empty() ? std::string(1, char(0xFF)) : fold(rows_.front());
            std::vector<std::string> back = a_->before(key, shown - rows_.size());
            // With 5 values from the prefix on and 11 found before them, the bar goes to row 11,
            // the first of the 5. With none from the prefix on, it goes to the last value before
            // it.
            bar_ = rows_.empty() ? int(back.size()) - 1 : int(back.size());
            // before() gives the nearest value first; the frame needs them ascending.
            std::reverse(back.begin(), back.end());
            rows_.insert(rows_.begin(), back.begin(), back.end());
        }
        // No values at all made it -1.
        bar_ = std::max(bar_, 0);
    }
    void down(int n) {
        if (rows_.empty()) return;
        // A single step inside the frame needs no read from the store.
        if (n == 1 && bar_ + 1 < int(rows_.size())) {
            bar_++;
            return;
        }
        std::vector<std::string> more = a_->after(fold(rows_.back()), size_t(n), false);
        if (more.empty()) {
            bar_ = int(rows_.size()) - 1;
            return;
        }
        rows_.insert(rows_.end(), more.begin(), more.end());
        // The overflow leaves at the top: 16 rows and 5 more make 21, so 5 go and the frame stays
        // at 16.
        const size_t drop = rows_.size() > size_t(shown) ? rows_.size() - size_t(shown) : 0;
        rows_.erase(rows_.begin(), rows_.begin() + long(drop));
        // A single step puts the bar on the new last value; a page leaves it on its row while the
        // values move under it.
        bar_ = n == 1 ? int(rows_.size()) - 1 : std::min(bar_, int(rows_.size()) - 1);
    }
    void up(int n) {
        if (rows_.empty()) return;
        if (n == 1 && bar_ > 0) {
            bar_--;
            return;
        }
        std::vector<std::string> back = a_->before(fold(rows_.front()), size_t(n));
        if (back.empty()) {
            bar_ = 0;
            return;
        }
        std::reverse(back.begin(), back.end());
        rows_.insert(rows_.begin(), back.begin(), back.end());
        // The overflow leaves at the bottom here. The list does not get shorter than it was, so
        // after a page up the bar's row still exists.
        if (rows_.size() > size_t(shown)) rows_.resize(size_t(shown));
        if (n == 1) bar_ = 0;
    }
    void end() {
        rows_ = a_->before(std::string(1, char(0xFF)), shown);
        std::reverse(rows_.begin(), rows_.end());
        bar_ = std::max(int(rows_.size()) - 1, 0);
    }
    // Row r of the frame clicked: true when it is a value's, the bar then on it.
    bool at(int r) {
        // The frame can be taller than the list, so a row inside it may hold no value.
        if (r < 0 || r >= int(rows_.size())) return false;
        bar_ = r;
        return true;
    }
    int bar() const { return bar_; }

    void draw(int width, int frame) const {
        const tesk::Viewport& v = tesk::console.viewport;
        for (int r = 0; r < frame; r++) {
            const int attribute =
                r == bar_ && r < int(rows_.size()) ? tesk::console.palette[2] : tesk::console.palette[1];
            // The fill is two columns wider than the text, a blank on either side, and wipes what
            // a longer value left there.
            tesk::vidfill(' ', v.top + r, v.left, attribute, width + 2, tesk::console.video);
            if (r >= int(rows_.size())) continue;
            const std::string t = topc(rows_[size_t(r)]);
            tesk::vidputchars(t.c_str(), v.top + r, v.left + 1, int(std::min(t.size(), size_t(width))),
                              tesk::console.video);
        }
    }

private:
    const Allowed* a_;
    std::vector<std::string> rows_;  // the values in the frame, from the top
    int bar_ = 0;
};

}  // namespace

std::optional<std::string> pickvalue(const Allowed& values, const std::string& typed, int col, int row, int wide) {
    Picker p(values);
    p.open(typed);
    if (p.empty()) return std::nullopt;
    tesk::ScreenSave save;
    tesk::ScreenImage* image = tesk::savescreen(&save);
    // Declared after save, so it is destroyed first and the save is still there to restore from.
    struct Back {
        tesk::ScreenImage* image;
        tesk::ScreenSave* save;
        ~Back() { tesk::restorescreen(image, save); }
    } back{image, &save};
    tesk::console.tracking = 0;
    tesk::conshape(0x20, 0x20);
    tesk::console.attribute = tesk::console.palette[1];
    // As wide as the field: the values to come are not known yet.
    const int width = std::clamp(wide, 8, widest);
    // Placed as if 16 rows tall, even for a shorter list: row 20 moves up to 7, where 7 + 16 is
    // 23, clear of the key line on row 24.
    int y = row, x = col;
    while (y > 1 && y + shown > 23) y--;
    while (x > 1 && x + width > 76) x--;
    x = std::max(x, 1);
    y = std::max(y, 1);
    // Fewer values than a frameful are all there is: the frame as tall as they are.
    const int frame = std::max(std::min(p.count(), shown), 2);
    // The list's keys on the bottom row, where each screen shows its own.
    std::string line(keys);
    // The line is written with a count of 80, so the string must have that many characters.
    line.resize(80, ' ');
    tesk::vidfill(' ', 24, 0, tesk::console.palette[2], 80, tesk::console.video);
    tesk::vidputchars(line.c_str(), 24, 0, 80, tesk::console.video);
    tesk::framewindow(x, y, x + width + 1, y + frame - 1);
    std::string typedhere;
    // Heard as the toolkit's pick list is, without its count: the values are not all read.
    std::string title = tesk::takemenutitle("List"), said;
    for (;;) {
        p.draw(width, frame);
        // A key that leaves the bar on the same value is not announced again; the title makes the
        // first turn speak and is then cleared.
        if (!p.empty() && (p.chosen() != said || !title.empty())) {
            said = p.chosen();
            std::string words = title;
            if (!words.empty()) words += ": ";
            words += topc(said);
            tesk::announce(title.empty() ? tesk::Say::choice : tesk::Say::menu, words.c_str(),
                           tesk::console.viewport.top + p.bar(), tesk::console.viewport.left + 1);
            title.clear();
        }
        const tesk::KeyCode k = tesk::getkey(tesk::blanker);
        // A key outside the character range, Backspace apart, ends the typed prefix, so typing
        // after a move starts a new one.
        if (k != tesk::key::backspace && (k < 0x20 || k > 0xFF)) typedhere.clear();
        switch (k) {
        case tesk::key::enter: return p.chosen();
        case tesk::key::esc: return std::nullopt;
        case tesk::key::up: p.up(1); break;
        case tesk::key::down: p.down(1); break;
        case tesk::key::pgup: p.up(shown); break;
        case tesk::key::pgdn: p.down(shown); break;
        case tesk::key::home: p.open(""); break;
        case tesk::key::end: p.end(); break;
        case tesk::key::backspace:
            // Shortens the prefix without moving the bar; the next letter searches with what is
            // left.
            if (!typedhere.empty()) typedhere.pop_back();
            break;
        case tesk::key::mouse: {
            const tesk::MouseInfo& m = tesk::lastmouse();
            const tesk::Viewport& v = tesk::console.viewport;
            if (m.kind == tesk::MouseInfo::wheelup) p.up(1);
            else if (m.kind == tesk::MouseInfo::wheeldown) p.down(1);
            else if (m.kind == tesk::MouseInfo::press) {
                // The border, one cell beyond the viewport, counts as inside: a click on it does
                // nothing.
                if (m.col < v.left - 1 || m.col > v.right + 1 || m.row < v.top - 1 || m.row > v.bottom + 1)
                    return std::nullopt;  // outside the frame
                // Taken before at() moves the bar: a first click on another row just moves it, a
                // click on the bar's own row chooses.
                const int before = p.bar();
                if (m.col >= v.left && m.col <= v.right && p.at(m.row - v.top) && (m.twice || before == p.bar()))
                    return p.chosen();
            }
            break;
        }
        default:
            if (k >= 0x20 && k <= 0xFF) {
                // The first value with what was typed here; failing that, with this letter alone.
                typedhere += char(k);
                const std::string want = frompc(typedhere);
                // A separate Picker, so that a failed search leaves the list and bar as they were.
                Picker q(values);
                q.open(want);
                // open() lands on a neighbour when nothing matches, so the value found has to be
                // tested. With Maine and Ohio, O then Z looks for OZ, lands on Ohio, fails, and
                // tries Z alone.
                if (q.empty() || !startsfolded(q.chosen(), want)) {
                    typedhere = std::string(1, char(k));
                    q.open(frompc(typedhere));
                }
                if (!q.empty() && startsfolded(q.chosen(), frompc(typedhere))) p = q;
                else tesk::errortune();
            } else {
                tesk::errortune();
            }
            break;
        }
    }
}

}  // namespace cardfile

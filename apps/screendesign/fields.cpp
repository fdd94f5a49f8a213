/*
 * Makes and changes the fields of a cardfile form inside the designer. fieldkey chooses by state:
 * a marked run goes to newfield, a field under the cursor gets a menu, and otherwise marking
 * starts. Settings pass through fieldform, which works on its caller's copy of a field, while
 * placefield carries a field about with the arrows. Both put their result to refused, which tries
 * it in a copy of the document, before addfield or setfield takes it. listfields changes no field
 * and just takes the cursor to one.
 */
#include "fields.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tesk/console/cursor.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/output.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/popup.h>

#include "pickers.h"
#include "view.h"

namespace screendesign {

namespace {

namespace key = tesk::key;

// A 0 turns the key down. Blanks pass because the edit buffers are padded with them; trimmed takes
// off the outer ones later.
int16_t namefilter(int16_t ch, int16_t) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == ' ') return ch;
    if (ch >= 'A' && ch <= 'Z') return int16_t(ch - 'A' + 'a');
    return 0;
}
// A width left blank gets through here and becomes 0 in fieldform, so it is for checkform to
// judge.
int16_t numberonly(int16_t ch, int16_t) { return (ch >= '0' && ch <= '9') || ch == ' ' ? ch : 0; }

// Blanks alone have no first non-blank, so they give "" without reaching substr. For " ab " b is 1
// and e is 2, which gives "ab".
std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The kind from a bar menu of the form file's kinds; false when none was taken.
bool pickkind(cardfile::Kind& k) {
    static const cardfile::Kind kinds[] = {cardfile::Kind::text,    cardfile::Kind::upper, cardfile::Kind::digits,
                                           cardfile::Kind::phone,   cardfile::Kind::date,  cardfile::Kind::money,
                                           cardfile::Kind::state,   cardfile::Kind::yesno, cardfile::Kind::today,
                                           cardfile::Kind::computed};
    // Runs parallel to kinds, so the menu's index picks the kind; another kind needs each 10 here
    // changed with it.
    const char* names[10];
    for (int i = 0; i < 10; i++) names[i] = cardfile::kindname(kinds[i]);
    const int16_t i = tesk::popmenu(60, 3, names, 10);
    if (i < 0) return false;
    k = kinds[i];
    return true;
}

// The form's first error when f takes place index among the fields, as cardfile will
// check it; said in a message.
bool refused(const Editor& e, const cardfile::Field& f, size_t index) {
    // The whole document is copied so that a refusal leaves nothing to put back. An index equal to
    // the number of fields stands for a new one and is appended.
    Document trial = e.doc;
    if (index < trial.form.fields.size()) trial.form.fields[index] = f;
    else trial.form.fields.push_back(f);
    const std::string bad = checkform(trial);
    if (bad.empty()) return false;
    tesk::popmessage("%s", bad.substr(0, bad.find('\n')).c_str());
    return true;
}

// The block is read before unmark drops it. The index handed to fieldform is the present number of
// fields, one past the last, which makes refused append the trial field.
void newfield(Editor& e) {
    const Block b = block(e);
    if (b.height() != 1) {
        e.note = "A field is a run of cells on one row";
        return;
    }
    if (static_cast<int>(e.doc.form.fields.size()) >= cardfile::maxfields) {
        e.note = "A form has 100 fields at most";
        return;
    }
    cardfile::Field f;
    f.page = pagenumber(e);
    f.row = b.top;
    f.col = b.left;
    f.width = b.width();
    unmark(e);
    if (fieldform(e, f, e.doc.form.fields.size(), true)) addfield(e, f);
}

// Moves or resizes field i with the arrows; its settings stay.
void placefield(Editor& e, size_t i, bool resize) {
    cardfile::Field f = e.doc.form.fields[i];
    const cardfile::Field was = f;
    for (;;) {
        // The moving field sits in the form itself so that draw shows it there; was holds the
        // original until the end.
        e.doc.form.fields[i] = f;
        e.row = f.row;
        e.col = f.col;
        e.note =
            resize ? "Resize: Left and Right, Enter keeps, Esc leaves it" : "Move: arrows, Enter keeps, Esc leaves it";
        draw(e);
        const tesk::KeyCode k = tesk::getkey(tesk::blanker);
        if (k == key::esc) {
            e.doc.form.fields[i] = was;
            return;
        }
        if (k == key::enter) break;
        cardfile::Field g = f;
        if (resize) {
            // The width stays at least 1, and Right stops once col + width equals cols, where the
            // field touches the right edge.
            if (k == key::left && g.width > 1) g.width--;
            if (k == key::right && g.col + g.width < cols) g.width++;
        } else {
            if (k == key::up && g.row > 0) g.row--;
            if (k == key::down && g.row < rows - 1) g.row++;
            if (k == key::left && g.col > 0) g.col--;
            if (k == key::right && g.col + g.width < cols) g.col++;
        }
        f = g;
    }
    // The original goes back first: setfield then replaces the field as it stood before the moves,
    // and a refusal leaves the form as it was.
    e.doc.form.fields[i] = was;
    if (!refused(e, f, i)) setfield(e, i, f);
}

}  // namespace

// The kind and a fixed width are written to f before the small form opens, so f may differ even
// when the result is false. Callers pass a copy and drop it then.
bool fieldform(const Editor& e, cardfile::Field& f, size_t index, bool withkind) {
    if (withkind && !pickkind(f.kind)) return false;
    // Kinds of a fixed width take it.
    if (f.kind == cardfile::Kind::phone) f.width = 14;
    if (f.kind == cardfile::Kind::date || f.kind == cardfile::Kind::today) f.width = 8;
    if (f.kind == cardfile::Kind::state) f.width = 2;
    if (f.kind == cardfile::Kind::yesno) f.width = 1;
    // A run that would pass the right edge is cut to it: a phone field starting 10 cells before
    // the edge goes from 14 to 10, and the check at the end decides whether that will do.
    if (f.col + f.width > cols) f.width = cols - f.col;
    std::string terms;
    for (size_t i = 0; i < f.terms.size(); i++)
        terms += (i == 0 ? "" : f.terms[i].minus ? " - " : " + ") + f.terms[i].field;
    struct Line {
        const char* label;
        int width;
        std::string value;
        tesk::CharFilter filter;
    };
    char num[8];
    std::snprintf(num, sizeof num, "%d", f.width);
    Line lines[] = {
        {"Name", 30, f.name, namefilter},
        {"Width", 3, num, numberonly},
        {"Wide (scrolled, Y/N)", 1, f.wide ? "Y" : "N", tesk::yesnofilter},
        {"Searched (Y/N)", 1, f.search ? "Y" : "N", tesk::yesnofilter},
        {"Initial value", 30, f.initial, tesk::printfilter},
        {"Help (F1)", 30, f.help, tesk::printfilter},
        {"From (a + b - c)", 30, terms, tesk::printfilter},
    };
    // Must equal the number of entries in lines; the val calls below rely on their order as well.
    constexpr int n = 7;
    const int left = 10, top = 6;
    Window w(left, top, left + 56, top + n + 2, 0x07);
    char title[80];
    std::snprintf(title, sizeof title, "A %s field: Enter next, PgDn keeps it, Esc drops it",
                  cardfile::kindname(f.kind));
    tesk::printat(1, 0, "%s", title);
    // What was typed stays when the cursor leaves a line by any key.
    tesk::editkeepsonleave(true);
    // The destructor switches the setting off on each way out, Esc or accepted, so it does not
    // carry over to other edit fields.
    struct Off {
        ~Off() { tesk::editkeepsonleave(false); }
    } off;
    // Fixed buffers of blanks with a closing 0, edited in place, so typed text outlives a change
    // of line and a refused try.
    std::vector<std::vector<char>> bufs;
    for (const Line& l : lines) {
        std::vector<char> b(size_t(l.width) + 1, ' ');
        std::memcpy(b.data(), l.value.data(), std::min(l.value.size(), size_t(l.width)));
        b[size_t(l.width)] = 0;
        bufs.push_back(b);
    }
    for (int cur = 0;;) {
        for (int i = 0; i < n; i++) {
            tesk::printat(1, i + 2, "%-21s", lines[i].label);
            tesk::hilitefield(bufs[size_t(i)].data(), 23, int16_t(i + 2), int16_t(lines[i].width));
        }
        const tesk::KeyCode k = tesk::editfield(bufs[size_t(cur)].data(), 23, int16_t(cur + 2),
                                                int16_t(lines[cur].width), 0, lines[cur].filter, nullptr);
        if (k == key::esc) return false;
        if (k == key::up || k == key::backtab) {
            cur = (cur + n - 1) % n;
            continue;
        }
        if (k != key::pgdn && !(k == key::enter && cur == n - 1)) {
            cur = (cur + 1) % n;
            continue;
        }
        cardfile::Field g = f;
        auto val = [&](int i) { return trimmed(std::string(bufs[size_t(i)].data(), size_t(lines[i].width))); };
        g.name = val(0);
        g.width = std::atoi(val(1).c_str());
        g.wide = val(2) == "Y";
        g.search = val(3) == "Y";
        g.initial = val(4);
        g.help = val(5);
        g.terms.clear();
        bool minus = false;
        std::string word;
        // The added blank ends the last word. A word is pushed with the sign read before it, and
        // only then is the new sign taken: "a + b - c" gives a and b with minus false and c with
        // minus true, and "a-b" needs no blanks.
        const std::string from = val(6) + " ";
        for (char ch : from) {
            if (ch == ' ' || ch == '+' || ch == '-') {
                if (!word.empty()) g.terms.push_back({minus, word});
                word.clear();
                if (ch != ' ') minus = ch == '-';
            } else word += ch;
        }
        // On a refusal f is untouched and the typed text is still in bufs, so the designer goes on
        // from the same line.
        if (refused(e, g, index)) continue;
        f = g;
        return true;
    }
}

void fieldkey(Editor& e) {
    if (!isform(e)) {
        e.note = "Fields belong to cardfile forms (a FILE.form)";
        return;
    }
    size_t i = 0;
    if (!e.marked && fieldat(e, pagenumber(e), e.row, e.col, &i)) {
        static const char* const items[] = {"Settings", "Kind and settings", "Move", "Resize", "Delete"};
        const int16_t r = tesk::popmenu(30, 3, items, 5);
        if (r == 0 || r == 1) {
            // A copy, so dropping the settings leaves the form's own field alone.
            cardfile::Field f = e.doc.form.fields[i];
            if (fieldform(e, f, i, r == 1)) setfield(e, i, f);
        } else if (r == 2 || r == 3) placefield(e, i, r == 3);
        else if (r == 4) deletefield(e, i);
        return;
    }
    // The second F7 gets past this test because fieldmenukey turns marking into marked before it
    // calls here.
    if (!e.marked) {
        // Start marking the run; F7 again makes it a field.
        e.marking = true;
        anchor(e);
        e.note = "Mark the field's cells with the arrows, then F7";
        return;
    }
    newfield(e);
}

void listfields(Editor& e) {
    const auto& fs = e.doc.form.fields;
    if (fs.empty()) {
        e.note = "No fields yet: F7 marks one";
        return;
    }
    std::vector<std::string> texts;
    for (const cardfile::Field& f : fs) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%-20.20s p%d r%02d c%02d w%-2d %s", f.name.c_str(), f.page, f.row, f.col,
                      f.width, cardfile::kindname(f.kind));
        texts.emplace_back(buf);
    }
    // A screenful at a time; the last item of a full one goes on to the rest.
    constexpr size_t screenful = 20;
    static const char* const more = "More fields ...";
    for (size_t from = 0;;) {
        std::vector<const char*> items;
        // With 45 fields the menus start at 0, 20 and 40 and hold 20, 20 and 5. The item after
        // them has index n and leads on, from the last menu back to 0.
        const size_t n = std::min(screenful, texts.size() - from);
        items.reserve(n + 1);
        for (size_t k = 0; k < n; k++) items.push_back(texts[from + k].c_str());
        if (texts.size() > screenful) items.push_back(more);
        const int16_t r = tesk::popmenu(20, 1, items.data(), int(items.size()));
        if (r < 0) return;
        if (size_t(r) == n) {
            from = from + n < texts.size() ? from + n : 0;
            continue;
        }
        const cardfile::Field& f = fs[from + size_t(r)];
        unmark(e);
        // Fields count their pages from 1, the editor from 0.
        e.page = f.page - 1;
        e.row = f.row;
        e.col = f.col;
        return;
    }
}

}  // namespace screendesign

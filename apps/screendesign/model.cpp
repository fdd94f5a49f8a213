/*
 * Applies each edit to the Editor's current page and its list of fields, and takes it back through
 * two stacks of whole snapshots. An edit that is an undo step first checks that it can be done,
 * then calls change() to save the state as it stands, and only then touches cells or fields.
 * undo() and redo() pass snapshots between the stacks through swapback(), so nothing has to work
 * out the reverse of an edit. Cells are reached through image() at the offsets of at(), neither of
 * which checks its range: e.page, rows and columns must be valid beforehand.
 */
#include "model.h"

#include <algorithm>

namespace screendesign {

namespace {

// Two bytes a cell, the character first and its attribute after it: with 80 columns, row 1, column
// 2 has its character at byte 164 and its attribute at 165.
size_t at(int r, int c) { return size_t(r * cols + c) * 2; }
uint8_t& chat(Editor& e, int r, int c) { return image(e)[at(r, c)]; }
uint8_t& attrof(Editor& e, int r, int c) { return image(e)[at(r, c) + 1]; }

void put(Editor& e, int r, int c, uint8_t ch) {
    chat(e, r, c) = ch;
    attrof(e, r, c) = e.attr;
}

Snapshot snapshot(const Editor& e) {
    Snapshot s;
    for (const cardfile::Page& p : e.doc.form.pages) s.pages.push_back(p.image);
    s.fields = e.doc.form.fields;
    s.version = e.version;
    s.page = e.page;
    s.row = e.row;
    s.col = e.col;
    return s;
}

void restore(Editor& e, const Snapshot& s) {
    // A page added since comes off again; one taken away comes back.
    e.doc.form.pages.resize(s.pages.size());
    for (size_t i = 0; i < s.pages.size(); i++) {
        e.doc.form.pages[i].number = int(i) + 1;
        e.doc.form.pages[i].image = s.pages[i];
    }
    e.doc.form.fields = s.fields;
    e.version = s.version;
    e.page = std::min(s.page, int(s.pages.size()) - 1);
    e.row = s.row;
    e.col = s.col;
}

// Undo's and redo's common half: the state now to one stack, the other's top back.
bool swapback(Editor& e, std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty()) return false;
    // The present state must be saved before restore() overwrites it, or the opposite stack would
    // get the restored state.
    to.push_back(snapshot(e));
    restore(e, from.back());
    from.pop_back();
    return true;
}

}  // namespace

tesk::ScreenImage& image(Editor& e) { return e.doc.form.pages[size_t(e.page)].image; }
const tesk::ScreenImage& image(const Editor& e) { return e.doc.form.pages[size_t(e.page)].image; }
uint8_t charat(const Editor& e, int r, int c) { return image(e)[at(r, c)]; }
uint8_t attrat(const Editor& e, int r, int c) { return image(e)[at(r, c) + 1]; }
bool isform(const Editor& e) { return e.doc.kind == Kind::form; }
int pagenumber(const Editor& e) { return e.page + 1; }
bool dirty(const Editor& e) { return e.version != e.saved; }

Block block(const Editor& e) {
    return {std::min(e.anchorrow, e.row), std::min(e.anchorcol, e.col), std::max(e.anchorrow, e.row),
            std::max(e.anchorcol, e.col)};
}

void unmark(Editor& e) { e.marked = e.marking = false; }

void anchor(Editor& e) {
    e.anchorrow = e.row;
    e.anchorcol = e.col;
}

const cardfile::Field* fieldat(const Editor& e, int page, int r, int c, size_t* index) {
    const auto& fs = e.doc.form.fields;
    // A field covers a half-open span: column 10 with width 5 takes columns 10 to 14. Where fields
    // overlap, the earliest in the list wins.
    for (size_t i = 0; i < fs.size(); i++)
        if (fs[i].page == page && fs[i].row == r && c >= fs[i].col && c < fs[i].col + fs[i].width) {
            if (index) *index = i;
            return &fs[i];
        }
    return nullptr;
}

void change(Editor& e) {
    e.undo.push_back(snapshot(e));
    if (e.undo.size() > undodepth) e.undo.erase(e.undo.begin());
    e.redo.clear();
    // Undo does not turn versions back, so a number is not given twice. Saved at 2, undone to 1
    // and changed again, the state becomes 3, not 2, and dirty() still tells it from the saved
    // one.
    e.version = ++e.versions;
}

bool undo(Editor& e) {
    if (swapback(e, e.undo, e.redo)) return true;
    e.note = "Nothing to undo";
    return false;
}

bool redo(Editor& e) {
    if (swapback(e, e.redo, e.undo)) return true;
    e.note = "Nothing to redo";
    return false;
}

void typechar(Editor& e, uint8_t ch) {
    change(e);
    // Shifted from the right end so that each character is copied before it is overwritten; the
    // last one falls off the row, and attributes stay put.
    if (e.insert)
        for (int c = cols - 1; c > e.col; c--) chat(e, e.row, c) = chat(e, e.row, c - 1);
    put(e, e.row, e.col, ch);
    if (e.col < cols - 1) e.col++;
}

void pullrow(Editor& e, int c) {
    change(e);
    for (int x = c; x < cols - 1; x++) chat(e, e.row, x) = chat(e, e.row, x + 1);
    chat(e, e.row, cols - 1) = ' ';
}

void erase(Editor& e, const Block& b) { fill(e, b, ' '); }

void fill(Editor& e, const Block& b, uint8_t ch) {
    change(e);
    for (int r = b.top; r <= b.bottom; r++)
        for (int c = b.left; c <= b.right; c++) put(e, r, c, ch);
}

void paint(Editor& e, const Block& b, uint8_t a) {
    change(e);
    for (int r = b.top; r <= b.bottom; r++)
        for (int c = b.left; c <= b.right; c++) attrof(e, r, c) = a;
}

bool frame(Editor& e, const Block& b, Stroke s) {
    if (b.width() < 2 || b.height() < 2) {
        e.note = "A frame needs a block of 2 by 2 at least";
        return false;
    }
    change(e);
    // One step short of the edge, because drawstep joins both cells it touches: columns 2 to 5
    // take steps from 2, 3 and 4. The corners form where the two loops' lines meet.
    for (int c = b.left; c < b.right; c++) {
        drawstep(image(e), b.top, c, right, s, e.attr, e.doc.codepage);
        drawstep(image(e), b.bottom, c, right, s, e.attr, e.doc.codepage);
    }
    for (int r = b.top; r < b.bottom; r++) {
        drawstep(image(e), r, b.left, down, s, e.attr, e.doc.codepage);
        drawstep(image(e), r, b.right, down, s, e.attr, e.doc.codepage);
    }
    return true;
}

void step(Editor& e, Direction d, bool marking) {
    const int r = e.row + (d == up ? -1 : d == down ? 1 : 0), c = e.col + (d == left ? -1 : d == right ? 1 : 0);
    // Leaving before change() keeps a key pressed at the edge from adding an empty undo step.
    if (r < 0 || r >= rows || c < 0 || c >= cols) return;
    if (e.line != nostroke && !marking) {
        change(e);
        drawstep(image(e), e.row, e.col, d, e.line, e.attr, e.doc.codepage);
    }
    e.row = r;
    e.col = c;
}

void rowend(Editor& e) {
    int c = cols - 1;
    while (c > 0 && charat(e, e.row, c) == ' ') c--;
    // The scan can stop at column 0 with or without text there, hence the second test. Text in
    // columns 0 to 4 puts the cursor on 5; a full row keeps it on the last column.
    e.col = charat(e, e.row, c) == ' ' ? 0 : std::min(c + 1, cols - 1);
}

bool placeblock(Editor& e, const Block& from, int top, int left, bool move) {
    if (top < 0 || left < 0 || top + from.height() > rows || left + from.width() > cols) return false;
    // Copied out first, since the target may overlap the source and a move blanks the source.
    std::vector<uint8_t> cells;
    cells.reserve(size_t(from.height() * from.width()) * 2);
    for (int r = from.top; r <= from.bottom; r++)
        for (int c = from.left; c <= from.right; c++) {
            cells.push_back(chat(e, r, c));
            cells.push_back(attrof(e, r, c));
        }
    if (move) {
        for (int r = from.top; r <= from.bottom; r++)
            for (int c = from.left; c <= from.right; c++) put(e, r, c, ' ');
        for (cardfile::Field& f : e.doc.form.fields)
            if (f.page == pagenumber(e) && from.has(f.row, f.col) && from.has(f.row, f.col + f.width - 1)) {
                f.row += top - from.top;
                f.col += left - from.left;
            }
    }
    size_t i = 0;
    for (int r = 0; r < from.height(); r++)
        for (int c = 0; c < from.width(); c++) {
            chat(e, top + r, left + c) = cells[i++];
            attrof(e, top + r, left + c) = cells[i++];
        }
    return true;
}

bool copyblock(Editor& e, const Block& from, int top, int left, bool move) {
    if (top < 0 || left < 0 || top + from.height() > rows || left + from.width() > cols) return false;
    e.row = top;
    e.col = left;
    // The anchor takes the bottom right and the cursor the top left; block() sorts the two, so the
    // marked rectangle comes out right.
    e.anchorrow = top + from.height() - 1;
    e.anchorcol = left + from.width() - 1;
    e.marked = true;
    e.marking = false;
    change(e);
    return placeblock(e, from, top, left, move);
}

bool addpage(Editor& e) {
    if (e.doc.form.pages.size() != 1) return false;
    change(e);
    cardfile::Page p = e.doc.form.pages[0];
    p.number = 2;
    p.designfile.clear();
    for (size_t i = 0; i < p.image.size(); i += 2) {
        p.image[i] = ' ';
        p.image[i + 1] = 0x07;
    }
    e.doc.form.pages.push_back(p);
    return true;
}

void addfield(Editor& e, const cardfile::Field& f) {
    // Saved before the cursor moves, so undo also returns it to where it was.
    change(e);
    e.doc.form.fields.push_back(f);
    e.row = f.row;
    e.col = f.col;
}

void setfield(Editor& e, size_t i, const cardfile::Field& f) {
    if (i >= e.doc.form.fields.size()) return;
    change(e);
    e.doc.form.fields[i] = f;
}

void deletefield(Editor& e, size_t i) {
    if (i >= e.doc.form.fields.size()) return;
    change(e);
    e.doc.form.fields.erase(e.doc.form.fields.begin() + long(i));
}

}  // namespace screendesign

/*
 * Runs the designer's screen: design sets the code page, opens the console and then draws, waits
 * for a key and acts on it until e.leaving is set. Keys are looked up in bindings, mouse events go
 * to mouse, and other characters are typed into the design. The actions share one Editor and no
 * other state, apart from the Pointer that follows a drag. A block has two stages there: marking
 * while it is being stretched, marked once it is finished, and many keys act by which of them is
 * set.
 */
#include "keyloop.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/console/cursor.h>
#include <tesk/console/keycodes.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/popup.h>
#include <tesk/pc/pc.h>

#include "fields.h"
#include "pickers.h"
#include "view.h"

namespace screendesign {

namespace {

using tesk::KeyCode;
namespace key = tesk::key;

bool shifted() { return (tesk::shiftstate() & 3) != 0; }
bool hasblock(const Editor& e) { return e.marked || e.marking; }

// Shift with an arrow marks from where the cursor was; a plain arrow drops a block
// already marked, unless F4's marking is stretching it.
void arrow(Editor& e, Direction d) {
    // The anchor is set by the first shifted arrow alone, before the step; later ones find marked
    // set and stretch the same block. While F4's marking is on, Shift makes no difference.
    const bool shift = shifted();
    if (shift && !e.marking) {
        if (!e.marked) anchor(e);
        e.marked = true;
    } else if (!e.marking && e.marked) unmark(e);
    step(e, d, e.marking || shift);
}

// The block lifted, carried by the arrows (shown where it would go) and put down by
// Enter; fields wholly inside go along when moved. Esc leaves it where it was.
void carryblock(Editor& e, bool move) {
    const Block from = block(e);
    int top = from.top, left = from.left;
    const std::string note = move ? "Move: the arrows take the block, Enter puts it down, Esc leaves it"
                                  : "Copy: the arrows take the copy, Enter puts it down, Esc leaves it";
    for (;;) {
        e.row = top;
        e.col = left;
        // The anchor goes to the bottom right corner and the cursor to the top left, so the marked
        // block covers the place the cells would take.
        e.anchorrow = top + from.height() - 1;
        e.anchorcol = left + from.width() - 1;
        e.marked = true;
        // The block is placed in the real image just for draw, then image and fields are put back
        // before the key is read. Each pass so starts from the untouched design, and Esc has no
        // cells to restore.
        const tesk::ScreenImage was = image(e);
        const std::vector<cardfile::Field> fields = e.doc.form.fields;
        placeblock(e, from, top, left, move);
        e.note = note;
        draw(e);
        image(e) = was;
        e.doc.form.fields = fields;
        const KeyCode k = tesk::getkey(tesk::blanker);
        if (k == key::esc) {
            unmark(e);
            return;
        }
        if (k == key::enter) break;
        int r = top, c = left;
        if (k == key::up) r--;
        else if (k == key::down) r++;
        else if (k == key::left) c--;
        else if (k == key::right) c++;
        else continue;
        // A step that would push any part over an edge is ignored. A block 3 rows high goes no
        // lower than top = rows - 3.
        if (r >= 0 && c >= 0 && r + from.height() <= rows && c + from.width() <= cols) {
            top = r;
            left = c;
        }
    }
    // The one lasting change, made from the restored design after Enter.
    copyblock(e, from, top, left, move);
}

// Copy, Move and Make it a field return early, as they look after the marks themselves; fieldkey
// needs marked still set to see the run. The other choices, and leaving the menu without one, end
// by dropping the block.
void blockmenu(Editor& e) {
    static const char* const items[] = {
        "Paint (palette)",    "Fill with a character", "Erase",           "Copy",  "Move",
        "Frame, single line", "Frame, double line",    "Make it a field", "Unmark"};
    const int16_t r = tesk::popmenu(56, 2, items, 9);
    const Block b = block(e);
    switch (r) {
    case 0:
        // Tested against 0 and not for truth, because attribute 0 is a valid choice. The colour
        // also stays current for what is drawn later.
        if (const int a = pickattr(e, e.attr); a >= 0) {
            e.attr = uint8_t(a);
            paint(e, b, e.attr);
        }
        break;
    case 1:
        if (const int ch = pickchar(charat(e, e.row, e.col), e.doc.codepage); ch >= 0) fill(e, b, uint8_t(ch));
        break;
    case 2: erase(e, b); break;
    case 3: carryblock(e, false); return;
    case 4: carryblock(e, true); return;
    case 5: frame(e, b, single); break;
    case 6: frame(e, b, doubled); break;
    case 7: fieldkey(e); return;
    default: break;
    }
    unmark(e);
}

void otherpage(Editor& e) {
    if (!isform(e)) {
        e.note = "A design or an image has one page";
        return;
    }
    unmark(e);
    if (e.doc.form.pages.size() == 1) {
        static const char* const answers[] = {"Add page 2", "Stay on page 1"};
        // Leaving the question unanswered counts as staying, since only answer 0 adds the page.
        if (ask("This form has one page.", answers, 2) != 0) return;
        addpage(e);
    }
    // Page indexes are 0 and 1, so this swaps them, and a page just added is shown at once. It
    // relies on a form having no more than two pages.
    e.page = 1 - e.page;
}

bool save(Editor& e) {
    std::string why;
    if (!savedocument(e.doc, why)) {
        tesk::popmessage("%s", why.substr(0, 127).c_str());
        return false;
    }
    // Set after a successful write only, so a failed one does not pass the present version off as
    // saved.
    e.saved = e.version;
    e.note = "Saved " + e.doc.path;
    return true;
}

// Whether to leave: asks first when there are unsaved changes.
bool leave(Editor& e) {
    if (!dirty(e)) return true;
    static const char* const answers[] = {"Save and leave", "Leave without saving", "Go on designing"};
    const int16_t r = ask("The design has changes not saved.", answers, 3);
    // A failed save gives false, which keeps the designer open with the changes still in memory.
    if (r == 0) return save(e);
    return r == 1;
}

// Shows the cells until a key comes. Nothing is put back here, because the loop in design draws
// the editor again on its next pass.
void preview(Editor& e) {
    putcells(programcells(e, e.mono));
    tesk::conshape(0x20, 0x20);
    tesk::getkey(tesk::blanker);
}

// Esc steps back one mode at a time; with none left it asks to leave.
void escapekey(Editor& e) {
    // With a block and a line stroke both on, the first Esc drops the block, the second the
    // stroke, and the third asks to leave.
    if (hasblock(e)) unmark(e);
    else if (e.line != nostroke) e.line = nostroke;
    else e.leaving = leave(e);
}

void delkey(Editor& e) {
    if (!e.marked) return pullrow(e, e.col);
    erase(e, block(e));
    unmark(e);
}

// Steps left first, so the row is pulled at the cell before the old cursor; in column 0 there is
// none and nothing happens.
void backspacekey(Editor& e) {
    if (e.col == 0) return;
    e.col--;
    pullrow(e, e.col);
}

// An unfinished block is finished first, so blockmenu and the fieldkey it may call find marked
// set. Without a block the cursor goes to the start of the next row, or of the same one on the
// last row.
void enterkey(Editor& e) {
    if (hasblock(e)) {
        e.marking = false;
        e.marked = true;
        blockmenu(e);
        return;
    }
    e.col = 0;
    if (e.row < rows - 1) e.row++;
}

// F4 starts a block at the cursor, or ends the marking of one.
void markkey(Editor& e) {
    // marking and marked change places here and are not both left on. F4 on a finished block
    // starts a new one at the cursor.
    if (e.marking) {
        e.marking = false;
        e.marked = true;
        return;
    }
    e.marking = true;
    e.marked = false;
    anchor(e);
}

// The colour taken becomes the current one even without a block to paint; a cancelled palette
// changes neither colour nor block.
void palettekey(Editor& e) {
    const int a = pickattr(e, e.attr);
    if (a < 0) return;
    e.attr = uint8_t(a);
    if (!hasblock(e)) return;
    paint(e, block(e), e.attr);
    unmark(e);
}

void charkey(Editor& e) {
    const int ch = pickchar(charat(e, e.row, e.col), e.doc.codepage);
    if (ch < 0) return;
    if (!hasblock(e)) return typechar(e, uint8_t(ch));
    fill(e, block(e), uint8_t(ch));
    unmark(e);
}

// fieldkey looks at marked alone, so a run still being stretched must be finished here; otherwise
// F7 would set a new anchor in place of making the field.
void fieldmenukey(Editor& e) {
    if (e.marking) {
        e.marking = false;
        e.marked = true;
    }
    fieldkey(e);
}

void listkey(Editor& e) {
    if (isform(e)) listfields(e);
    else e.note = "Fields belong to cardfile forms (a FILE.form)";
}

// F3 goes round single lines, double lines and none.
void linekey(Editor& e) { e.line = e.line == nostroke ? single : e.line == single ? doubled : nostroke; }

void viewkey(Editor& e) {
    e.mono = !e.mono;
    e.note = e.mono ? "Monochrome view" : "Colour view";
}

// Each key's action; a character not here is typed.
struct Binding {
    KeyCode key;
    void (*act)(Editor&);
};

// Searched from the top, the first match winning. The lambdas capture nothing, which lets them
// convert to plain function pointers; those around save, undo and redo fit them to act's
// signature. Tab goes to the next multiple of 8, from column 5 to 8 and from 8 to 16, but not past
// the last column.
const Binding bindings[] = {
    {key::up, [](Editor& e) { arrow(e, up); }},
    {key::down, [](Editor& e) { arrow(e, down); }},
    {key::left, [](Editor& e) { arrow(e, left); }},
    {key::right, [](Editor& e) { arrow(e, right); }},
    {key::home, [](Editor& e) { e.col = 0; }},
    {key::end, rowend},
    {key::pgup, [](Editor& e) { e.row = 0; }},
    {key::pgdn, [](Editor& e) { e.row = rows - 1; }},
    {key::ins, [](Editor& e) { e.insert = !e.insert; }},
    {key::del, delkey},
    {key::backspace, backspacekey},
    {key::tab, [](Editor& e) { e.col = std::min(cols - 1, (e.col / 8 + 1) * 8); }},
    {key::enter, enterkey},
    {key::f2, [](Editor& e) { save(e); }},
    {key::f3, linekey},
    {key::f4, markkey},
    {key::f5, palettekey},
    {key::f6, charkey},
    {key::f7, fieldmenukey},
    {key::f8, listkey},
    {key::f9, preview},
    {key::f10, [](Editor&) { helpkeys(); }},
    {key::shiftf1, [](Editor&) { helpkeys(); }},
    {key::ctrlo, viewkey},
    {key::ctrlu, [](Editor& e) { undo(e); }},
    {key::ctrlr, [](Editor& e) { redo(e); }},
    {key::ctrln, otherpage},
    {key::ctrlpgup, otherpage},
    {key::ctrlpgdn, otherpage},
    {key::ctrlp, picture},
    {key::esc, escapekey},
};

// The mouse: a press puts the cursor on its cell, a drag from there marks the block
// between, as F4 and the arrows would; the release ends the marking.
struct Pointer {
    // Set by a press inside the design; a drag without one is ignored.
    bool down = false;
    int row = 0, col = 0;  // where the press was
};

void mouse(Editor& e, Pointer& p) {
    const tesk::MouseInfo& m = tesk::lastmouse();
    if (m.button != 0 || m.row >= rows || m.col >= cols) return;
    switch (m.kind) {
    case tesk::MouseInfo::press:
        unmark(e);
        e.row = m.row;
        e.col = m.col;
        p = {true, m.row, m.col};
        break;
    case tesk::MouseInfo::drag:
        if (!p.down) break;
        // The first drag event may already be cells away from the press, so the cursor returns
        // there for the anchor before it follows the mouse. A click without a drag never gets here
        // and marks nothing.
        if (!e.marking) {
            e.marking = true;
            e.marked = false;
            e.row = p.row;
            e.col = p.col;
            anchor(e);
        }
        e.row = m.row;
        e.col = m.col;
        break;
    case tesk::MouseInfo::release:
        if (p.down && e.marking) {
            e.marking = false;
            e.marked = true;
        }
        p.down = false;
        break;
    default: break;
    }
}

}  // namespace

int design(Editor& e) {
    // The screen shows the document's characters; a new one takes the PC's page.
    if (e.doc.pagechosen) tesk::setcodepage(e.doc.codepage);
    else e.doc.codepage = tesk::activecodepage();
    // Once settled the page stays with the document, so a later call sets the screen to it and
    // does not take the PC's again.
    e.doc.pagechosen = true;
    tesk::coninit(0);
    tesk::conclear();
    tesk::mouseon(true);
    e.leaving = false;
    Pointer pointer;
    while (!e.leaving) {
        draw(e);
        const KeyCode k = tesk::getkey(tesk::blanker);
        if (k == key::mouse) {
            mouse(e, pointer);
            continue;
        }
        const Binding* b =
            std::find_if(std::begin(bindings), std::end(bindings), [k](const Binding& x) { return x.key == k; });
        // The table comes first, so a bound key is not typed. Of the rest, 32 to 255 fit the one
        // byte of a cell and are typed after the block is dropped; others beep.
        if (b != std::end(bindings)) b->act(e);
        else if (k >= 32 && k < 256) {
            unmark(e);
            typechar(e, uint8_t(k));
        } else tesk::beep();
    }
    tesk::conclose();
    return 0;
}

}  // namespace screendesign

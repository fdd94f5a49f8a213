// The field editor: a working copy edited under the field's character filter, fixed
// template positions stepped over, wide fields scrolled through their columns, and the
// copy handed to the validator at Enter or Esc.
#include <tesk/forms/editor.h>

#include <cstring>

#include <tesk/console/console.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/help.h>
#include <tesk/forms/popup.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

constexpr int16_t bottomrow = 24;
constexpr size_t spare = 4;    // zeros after the working copy's characters
constexpr char formfeed = 12;  // the help request F1 puts in front of the text

// The program's settings.
bool keeponleave = false;
bool accepthigh = false;
KeyCode exitkeys[8];
int exitcount = 0;

bool isexitkey(KeyCode k) {
    for (int i = 0; i < exitcount; i++)
        if (exitkeys[i] == k) return true;
    return false;
}

// One call's state.
struct Edit {
    char* buffer;
    int16_t column, row, width, advance;
    CharFilter filter;
    FieldHook validate;
    int16_t n = 0;         // characters edited
    int16_t s = 0;         // columns shown
    char* copy = nullptr;  // the working copy: n characters, then zeros
    int16_t windowstart = 0;
    int16_t offset = 0;  // the cursor's column within the field
    bool textfield = false;
    bool bottomview = false;
    void* bottomsave = nullptr;  // a wide field's screen row 24, 80 cells
    bool keyread = false;
    int16_t tracking = 0;  // the console's flag on entry

    bool wide() const { return width < 0; }
    int16_t index() const { return int16_t(windowstart + offset); }
    char& here() { return copy[index()]; }
};

// What the edit does after a key or a skip.
enum class Next { edit, leave, finish };
struct Step {
    Next next;
    KeyCode key;
};
constexpr Step goon{Next::edit, 0};
Step leavewith(KeyCode k) { return {Next::leave, k}; }
Step finishwith(KeyCode k) { return {Next::finish, k}; }

// Characters go to the filters as codes 0-255, whatever the sign of char.
int16_t code(char c) { return int16_t(uint8_t(c)); }

void paint(const char* text, int16_t column, int16_t row, int16_t count, int attr) {
    if (count < 1) return;
    conensure();
    const int r = console.viewport.top + row, c = console.viewport.left + column;
    vidfill(' ', r, c, attr, count, console.video);
    vidputchars(text, r, c, count, console.video);
}

// A position is fixed when the filter refuses the character stored there.
bool fixed(Edit& e) { return e.filter && e.filter(code(e.here()), e.offset) == 0; }

void setsizes(Edit& e) {
    e.n = fieldlength(e.width);
    e.s = fieldcolumns(e.width);
}

// Every stored character passes through the filter at its index; a refused one stays
// as it is. A filter that keeps a blank at every index makes a text field.
void fill(Edit& e, bool recompute) {
    if (recompute) e.textfield = true;
    for (int16_t j = 0; j < e.n; j++) {
        const char c = e.buffer[j];
        int16_t r = 0;
        if (e.filter) {
            r = e.filter(code(c), j);
            if (recompute && e.filter(' ', j) != ' ') e.textfield = false;
        }
        e.copy[j] = r ? char(r) : c;
    }
    // A refusing validator may have written past the text.
    std::memset(e.copy + e.n, 0, spare);
}

// A wide field's bottom row goes back on the screen.
void putbottom(const Edit& e) { vidputcells(e.bottomsave, bottomrow, 0, textscreen::columns, console.video); }

void release(Edit& e) {
    if (e.bottomsave) {
        putbottom(e);
        heapfree(e.bottomsave);
        e.bottomsave = nullptr;
    }
    heapfree(e.copy);
    e.copy = nullptr;
}

// Allocates and fills the working copy; a restart keeps its copy and only refills it.
void prepare(Edit& e) {
    for (;;) {
        if (!e.copy) {
            setsizes(e);
            e.copy = static_cast<char*>(heapalloc(size_t(e.n) + spare));
            if (!e.copy) {
                release(e);
                damagecontrol("edit field: %s", "out of memory");
            }
            std::memset(e.copy, 0, size_t(e.n) + spare);
            e.windowstart = 0;
        }
        fill(e, true);
        if (!e.wide() || e.textfield) return;
        // Only free text scrolls: any other wide field is an ordinary one of its
        // shown width, and only that many of its characters are edited.
        e.width = e.s;
        release(e);
    }
}

void movecursor(const Edit& e) { congoto(e.column + e.offset, e.row); }

void redraw(Edit& e) {
    showfield(e.copy + e.windowstart, e.column, e.row, e.s);
    movecursor(e);
}

// Drawn in the editing colour with the cursor at the field's first column.
void begin(Edit& e) {
    console.attribute = console.palette[2];
    showfield(e.copy + e.windowstart, e.column, e.row, e.s);
    console.tracking = 1;
    conshape(console.cursorstart, console.cursorend);
    congoto(e.column, e.row);
    e.keyread = false;
    e.offset = 0;
}

// The whole wide field on the bottom row, the cursor's character highlighted.
void drawview(Edit& e) {
    console.attribute = console.palette[2];
    showfield(e.copy, 0, bottomrow, e.n);
    console.attribute = console.palette[1];
    showfield(&e.here(), e.index(), bottomrow, 1);
    console.attribute = console.palette[2];
}

// After typing or Right has advanced the cursor.
Step endoffield(Edit& e) {
    if (!e.wide()) {
        if (e.offset >= e.n) {
            if (e.advance) return finishwith(key::enter);
            e.offset = int16_t(e.n - 1);
        }
        movecursor(e);
        return goon;
    }
    if (e.offset < e.s) {
        movecursor(e);
        return goon;
    }
    e.offset = int16_t(e.s - 1);
    e.windowstart++;
    if (e.windowstart + e.s > e.n) {
        if (e.advance) return finishwith(key::enter);
        e.windowstart--;
        return goon;
    }
    redraw(e);
    return goon;
}

Step wideleft(Edit& e) {
    if (e.offset > 0) {
        e.offset--;
        movecursor(e);
        return goon;
    }
    e.windowstart--;
    if (e.windowstart < 0) {
        e.windowstart = 0;
        return leavewith(key::up);
    }
    redraw(e);
    return goon;
}

Step moveleft(Edit& e) {
    if (e.wide()) return wideleft(e);
    if (e.offset == 0) return leavewith(key::up);
    do {
        e.offset--;
        movecursor(e);
    } while (e.offset > 0 && fixed(e));
    // Nothing editable to the left.
    if (e.offset == 0 && fixed(e)) return leavewith(key::up);
    return goon;
}

// A fixed position: its character is written again and the cursor steps over it.
Step skip(Edit& e) {
    vidfill(code(e.here()), console.row, console.column, console.attribute, 1, console.video);
    e.offset++;
    if (e.wide() && e.offset == e.s && e.index() < e.n) {
        // Scroll, so that the cursor never walks out of the field's columns.
        e.offset--;
        e.windowstart++;
        redraw(e);
    } else {
        movecursor(e);
    }
    if (e.index() < e.n) return goon;
    if (!e.keyread) return leavewith(key::end);
    if (e.advance) return leavewith(key::down);
    if (!e.wide()) return moveleft(e);
    // Left in a wide field tests no filter; stepping back onto the fixed position just
    // skipped would skip it again for ever.
    for (;;) {
        const Step st = wideleft(e);
        if (st.next != Next::edit || !fixed(e)) return st;
    }
}

// The cursor goes after the last character that is not a blank.
void gotoend(Edit& e) {
    int16_t j = int16_t(e.n - 1);
    while (j > 0 && e.copy[j] == ' ') j--;
    int16_t target;
    if (j == 0 && e.copy[0] == ' ') target = int16_t(e.n - 1);
    else target = j == e.n - 1 ? j : int16_t(j + 1);
    e.windowstart = 0;
    e.offset = int16_t(e.s - 1);
    if (target > e.s - 1) e.windowstart = int16_t(target - (e.s - 1));
    else e.offset = target;
    redraw(e);
}

Step edittext(Edit& e, KeyCode key) {
    if (!e.textfield) {
        errortune();
        return goon;
    }
    const int16_t i = e.index();
    const size_t after = size_t(e.n - 1 - i);
    switch (key) {
    case key::f9: std::memset(e.copy + i, ' ', size_t(e.n - i)); break;
    case key::ins:
        std::memmove(e.copy + i + 1, e.copy + i, after);
        e.copy[i] = ' ';
        break;
    default:  // Del
        std::memmove(e.copy + i, e.copy + i + 1, after);
        e.copy[e.n - 1] = ' ';
        break;
    }
    redraw(e);
    return goon;
}

Step act(Edit& e, KeyCode key) {
    if ((key >= 0x20 && key <= 0x7E) || (accepthigh && key >= 0x80 && key <= 0xFF)) {
        const int16_t c = e.filter ? e.filter(int16_t(key), e.offset) : int16_t(key);
        if (c == 0) {
            errortune();
            return goon;
        }
        e.here() = char(c);
        vidfill(uint8_t(c), console.row, console.column, console.attribute, 1, console.video);
        e.offset++;
        return endoffield(e);
    }
    switch (key) {
    case key::right:
    case key::ctrld: e.offset++; return endoffield(e);
    case key::left:
    case key::backspace: return moveleft(e);
    case key::up:
    case key::ctrle:
    case key::backtab: return leavewith(key::up);
    case key::down:
    case key::tab:
    case key::ctrlx: return leavewith(key::down);
    case key::pgup:
    case key::pgdn:
    case key::f2: return leavewith(key);
    case key::enter:
    case key::esc: return finishwith(key);
    case key::home:
        e.windowstart = 0;
        showfield(e.copy, e.column, e.row, e.s);
        e.offset = 0;
        congoto(e.column, e.row);
        return goon;
    case key::end: gotoend(e); return goon;
    case key::f1:
        if (e.wide()) {
            e.bottomview = !e.bottomview;
            putbottom(e);
            return goon;
        }
        e.copy[0] = formfeed;
        return finishwith(key::enter);
    case key::shiftf1:
    case key::ctrlf1:
    case key::altf1:
        if (e.wide()) {
            putbottom(e);
            e.copy[0] = formfeed;
            return finishwith(key::enter);
        }
        helpbox();
        return goon;
    case key::f10: helpbox(); return goon;
    case key::f3:
        fill(e, false);
        e.windowstart = 0;
        e.offset = 0;
        redraw(e);
        return goon;
    case key::f4: soundon = int16_t(soundon ^ 1); return goon;
    case key::f9:
    case key::ins:
    case key::del: return edittext(e, key);
    default:
        if (isexitkey(key)) return leavewith(key);
        errortune();
        return goon;
    }
}

[[noreturn]] void sizeviolation(Edit& e) {
    // The message shows the copy, which is released before the end like everything else.
    char shown[256];
    size_t len = std::strlen(e.copy);
    if (len >= sizeof shown) len = sizeof shown - 1;
    std::memcpy(shown, e.copy, len);
    shown[len] = 0;
    const int n = e.n;
    release(e);
    damagecontrol("field size violation: %d [%s]", n, shown);
}

// True when the text was accepted and copied back; otherwise the edit starts again
// from the buffer.
bool finish(Edit& e) {
    if (std::strlen(e.copy) != size_t(e.n)) sizeviolation(e);
    bool accepted = true;
    if (e.validate) {
        accepted = e.validate(e.copy, e.column, e.row, e.n) != 0;
    } else if (e.copy[0] == formfeed) {
        popmessage("Could be anything!");
        accepted = false;
    }
    if (accepted) {
        std::memcpy(e.buffer, e.copy, size_t(e.n));
        return true;
    }
    prepare(e);
    begin(e);
    return false;
}

KeyCode leave(Edit& e, KeyCode key) {
    hilitefield(e.buffer, e.column, e.row, e.s);
    console.attribute = console.palette[0];
    console.tracking = e.tracking;
    release(e);
    return key;
}

// Leaving a field the program wants kept: what was typed goes through the validator.
bool keeps(Edit& e, KeyCode key) {
    if (!keeponleave || !e.keyread || std::memcmp(e.copy, e.buffer, size_t(e.n)) == 0) return false;
    return key == key::up || key == key::down || key == key::pgup || key == key::pgdn || isexitkey(key);
}

}  // namespace

void editkeepsonleave(bool on) { keeponleave = on; }
void editaccepthigh(bool on) { accepthigh = on; }
void editexitkeys(const KeyCode* keys, int count) {
    exitcount = 0;
    for (int i = 0; i < count && exitcount < 8; i++) exitkeys[exitcount++] = keys[i];
}

void showfield(const char* text, int16_t column, int16_t row, int16_t count) {
    paint(text, column, row, count, console.attribute);
}

void hilitefield(const char* text, int16_t column, int16_t row, int16_t count) {
    paint(text, column, row, count, console.palette[1]);
}

KeyCode editfield(char* buffer, int16_t column, int16_t row, int16_t width, int16_t advance, CharFilter filter,
                  FieldHook validate) {
    if (!buffer || buffer == damageguard()) damagecontrol("field not allocated");
    Edit e{buffer, column, row, width, advance, filter, validate};
    e.tracking = console.tracking;
    console.tracking = 0;
    e.bottomview = false;
    if (width == 0) {
        console.tracking = e.tracking;
        return key::end;
    }
    conensure();
    prepare(e);
    if (e.wide()) {
        e.bottomsave = heapalloc(size_t(textscreen::columns) * 2);
        if (!e.bottomsave) {
            release(e);
            damagecontrol("_fmalloc error");
        }
        vidgetcells(e.bottomsave, bottomrow, 0, textscreen::columns, console.video);
    }
    begin(e);
    for (;;) {
        Step st;
        if (fixed(e)) {
            st = skip(e);
        } else {
            if (e.wide() && e.bottomview) drawview(e);
            const KeyCode key = readkey();
            e.keyread = true;
            st = act(e, key);
        }
        if (st.next == Next::leave && keeps(e, st.key)) st.next = Next::finish;
        if (st.next == Next::leave) return leave(e, st.key);
        if (st.next == Next::finish && finish(e)) return leave(e, st.key);
    }
}

}  // namespace tesk

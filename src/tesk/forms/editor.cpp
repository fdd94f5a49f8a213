// The field editor: a working copy edited under the field's character filter, fixed
// template positions stepped over, wide fields scrolled through their columns, and the
// copy handed to the validator at Enter or Esc.
#include <tesk/forms/editor.h>

#include <cstring>

#include <tesk/console/console.h>
#include <tesk/forms/fieldextra.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/help.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/speech.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

constexpr int16_t bottomrow = 24;
constexpr size_t spare = 4;    // zeros after the working copy's characters
constexpr char formfeed = 12;  // the help request F1 puts in front of the text
char marked = ' ';             // what the help request's mark took the place of

// The program's settings.
bool keeponleave = false;
bool accepthigh = false;
bool stayatend = false;
bool replaceontype = false;
bool keeprefused = false;
KeyCode exitkeys[8];
int exitcount = 0;

// The buffer of the edit in progress (editingbuffer), the one before it put back when
// the edit ends however it ends.
const char* editing = nullptr;
struct Editing {
    const char* was = editing;
    explicit Editing(const char* buffer) { editing = buffer; }
    ~Editing() { editing = was; }
    Editing(const Editing&) = delete;
    Editing& operator=(const Editing&) = delete;
};

// A click that left a field for another, for the next edit to place its cursor by.
bool clickpending = false;
MouseInfo pendingclick;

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
    bool untouched = false;  // no key has been acted on since the field was entered
    int16_t tracking = 0;    // the console's flag on entry
    CompleteHook complete = nullptr;
    char* completion = nullptr;  // what the hook last offered, n characters
    bool offered = false;        // ... and it is on the screen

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
    heapfree(e.completion);
    e.completion = nullptr;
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
    e.untouched = true;
    e.offset = 0;
}

// Every place a blank may be typed into is made blank; fixed places stay.
void clear(Edit& e) {
    for (int16_t j = 0; j < e.n; j++) {
        const int16_t r = e.filter ? e.filter(' ', j) : int16_t(' ');
        if (r) e.copy[j] = char(r);
    }
    redraw(e);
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

// A click inside the field moves the cursor there; anywhere else leaves the field for
// the click to act on.
Step click(Edit& e) {
    const MouseInfo& m = lastmouse();
    if (m.kind != MouseInfo::press) return goon;
    const int16_t left = int16_t(console.viewport.left + e.column);
    if (m.row == console.viewport.top + e.row && m.col >= left && m.col < left + e.s) {
        e.offset = int16_t(m.col - left);
        if (!e.wide() && e.offset >= e.n) e.offset = int16_t(e.n - 1);
        movecursor(e);
        return goon;
    }
    clickpending = true;
    pendingclick = m;
    return leavewith(key::mouse);
}

// After a character typed: what the completion hook offers, shown after the cursor.
void offer(Edit& e) {
    if (!e.complete || e.index() >= e.n) return;
    if (!e.completion) {
        e.completion = static_cast<char*>(heapalloc(size_t(e.n) + spare));
        if (!e.completion) {
            release(e);
            damagecontrol("edit field: %s", "out of memory");
        }
    }
    std::memset(e.completion, 0, size_t(e.n) + spare);
    if (!e.complete(e.copy, e.index(), e.completion, e.n)) return;
    for (int16_t j = 0; j < e.n; j++)
        if (e.completion[j] == 0) e.completion[j] = ' ';
    const int16_t from = e.index(), shown = int16_t(e.s - e.offset);
    if (shown < 1) return;
    const int16_t saved = console.attribute;
    console.attribute = console.palette[1];
    showfield(e.completion + from, int16_t(e.column + e.offset), e.row, shown);
    console.attribute = saved;
    movecursor(e);
    e.offered = true;
}

Step act(Edit& e, KeyCode key) {
    const bool first = e.untouched;
    e.untouched = false;
    if (e.offered) {
        e.offered = false;
        if (key == key::right || key == key::ctrld) {
            std::memcpy(e.copy, e.completion, size_t(e.n));
            gotoend(e);
            return goon;
        }
        redraw(e);
    }
    if (key == key::mouse) return click(e);
    if ((key >= 0x20 && key <= 0x7E) || (accepthigh && key >= 0x80 && key <= 0xFF)) {
        const int16_t c = e.filter ? e.filter(int16_t(key), e.offset) : int16_t(key);
        if (c == 0) {
            errortune();
            return goon;
        }
        // Typed over straight away, the text is replaced rather than overwritten in part.
        if (first && replaceontype) clear(e);
        e.here() = char(c);
        vidfill(uint8_t(c), console.row, console.column, console.attribute, 1, console.video);
        e.offset++;
        const Step st = endoffield(e);
        if (st.next == Next::edit) offer(e);
        return st;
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
        marked = e.copy[0];
        e.copy[0] = formfeed;
        return finishwith(key::enter);
    case key::shiftf1:
    case key::ctrlf1:
    case key::altf1:
        if (e.wide()) {
            putbottom(e);
            marked = e.copy[0];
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
        // What the validator shows is its refusal, or its answer to F1.
        SayingAs as(e.copy[0] == formfeed ? Say::help : Say::refusal);
        accepted = e.validate(e.copy, e.column, e.row, e.n) != 0;
    } else if (e.copy[0] == formfeed) {
        SayingAs as(Say::help);
        popmessage("Could be anything!");
        accepted = false;
    }
    if (accepted) {
        std::memcpy(e.buffer, e.copy, size_t(e.n));
        return true;
    }
    // The edit starts again: from the text as typed, to be mended, or from the buffer.
    if (keeprefused && e.copy[0] == formfeed) e.copy[0] = marked;
    if (!keeprefused) prepare(e);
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
    return key == key::up || key == key::down || key == key::pgup || key == key::pgdn || key == key::mouse ||
           isexitkey(key);
}

// The click that brought the cursor to this field, if it fell inside it.
void placeclick(Edit& e) {
    if (!clickpending) return;
    clickpending = false;
    const int16_t left = int16_t(console.viewport.left + e.column);
    if (pendingclick.row != console.viewport.top + e.row || pendingclick.col < left || pendingclick.col >= left + e.s)
        return;
    e.offset = int16_t(pendingclick.col - left);
    if (e.offset >= e.n) e.offset = int16_t(e.n - 1);
    movecursor(e);
}

}  // namespace

void editkeepsonleave(bool on) { keeponleave = on; }
bool editkeepsonleave() { return keeponleave; }
void editaccepthigh(bool on) { accepthigh = on; }
void editstayatend(bool on) { stayatend = on; }
void editreplaceontype(bool on) { replaceontype = on; }
bool editreplaceontype() { return replaceontype; }
void editkeepsrefused(bool on) { keeprefused = on; }
char helpmarked() { return marked; }
void editexitkeys(const KeyCode* keys, int count) {
    exitcount = 0;
    for (int i = 0; i < count && exitcount < 8; i++) exitkeys[exitcount++] = keys[i];
}

const char* editingbuffer() { return editing; }

void showfield(const char* text, int16_t column, int16_t row, int16_t count) {
    paint(text, column, row, count, console.attribute);
}

void hilitefield(const char* text, int16_t column, int16_t row, int16_t count) {
    paint(text, column, row, count, console.palette[1]);
}

KeyCode editfield(char* buffer, int16_t column, int16_t row, int16_t width, int16_t advance, CharFilter filter,
                  FieldHook validate) {
    if (!buffer || buffer == damageguard()) damagecontrol("field not allocated");
    const Editing now{buffer};
    Edit e{buffer, column, row, width, stayatend ? int16_t(0) : advance, filter, validate};
    if (const FieldExtra* x = bufferextra(buffer)) e.complete = x->complete;
    e.tracking = console.tracking;
    console.tracking = 0;
    e.bottomview = false;
    // A hook that throws leaves from here: the working blocks go back to the heap and
    // the bottom row, the attribute and the tracking are put back, as leave does.
    struct Unwound {
        Edit& e;
        explicit Unwound(Edit& edit) : e(edit) {}
        ~Unwound() {
            if (!e.copy && !e.bottomsave && !e.completion) return;
            console.attribute = console.palette[0];
            console.tracking = e.tracking;
            release(e);
        }
        Unwound(const Unwound&) = delete;
        Unwound& operator=(const Unwound&) = delete;
    } unwound{e};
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
    placeclick(e);
    announce(Say::field, fieldwords(buffer, column, row, width, filter, validate).c_str(), console.viewport.top + row,
             console.viewport.left + column);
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

// Notes: a text of several rows, wrapped at blanks, edited by inserting.
namespace {

struct Span {
    int16_t start, length;
};

// The rows text[0, n) wraps into at columns, up to most of them (one more tells that
// it does not fit); returns how many. A row ends at a line break, or at the last blank
// that lets it fit (the blank goes), or, in a word longer than a row, at the row's end.
int16_t wrap(const char* text, int16_t n, int16_t columns, Span* rows, int16_t most) {
    int16_t count = 0, at = 0;
    for (;;) {
        if (count > most) return count;
        int16_t end = at;
        while (end < n && text[end] != '\n') end++;
        if (end - at <= columns) {
            rows[count++] = {at, int16_t(end - at)};
            if (end >= n) return count;
            at = int16_t(end + 1);
            continue;
        }
        int16_t cut = int16_t(at + columns);
        while (cut > at && text[cut] != ' ') cut--;
        if (cut > at) {
            rows[count++] = {at, int16_t(cut - at)};
            at = int16_t(cut + 1);
        } else {
            rows[count++] = {at, columns};
            at = int16_t(at + columns);
        }
    }
}

struct Notes {
    char* buffer;
    int16_t column, row, columns, lines;
    FieldHook validate;
    int16_t length = 0;    // the buffer's characters
    char* copy = nullptr;  // the text being edited, then blanks
    int16_t n = 0;         // its characters
    int16_t at = 0;        // the cursor's index in it
    int16_t want = -1;     // the column Up and Down keep to
    Span* rows = nullptr;  // lines + 2 of them
    int16_t count = 0;
    bool changed = false;
};

void notesrelease(Notes& t) {
    heapfree(t.copy);
    heapfree(t.rows);
    t.copy = nullptr;
    t.rows = nullptr;
}

void notesload(Notes& t) {
    std::memcpy(t.copy, t.buffer, size_t(t.length));
    t.copy[t.length] = 0;
    t.n = t.length;
    while (t.n > 0 && t.copy[t.n - 1] == ' ') t.n--;
    for (int16_t i = 0; i < t.n; i++)
        if (uint8_t(t.copy[i]) < 0x20 && t.copy[i] != '\n') t.copy[i] = ' ';
    t.count = wrap(t.copy, t.n, t.columns, t.rows, t.lines);
    if (t.count > t.lines) t.count = t.lines;  // a text that does not fit shows its start
    if (t.at > t.n) t.at = t.n;
}

void paintnotes(const char* text, int16_t n, int16_t column, int16_t row, int16_t columns, int16_t lines, Span* rows,
                int attribute) {
    const int16_t count = wrap(text, n, columns, rows, lines);
    for (int16_t r = 0; r < lines; r++) {
        const int sr = console.viewport.top + row + r, sc = console.viewport.left + column;
        vidfill(' ', sr, sc, attribute, columns, console.video);
        if (r < count && rows[r].length > 0) vidputchars(text + rows[r].start, sr, sc, rows[r].length, console.video);
    }
}

int16_t rowof(const Notes& t, int16_t at) {
    int16_t r = 0;
    while (r + 1 < t.count && t.rows[r + 1].start <= at) r++;
    return r;
}

void notescursor(const Notes& t) {
    const int16_t r = rowof(t, t.at);
    int16_t c = int16_t(t.at - t.rows[r].start);
    if (c > t.columns - 1) c = int16_t(t.columns - 1);
    congoto(t.column + c, t.row + r);
}

void notesdraw(Notes& t) {
    paintnotes(t.copy, t.n, t.column, t.row, t.columns, t.lines, t.rows, console.attribute);
    t.count = wrap(t.copy, t.n, t.columns, t.rows, t.lines);
    if (t.count > t.lines) t.count = t.lines;
    notescursor(t);
}

// Puts c at the cursor when the text still fits; false (and nothing changed) otherwise.
bool notesinsert(Notes& t, char c) {
    if (t.n >= t.length) return false;
    std::memmove(t.copy + t.at + 1, t.copy + t.at, size_t(t.n - t.at));
    t.copy[t.at] = c;
    t.n++;
    if (wrap(t.copy, t.n, t.columns, t.rows, t.lines) > t.lines) {
        std::memmove(t.copy + t.at, t.copy + t.at + 1, size_t(t.n - t.at - 1));
        t.n--;
        t.copy[t.n] = ' ';
        return false;
    }
    t.at++;
    return true;
}

void notesdelete(Notes& t, int16_t at) {
    std::memmove(t.copy + at, t.copy + at + 1, size_t(t.n - at - 1));
    t.n--;
    t.copy[t.n] = ' ';
}

// To the row r (the column kept as well as the row allows).
void notesrow(Notes& t, int16_t r) {
    const int16_t here = rowof(t, t.at);
    if (t.want < 0) t.want = int16_t(t.at - t.rows[here].start);
    const int16_t c = t.want < t.rows[r].length ? t.want : t.rows[r].length;
    t.at = int16_t(t.rows[r].start + c);
}

// A click inside the rows: the index under it.
bool notesclick(Notes& t, const MouseInfo& m) {
    const int16_t r = int16_t(m.row - console.viewport.top - t.row);
    const int16_t c = int16_t(m.col - console.viewport.left - t.column);
    if (r < 0 || r >= t.lines || c < 0 || c >= t.columns) return false;
    if (r >= t.count) {
        t.at = t.n;
        return true;
    }
    t.at = int16_t(t.rows[r].start + (c < t.rows[r].length ? c : t.rows[r].length));
    return true;
}

}  // namespace

KeyCode editnotes(char* buffer, int16_t column, int16_t row, int16_t columns, int16_t lines, FieldHook validate) {
    if (!buffer || buffer == damageguard()) damagecontrol("field not allocated");
    if (columns < 1 || lines < 1) return key::end;
    const Editing now{buffer};
    Notes t{buffer, column, row, columns, lines, validate};
    t.length = noteslength(columns, lines);
    t.copy = static_cast<char*>(heapalloc(size_t(t.length) + spare));
    t.rows = static_cast<Span*>(heapalloc(sizeof(Span) * size_t(lines + 2)));
    if (!t.copy || !t.rows) {
        notesrelease(t);
        damagecontrol("edit field: %s", "out of memory");
    }
    std::memset(t.copy, 0, size_t(t.length) + spare);
    const int16_t tracking = console.tracking;
    // A validator that throws leaves from here: the blocks go back to the heap.
    struct Unwound {
        Notes& t;
        int16_t tracking;
        Unwound(Notes& notes, int16_t was) : t(notes), tracking(was) {}
        ~Unwound() {
            if (!t.copy && !t.rows) return;
            console.attribute = console.palette[0];
            console.tracking = tracking;
            notesrelease(t);
        }
        Unwound(const Unwound&) = delete;
        Unwound& operator=(const Unwound&) = delete;
    } unwound{t, tracking};
    conensure();
    notesload(t);
    console.attribute = console.palette[2];
    console.tracking = 1;
    conshape(console.cursorstart, console.cursorend);
    if (clickpending) {
        clickpending = false;
        notesclick(t, pendingclick);
    }
    notesdraw(t);
    announce(Say::field, fieldwords(buffer, column, row, int16_t(-1), printfilter, validate).c_str(),
             console.viewport.top + row, console.viewport.left + column);
    KeyCode out = 0;
    while (!out) {
        const KeyCode k = readkey();
        const int16_t r = rowof(t, t.at);
        if (k != key::up && k != key::down) t.want = -1;
        if ((k >= 0x20 && k <= 0x7E) || (accepthigh && k >= 0x80 && k <= 0xFF) || k == key::enter) {
            if (notesinsert(t, k == key::enter ? '\n' : char(k))) t.changed = true;
            else errortune();
        } else {
            switch (k) {
            case key::backspace:
                if (t.at == 0) errortune();
                else notesdelete(t, --t.at), t.changed = true;
                break;
            case key::del:
                if (t.at == t.n) errortune();
                else notesdelete(t, t.at), t.changed = true;
                break;
            case key::f9:
                std::memset(t.copy + t.at, ' ', size_t(t.n - t.at));
                t.n = t.at;
                t.changed = true;
                break;
            case key::left:
                if (t.at > 0) t.at--;
                break;
            case key::right:
                if (t.at < t.n) t.at++;
                break;
            case key::home: t.at = t.rows[r].start; break;
            case key::end: t.at = int16_t(t.rows[r].start + t.rows[r].length); break;
            case key::up:
                if (r == 0) out = key::up;
                else notesrow(t, int16_t(r - 1));
                break;
            case key::down:
                if (r + 1 >= t.count) out = key::down;
                else notesrow(t, int16_t(r + 1));
                break;
            case key::tab:
            case key::ctrlx: out = key::down; break;
            case key::backtab:
            case key::ctrle: out = key::up; break;
            case key::pgup:
            case key::pgdn:
            case key::f2:
            case key::esc: out = k; break;
            case key::f3:
                notesload(t);
                t.changed = false;
                break;
            case key::f4: soundon = int16_t(soundon ^ 1); break;
            case key::f10: helpbox(); break;
            case key::f1:
                // The validator's help, over a copy: what was typed stays.
                if (validate) {
                    struct Ask {
                        char* text;
                        explicit Ask(size_t bytes) : text(static_cast<char*>(heapalloc(bytes))) {}
                        ~Ask() { heapfree(text); }
                        Ask(const Ask&) = delete;
                        Ask& operator=(const Ask&) = delete;
                    } ask(size_t(t.length) + spare);
                    if (ask.text) {
                        std::memset(ask.text, 0, size_t(t.length) + spare);
                        std::memcpy(ask.text, t.copy, size_t(t.length));
                        marked = ask.text[0];
                        ask.text[0] = formfeed;
                        SayingAs as(Say::help);
                        validate(ask.text, column, row, t.length);
                    }
                } else {
                    SayingAs as(Say::help);
                    popmessage("Could be anything!");
                }
                break;
            case key::mouse: {
                const MouseInfo& m = lastmouse();
                if (m.kind == MouseInfo::wheelup && r > 0) notesrow(t, int16_t(r - 1));
                else if (m.kind == MouseInfo::wheeldown && r + 1 < t.count) notesrow(t, int16_t(r + 1));
                else if (m.kind == MouseInfo::press && !notesclick(t, m)) {
                    clickpending = true;
                    pendingclick = m;
                    out = key::mouse;
                }
                break;
            }
            default:
                if (isexitkey(k)) out = k;
                else errortune();
                break;
            }
        }
        if (out && t.changed) {
            // Every way out keeps what was typed, through the validator; a refusal
            // stays in the field with the text as it is.
            std::memset(t.copy + t.n, ' ', size_t(t.length - t.n));
            t.copy[t.length] = 0;
            SayingAs as(Say::refusal);
            if (validate && validate(t.copy, column, row, t.length) == 0) {
                clickpending = false;
                out = 0;
                t.n = t.length;
                while (t.n > 0 && t.copy[t.n - 1] == ' ') t.n--;
                console.attribute = console.palette[2];
                conshape(console.cursorstart, console.cursorend);
            } else {
                std::memcpy(buffer, t.copy, size_t(t.length));
            }
        }
        notesdraw(t);
    }
    paintnotes(buffer, t.length, column, row, columns, lines, t.rows, console.palette[1]);
    console.attribute = console.palette[0];
    console.tracking = tracking;
    notesrelease(t);
    return out;
}

void shownotes(const char* text, int16_t column, int16_t row, int16_t columns, int16_t lines) {
    if (columns < 1 || lines < 1) return;
    conensure();
    Span rows[64];
    const int16_t shown = lines > 62 ? int16_t(62) : lines;
    int16_t n = noteslength(columns, lines);
    while (n > 0 && text[n - 1] == ' ') n--;
    paintnotes(text, n, column, row, columns, shown, rows, console.attribute);
}

void hilitenotes(const char* text, int16_t column, int16_t row, int16_t columns, int16_t lines) {
    const int16_t saved = console.attribute;
    console.attribute = console.palette[1];
    shownotes(text, column, row, columns, lines);
    console.attribute = saved;
}

}  // namespace tesk

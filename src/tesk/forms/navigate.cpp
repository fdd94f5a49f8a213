/*
 * Runs data-entry forms of one or two pages and the two menus that decide what becomes of a
 * record. runform and runform2 load the images, show the record with its menu when browsing, and
 * go on to editform or editform2 if the choice is 0. Those call editpage, which walks the field
 * table and turns the key that ended each edit into a move, a page flip or the end-of-form menu.
 * Keys and form results come back through the same KeyCode, so the callers test for particular
 * values.
 */
#include <tesk/forms/navigate.h>

#include <tesk/console/keycodes.h>
#include <tesk/console/sound.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/fieldextra.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/screen.h>
#include <tesk/forms/speech.h>
#include <tesk/pc/pc.h>

namespace tesk {

namespace {

// Rows of a notes field, or 0 for an ordinary one-row field, so the result also tells which editor
// and highlight to use.
int16_t notelines(const FieldDef& f) {
    const FieldExtra* x = fieldextra(f.bufvar);
    return x && x->lines > 1 ? x->lines : int16_t(0);
}

// The hook's width argument is the buffer length, the columns shown its own count.
void hilite(const FieldDef& f) {
    if (const int16_t lines = notelines(f)) hilitenotes(*f.bufvar, f.col, f.row, fieldcolumns(f), lines);
    else hilitefield(*f.bufvar, f.col, f.row, fieldcolumns(f));
}

// The field a click fell on, one the cursor may stop on, or -1.
int16_t clicked(const FieldDef* table, int16_t n) {
    const MouseInfo& m = lastmouse();
    // Mouse positions count from the screen's corner, fields from the viewport's. With the
    // viewport's left at 5, a click in column 15 becomes 10 and hits an 8-column field at 10,
    // which covers 10 to 17.
    const int16_t col = int16_t(m.col - console.viewport.left), row = int16_t(m.row - console.viewport.top);
    for (int16_t i = 0; i < n; i++) {
        const FieldDef& f = table[i];
        const int16_t rows = notelines(f) ? notelines(f) : int16_t(1);
        if (f.filter && row >= f.row && row < f.row + rows && col >= f.col && col < f.col + fieldcolumns(f)) return i;
    }
    return -1;
}

void display(const FieldDef& f) {
    if (f.display) f.display(*f.bufvar, f.col, f.row, fieldsize(f));
}

// A released or never allocated field ends the program before anything is drawn or a
// hook is handed a buffer that is not there.
void requirebuffers(const FieldDef* table, int16_t n) {
    for (int16_t i = 0; i < n; i++) {
        const char* buffer = table[i].bufvar ? *table[i].bufvar : nullptr;
        if (!buffer || buffer == damageguard()) damagecontrol("field not allocated");
    }
}

// Puts the tracking flag back on every way out of editpage.
struct KeepTracking {
    int16_t saved = console.tracking;
    KeepTracking() { console.tracking = 0; }
    ~KeepTracking() { console.tracking = saved; }
};

}  // namespace

KeyCode editpage(const FieldDef* table, int count, int paged) {
    const int16_t n = int16_t(count);
    if (n < 1) return key::end;
    requirebuffers(table, n);
    KeepTracking keep;
    for (int16_t i = 0; i < n; i++) {
        display(table[i]);
        hilite(table[i]);
    }
    bool touched = false;
    for (;;) {
        int16_t cur = 0;
        for (bool editing = true; editing;) {
            const FieldDef& f = table[cur];
            KeyCode r;
            if (f.display) {
                display(f);
                hilite(f);
            }
            // A field without a filter is passed over, yet its validate hook runs on each pass,
            // and the highlight is redone because the hook may have changed the buffer. End then
            // stands in for a key that moves on.
            if (!f.filter) {
                if (f.validate) {
                    f.validate(*f.bufvar, f.col, f.row, fieldsize(f));
                    hilite(f);
                }
                r = key::end;
            } else {
                if (const int16_t lines = notelines(f))
                    r = editnotes(*f.bufvar, f.col, f.row, fieldcolumns(f), lines, f.validate);
                else r = editfield(*f.bufvar, f.col, f.row, f.width, 1, f.filter, f.validate);
                if (r != key::end) touched = true;
            }
            switch (r) {
            case key::mouse:
                if (const int16_t to = clicked(table, n); to >= 0) cur = to;
                break;
            case key::up:
                // Up comes only from an edit, so the current field has a filter and the search
                // ends there at the latest.
                do cur = cur == 0 ? int16_t(n - 1) : int16_t(cur - 1);
                while (!table[cur].filter);
                break;
            case key::enter:
            case key::down:
            case key::end:
                if (++cur < n) break;
                // Reached when no edit on the page ended with a key other than End, as on a page
                // of filterless fields. Without this return such a page would go round forever, or
                // report PgDn as if the user had paged.
                if (r == key::end && !touched) return key::end;
                if (paged) return key::pgdn;
                cur = 0;
                break;
            case key::pgup:
                if (paged) return key::pgup;
                cur = 0;
                break;
            case key::pgdn:
                if (paged) return key::pgdn;
                cur = int16_t(n - 1);
                break;
            case key::esc:
            case key::f2: editing = false; break;
            default: break;
            }
        }
        const int16_t choice = endmenu();
        // Only 1 and 2 leave the page. Both 0 and menuexit (-2) resume editing at the first field,
        // with touched kept.
        if (choice > 0) return KeyCode(choice);
    }
}

int16_t editform(ScreenImage* image, const FieldDef* table, int count) {
    if (image) showscreen(image);
    for (;;) {
        KeyCode r = editpage(table, count, 0);
        if (r == key::end) r = leaverecord;
        if (r == savethisrecord || r == leaverecord) return int16_t(r);
    }
}

int16_t editform2(ScreenImage* image1, const FieldDef* table1, int count1, ScreenImage* image2, const FieldDef* table2,
                  int count2) {
    bool pagedaway = false;
    const auto flips = [](KeyCode r) { return r == key::pgup || r == key::pgdn || r == key::end; };
    for (;;) {
        if (image1) showscreen(image1);
        KeyCode r = editpage(table1, count1, 1);
        if (flips(r)) {
            if (r != key::end) pagedaway = true;
            if (image2) showscreen(image2);
            r = editpage(table2, count2, 1);
            if (flips(r)) {
                if (r != key::end) pagedaway = true;
                // End from both pages before any paging means that neither has anything to edit,
                // so the form is left. Once the user has paged, 0 matches no result and the loop
                // shows the first page again, which is how an uneditable second page leads back.
                r = pagedaway ? 0 : leaverecord;
            }
        }
        if (r == savethisrecord || r == leaverecord) return int16_t(r);
    }
}

int16_t runform(const char* name, const FieldDef* table, int count, int browse) {
    ScreenImage* image = name ? prepscreen(name) : nullptr;
    int16_t r = 0;
    if (browse) {
        showform(image, table, count);
        r = recordmenu();
    }
    if (r == 0) r = editform(image, table, count);
    heapfree(image);
    return r;
}

int16_t runform2(const char* name1, const FieldDef* table1, int count1, const char* name2, const FieldDef* table2,
                 int count2, int browse) {
    ScreenImage* image1 = name1 ? prepscreen(name1) : nullptr;
    // Both images are read before anything is drawn, so a missing second file ends the program
    // before the first page shows.
    ScreenImage* image2 = name2 ? prepscreen(name2) : nullptr;
    int16_t r = 0;
    if (browse) {
        showform(image1, table1, count1);
        r = recordmenu();
    }
    if (r == 0) r = editform2(image1, table1, count1, image2, table2, count2);
    heapfree(image2);
    heapfree(image1);
    return r;
}

int16_t recordmenu() {
    static const char* const items[] = {"Edit this record", "Skip this record", "Delete this record", "Stop searching"};
    static const int16_t results[] = {0, leaverecord, deletethisrecord, stopsearching};
    menutune();
    menutitle("Record menu");
    const int16_t r = popmenu(31, 1, items, 4);
    // Item 1, the skip, becomes results[1], which is 2. A negative value such as menuexit is
    // passed on, since it cannot serve as an index.
    return r < 0 ? r : results[r];
}

int16_t endmenu() {
    static const char* const items[] = {"Continue editing", "Save this record", "Quit"};
    menutune();
    menutitle("End of form menu");
    // The item indexes 1 and 2 equal savethisrecord and leaverecord, so no table is needed as long
    // as the items keep this order.
    return int16_t(popmenu(32, 1, items, 3));
}

}  // namespace tesk

/// \file
/// Whole forms: pages edited field by field, two pages flipped with PgUp and PgDn,
/// the record menu and the end-of-form menu.
///
/// The fields' buffers must be allocated (allocfields) before any of these runs.
/// Images read by runform and runform2 are theirs and released before they return.
#pragma once

#include <cstdint>

#include <tesk/console/keyboard.h>
#include <tesk/console/state.h>
#include <tesk/forms/fields.h>

namespace tesk {

/// Form results, as runform and the others return them; saving, skipping, deleting and
/// searching are the application's business.
enum : int16_t { savethisrecord = 1, leaverecord = 2, deletethisrecord = 3, stopsearching = 4 };

/// Edits one page: draws every field (display hook, then highlighted), then runs the
/// field editor on each field with a filter in table order, moving by the key each
/// edit ends with (Enter, Tab, Down: next; Up, Shift-Tab: previous; wrapping). Esc or
/// F2 brings up the end-of-form menu. Returns savethisrecord or leaverecord from that
/// menu; End when the page has nothing to edit; with paged set, PgUp or PgDn when the
/// user pages or runs off the last field.
KeyCode editpage(const FieldDef* table, int count, int paged);
/// A one-page form over image (null: none, the page is drawn over the screen) until
/// the end-of-form menu gives savethisrecord or leaverecord, which it returns.
int16_t editform(ScreenImage* image, const FieldDef* table, int count);
/// A two-page form: PgUp and PgDn, or running off a page, flip to the other page.
/// Returns savethisrecord or leaverecord (also when neither page has anything to edit).
int16_t editform2(ScreenImage* image1, const FieldDef* table1, int count1, ScreenImage* image2, const FieldDef* table2,
                  int count2);
/// What an application calls: reads the screen image from the file name (null: no
/// image), with browse set shows the record and offers the record menu first, then
/// runs editform, releases the image and returns a form result (1 to 4). A missing or
/// unreadable image file ends the program through damagecontrol.
int16_t runform(const char* name, const FieldDef* table, int count, int browse);
/// runform for two pages, each with its image file.
int16_t runform2(const char* name1, const FieldDef* table1, int count1, const char* name2, const FieldDef* table2,
                 int count2, int browse);
/// The record menu: "Edit this record" (0), "Skip this record" (leaverecord),
/// "Delete this record" (deletethisrecord), "Stop searching" (stopsearching); menuexit
/// for one of the menuexitkeys (menu.h).
int16_t recordmenu();
/// The end-of-form menu: "Continue editing" (0), "Save this record" (savethisrecord),
/// "Quit" (leaverecord).
int16_t endmenu();

}  // namespace tesk

// Whole forms: pages edited field by field, two pages flipped with PgUp and PgDn,
// the record menu and the end-of-form menu.
#pragma once

#include <cstdint>

#include <tesk/console/keyboard.h>
#include <tesk/console/state.h>
#include <tesk/forms/fields.h>

namespace tesk {

// Form results.
enum : int16_t { savethisrecord = 1, leaverecord = 2, deletethisrecord = 3, stopsearching = 4 };

KeyCode editpage(const FieldDef* table, int count, int paged);
int16_t editform(ScreenImage* image, const FieldDef* table, int count);
int16_t editform2(ScreenImage* image1, const FieldDef* table1, int count1, ScreenImage* image2, const FieldDef* table2,
                  int count2);
int16_t runform(const char* name, const FieldDef* table, int count, int browse);
int16_t runform2(const char* name1, const FieldDef* table1, int count1, const char* name2, const FieldDef* table2,
                 int count2, int browse);
int16_t recordmenu();
int16_t endmenu();

}  // namespace tesk

/// \file
/// Screen images: a form's fixed background read from its file, put on the screen,
/// and a whole form shown as its image with every field highlighted.
#pragma once

#include <cstdint>

#include <tesk/console/state.h>
#include <tesk/forms/fields.h>

namespace tesk {

/// The colour a screen image's monochrome attribute takes in colour mode 3, as
/// prepscreen gives it: the console palette's entry for the attributes that palette
/// entries 0 to 9 start as (textscreen::monopalette), entry 0's for any other. For a
/// program that makes its images itself.
uint8_t recolour(uint8_t attr);

/// Reads a 4000-byte screen-image file into a new image from the general heap, the
/// attributes recoloured through the palette in colour mode 3; null for a null name.
/// The caller owns the image and releases it with heapfree. A missing or unreadable
/// file, or no memory, ends the program through damagecontrol.
ScreenImage* prepscreen(const char* name);
/// All 2000 cells from row 0, column 0; the viewport and the cursor stay as they are.
void showscreen(const ScreenImage* image);
/// The image (unless null), then each field through its display hook and highlighted;
/// a count below 1 draws nothing at all.
void showform(const ScreenImage* image, const FieldDef* table, int count);

}  // namespace tesk

// Screen images: reading an image file with its monochrome attributes turned into the
// display's colours, copying an image to the screen, and showing a whole form.
#include <tesk/forms/screen.h>

#include <cstring>

#include <tesk/console/state.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/fieldextra.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

namespace {

constexpr size_t imagebytes = sizeof(ScreenImage);
constexpr int screencells = textscreen::cells;
constexpr uint8_t eofbyte = 0xFF;  // what a byte past the end reads as, stored as it is

// In mode 3 each of the monochrome attributes of palette entries 0 to 9 becomes its
// entry's colour, anything else entry 0.
uint8_t recolour(uint8_t attr) {
    int entry = 0;
    for (int i = 0; i < 10; i++) {
        if (textscreen::monopalette[i] == attr) {
            entry = i;
            break;
        }
    }
    return uint8_t(console.palette[entry]);
}

}  // namespace

ScreenImage* prepscreen(const char* name) {
    if (!name) return nullptr;
    auto* image = static_cast<ScreenImage*>(heapalloc(imagebytes));
    if (!image) damagecontrol("prep screen: %s", "out of memory");
    PcFile* f = pcfopen(name, "rb");
    if (!f) {
        heapfree(image);
        damagecontrol("can't find screen file: %s\n", name);
    }
    // Only the error indicator counts: a short file is not an error, and every byte
    // it lacks reads as the end-of-file value.
    const size_t got = pcfread(image->cells, 1, imagebytes, f);
    if (pcferror(f)) {
        heapfree(image);
        pcfclose(f);
        damagecontrol("can't read screen file: %s\n", name);
    }
    pcfclose(f);
    if (got < imagebytes) std::memset(image->cells + got, eofbyte, imagebytes - got);
    // The palette as it is now, so an image takes the colours of the moment it is read.
    if (console.video->mode == 3) {
        for (size_t k = 1; k < imagebytes; k += 2) image->cells[k] = recolour(image->cells[k]);
    }
    return image;
}

void showscreen(const ScreenImage* image) {
    if (!image) return;
    conensure();
    vidputcells(image->cells, 0, 0, screencells, console.video);
}

void showform(const ScreenImage* image, const FieldDef* table, int count) {
    const int16_t n = int16_t(count);
    if (n < 1) return;
    if (image) showscreen(image);
    const int16_t tracking = console.tracking;
    console.tracking = 0;
    for (int16_t i = 0; i < n; i++) {
        const FieldDef& f = table[i];
        char* buffer = *f.bufvar;
        // A released or never allocated field has no buffer to show or to hand a hook.
        if (!buffer || buffer == damageguard()) damagecontrol("field not allocated");
        if (f.display) f.display(buffer, f.col, f.row, fieldsize(f));
        const FieldExtra* x = fieldextra(f.bufvar);
        if (x && x->lines > 1) hilitenotes(*f.bufvar, f.col, f.row, fieldcolumns(f), x->lines);
        else hilitefield(*f.bufvar, f.col, f.row, fieldcolumns(f));
    }
    console.tracking = tracking;
}

}  // namespace tesk

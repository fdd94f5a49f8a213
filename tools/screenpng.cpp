/*
 * Draws a stored screen image as a PNG, in colour or as a monochrome display would show it.
 * screenpngmain reads its options, loads the font, reads the image whole, turns each pair of bytes
 * into a cell and hands the finished screen to render and writepng. In colour each attribute first
 * goes through colourattr; in monochrome it is used as stored. Bad usage or a missing font returns
 * 2, and trouble with the image or the picture returns 1.
 */
#include "screenpng.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include <tesk/design/design.h>
#include <tesk/files/files.h>
#include <tesk/host/picture/picture.h>
#include <tesk/text/codepage.h>

namespace tesk {

namespace {

// An image holds monochrome attributes; a colour program's start-up palette
// recolours them as the forms library reads the file (any other value: entry 0).
uint8_t colourattr(uint8_t stored) {
    // The two tables are matched by position, so an entry added to one needs its partner in the
    // other and a new loop bound. For example 0x70 is the third in mono and becomes 0x79.
    static const uint8_t mono[10] = {0x07, 0x0F, 0x70, 0xF0, 0x01, 0x09, 0x87, 0x81, 0x8F, 0x89};
    static const uint8_t colour[10] = {0x1F, 0x0E, 0x79, 0xCF, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    for (int i = 0; i < 10; i++)
        if (stored == mono[i]) return colour[i];
    return colour[0];
}

}  // namespace

int screenpngmain(int argc, const char* const* argv, std::ostream& err) {
    const char* image = nullptr;
    const char* out = nullptr;
    bool mono = false;
    int codepage = 437;
    Look look;
    bool usage = false;
    // Starts at 2 because argv[1] is the word that chose this command.
    for (int i = 2; i < argc; i++) {
        const char* a = argv[i];
        // Just the first six characters are compared, so the rest must be empty or one of the
        // three colours; "--monochrome" ends in the usage text.
        if (std::strncmp(a, "--mono", 6) == 0) {
            mono = true;
            if (a[6] == 0 || std::strcmp(a + 6, "=green") == 0) look.phosphor = Phosphor::green;
            else if (std::strcmp(a + 6, "=amber") == 0) look.phosphor = Phosphor::amber;
            else if (std::strcmp(a + 6, "=white") == 0) look.phosphor = Phosphor::white;
            else usage = true;
        } else if (std::strncmp(a, "--codepage=", 11) == 0) {
            char* end = nullptr;
            const long n = std::strtol(a + 11, &end, 10);
            // Refuses an empty number, trailing characters, and pages the toolkit has no
            // characters for. The range is tested before the cast so that a huge long is not cut
            // down to a valid page.
            if (end == a + 11 || *end || n < 0 || n > 999 || !codepagechars(int(n))) usage = true;
            else codepage = int(n);
        } else if (!image) {
            image = a;
        } else if (!out) {
            out = a;
        } else {
            usage = true;
        }
    }
    // out is filled only after image, so testing out covers both names.
    if (usage || !out) {
        err << "usage: screenimage png IMAGE OUT.png [--mono[=green|amber|white]] [--codepage=N]\n";
        return 2;
    }
    Font font;
    try {
        font = consolefont(codepage);
    } catch (const FontError& e) {
        err << "screenimage: " << e.what() << '\n';
        return 2;
    }
    ImageBytes bytes;
    std::string buf;
    // The limit is the exact size of an image, so a longer file is refused without being read in
    // full. That outcome is neither of the two kinds handled next and is reported below as too
    // large.
    const ReadOutcome r = readwhole(image, bytes.size(), buf, Streams::read);
    if (r.kind == ReadOutcome::failed || r.kind == ReadOutcome::notregular) {
        err << image << ": " << r.reason() << '\n';
        return 1;
    }
    if (!r || buf.size() != bytes.size()) {
        err << image << ": not a screen image: "
            << (!r ? "more than " + std::to_string(bytes.size()) : std::to_string(buf.size())) << " bytes, "
            << bytes.size() << " expected\n";
        return 1;
    }
    Screen s;
    s.rows = designrows;
    s.columns = designcolumns;
    s.mono = mono;
    s.cells.resize(size_t(designrows * designcolumns));
    for (size_t i = 0; i < s.cells.size(); i++) {
        const uint8_t ch = uint8_t(buf[2 * i]), at = uint8_t(buf[2 * i + 1]);
        // The character goes in the low byte and the attribute in the high one; the shift binds
        // tighter than the or. The bytes 0x41 0x70 give 0x7041 in monochrome and 0x7941 in colour.
        s.cells[i] = uint16_t(ch | (mono ? at : colourattr(at)) << 8);
    }
    try {
        writepng(render(s, font, look), out);
    } catch (const PictureError& e) {
        err << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace tesk

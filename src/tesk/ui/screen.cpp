/*
 * Makes screen images from a file, a design text or plain bytes; the first two end in image, which
 * puts the cells in shared constant storage. Input that gives no whole image throws Error, so a
 * Screen holds a full image or none.
 */
#include <tesk/ui/screen.h>

#include <cerrno>
#include <cstring>

#include <tesk/design/design.h>
#include <tesk/pc/pc.h>
#include <tesk/ui/error.h>

namespace tesk::ui {

// The memcpy in design takes cells.size() bytes out of an ImageBytes.
static_assert(sizeof(Screen::Cells) == sizeof(ImageBytes));

Screen Screen::file(const std::string& path) {
    PcFile* f = pcfopen(path.c_str(), "rb");
    if (!f) throw Error("cannot read the screen file " + path + ": " + std::strerror(errno));
    Cells cells{};
    // One byte more than an image holds tells a longer file from one of the right size.
    char extra;
    const size_t got = pcfread(cells.data(), 1, cells.size(), f);
    const size_t more = got == cells.size() ? pcfread(&extra, 1, 1, f) : 0;
    // Asked before pcfclose, and tested before the size, so that a read error is not reported as a
    // wrong length.
    const bool failed = pcferror(f) != 0;
    pcfclose(f);
    if (failed) throw Error("cannot read the screen file " + path);
    if (got != cells.size() || more)
        throw Error(path + " is not a screen image (" + std::to_string(cells.size()) + " bytes)");
    return image(cells);
}

Screen Screen::design(const std::string& text) {
    ImageBytes bytes;
    DesignError e;
    if (!compiledesign(text, bytes, e))
        throw Error("design line " + std::to_string(e.line) + ", column " + std::to_string(e.column) + ": " +
                    e.message);
    Cells cells;
    std::memcpy(cells.data(), bytes.data(), cells.size());
    return image(cells);
}

Screen Screen::image(const Cells& cells) {
    Screen s;
    s.cells_ = std::make_shared<const Cells>(cells);
    return s;
}

}  // namespace tesk::ui

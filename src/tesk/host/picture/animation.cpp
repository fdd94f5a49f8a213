#include <tesk/host/picture/animation.h>

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tesk {

namespace {

constexpr int64_t shortest = 2;  // hundredths; viewers stretch anything shorter

int64_t centis(int64_t micros) { return (micros + 5000) / 10000; }

bool samescreen(const Screen& a, const Screen& b) {
    return a.rows == b.rows && a.columns == b.columns && a.mono == b.mono && a.cells == b.cells &&
           a.cursorshown == b.cursorshown && a.cursorrow == b.cursorrow && a.cursorcol == b.cursorcol &&
           a.cursorstart == b.cursorstart && a.cursorend == b.cursorend && a.codepage == b.codepage;
}

std::string gifwhy(int code) {
    const char* s = GifErrorString(code);
    return s ? s : "cannot write the animation";
}

ColorMapObject* colourmap(const std::vector<Rgb>& palette) {
    int size = 2;
    while (size < int(palette.size())) size *= 2;
    std::vector<GifColorType> colours(size_t(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); i++) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    return GifMakeMapObject(size, colours.data());
}

}  // namespace

Animation::Animation(const std::string& path, const Look& look) : path_(path), look_(look) {
    // Opened here rather than by giflib, which would make the file private to its owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw PictureError(path + ": " + std::strerror(errno));
    int err = 0;
    gif_ = EGifOpenFileHandle(fd, &err);
    if (!gif_) {
        ::close(fd);
        throw PictureError(path + ": " + gifwhy(err));
    }
    EGifSetGifVersion(gif_, true);
}

Animation::~Animation() {
    try {
        close();
    } catch (const PictureError&) {
        // Nothing to tell from a destructor; finish reports.
    }
}

void Animation::close() {
    if (!gif_) return;
    int err = 0;
    const bool ok = EGifCloseFile(gif_, &err) == GIF_OK;
    gif_ = nullptr;
    if (!ok) throw PictureError(path_ + ": " + gifwhy(err));
}

void Animation::frame(const Screen& s, int64_t micros) {
    if (!gif_) return;
    if (haspending_ && samescreen(s, last_)) return;
    const int64_t cs = centis(micros);
    // A screen seen for less than a viewer can show takes the place of the one
    // before it; the time the first of them began is kept.
    if (haspending_ && cs - pendingcs_ >= shortest) emit(int(cs - pendingcs_));
    if (!haspending_) pendingcs_ = cs;
    last_ = s;
    pending_ = render(s, consolefont(s.codepage), look_);
    haspending_ = true;
}

void Animation::finish(int64_t micros) {
    if (!gif_) return;
    if (haspending_) emit(int(std::max<int64_t>(centis(micros) - pendingcs_, 100)));
    close();
}

void Animation::emit(int delay) {
    haspending_ = false;
    const Picture& p = pending_;
    const auto fail = [&]() {
        const int code = gif_->Error;
        int ignored = 0;
        EGifCloseFile(gif_, &ignored);
        gif_ = nullptr;
        throw PictureError(path_ + ": " + gifwhy(code));
    };
    if (written_ == 0) {
        // The canvas is the first frame's size; a later screen of another size is cut
        // to it or left black beyond it.
        ColorMapObject* map = colourmap(p.palette);
        const int r = EGifPutScreenDesc(gif_, p.width, p.height, 8, 0, map);
        GifFreeMapObject(map);
        if (r != GIF_OK) fail();
        // Loop for ever.
        static const unsigned char app[] = "NETSCAPE2.0";
        static const unsigned char loop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif_, 11, app) != GIF_OK || EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK ||
            EGifPutExtensionTrailer(gif_) != GIF_OK)
            fail();
        shown_ = Picture{};
        shown_.width = p.width;
        shown_.height = p.height;
        shown_.palette = global_ = p.palette;
        shown_.pixels.assign(size_t(p.width) * size_t(p.height), 0xFF);  // nothing shown yet
    }
    const int w = shown_.width, h = shown_.height;
    const auto pixel = [&](int x, int y) -> uint8_t { return x < p.width && y < p.height ? p.at(x, y) : 0; };
    // Only the rectangle that changed is written.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    const bool samepalette = p.palette == shown_.palette;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (!samepalette || pixel(x, y) != shown_.at(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) {
        // Nothing changed (the cursor moved back, say): one dot again, for the delay.
        x0 = x1 = y0 = y1 = 0;
    }
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) fail();
    ColorMapObject* local = p.palette == global_ ? nullptr : colourmap(p.palette);
    const int r = EGifPutImageDesc(gif_, x0, y0, x1 - x0 + 1, y1 - y0 + 1, false, local);
    if (local) GifFreeMapObject(local);
    if (r != GIF_OK) fail();
    std::vector<GifPixelType> line(size_t(x1 - x0 + 1));
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) line[size_t(x - x0)] = shown_.at(x, y) = pixel(x, y);
        if (EGifPutLine(gif_, line.data(), int(line.size())) != GIF_OK) fail();
    }
    if (!samepalette) shown_.palette = p.palette;
    written_++;
}

}  // namespace tesk

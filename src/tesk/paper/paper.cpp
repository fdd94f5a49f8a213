/*
 * Cuts a stream of printed text into pages of lines and draws such pages into a PDF with cairo.
 * TextPager keeps the unfinished line and page between calls and hands over finished pages, in the
 * form that PdfPages::page() takes. PdfPages needs open(), then its pages, then finish(); cairo's
 * bytes pass through a FileWriter, which is committed only once cairo reports success. Cairo is
 * called through pointers looked up at run time, so open() checks that they loaded before anything
 * else uses them.
 */
#include "paper.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include <tesk/files/files.h>
#include <tesk/text/cp437.h>

namespace tesk {

namespace {

// The list is expanded twice, to declare the pointers and to look them up. A further cairo
// function must be added here and called through cairo().
#define TESK_CAIRO_FUNCTIONS                          \
    TESK_CAIRO(cairo_pdf_surface_create_for_stream)   \
    TESK_CAIRO(cairo_pdf_surface_set_metadata)        \
    TESK_CAIRO(cairo_create)                          \
    TESK_CAIRO(cairo_font_face_set_user_data)         \
    TESK_CAIRO(cairo_ft_font_face_create_for_ft_face) \
    TESK_CAIRO(cairo_font_face_destroy)               \
    TESK_CAIRO(cairo_set_font_face)                   \
    TESK_CAIRO(cairo_select_font_face)                \
    TESK_CAIRO(cairo_set_font_size)                   \
    TESK_CAIRO(cairo_set_source_rgb)                  \
    TESK_CAIRO(cairo_move_to)                         \
    TESK_CAIRO(cairo_show_text)                       \
    TESK_CAIRO(cairo_show_page)                       \
    TESK_CAIRO(cairo_destroy)                         \
    TESK_CAIRO(cairo_surface_finish)                  \
    TESK_CAIRO(cairo_surface_status)                  \
    TESK_CAIRO(cairo_surface_destroy)                 \
    TESK_CAIRO(cairo_status_to_string)

// cairo, loaded when the first PDF is written: the library links a display's (X11's),
// which a terminal program never loads otherwise.
struct Cairo {
// The argument names the member: a declarator, which parentheses would break.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TESK_CAIRO(name) decltype(&::name) name = nullptr;
    TESK_CAIRO_FUNCTIONS
#undef TESK_CAIRO
    bool loaded = false;
};

// Loading is tried once for the process, and a failure is remembered too. The library is never
// closed, since the pointers stay in use.
const Cairo& cairo() {
    static const Cairo c = [] {
        Cairo l;
        void* lib = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return l;
        bool all = true;
// One missing symbol leaves all false, so testing loaded once covers every pointer.
#define TESK_CAIRO(name) all &= (l.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name))) != nullptr;
        TESK_CAIRO_FUNCTIONS
#undef TESK_CAIRO
        l.loaded = all;
        return l;
    }();
    return c;
}

// 210 by 297 mm at 72 points to the inch: 210 / 25.4 * 72 = 595.276.
constexpr PaperSize a4{"A4", 595.276, 841.89};
constexpr PaperSize letter{"Letter", 612, 792};
constexpr double margin = 36;  // half an inch all round
// DejaVu Sans Mono's advance and the line spacing, in ems.
constexpr double advance = 0.6021, leading = 1.17;

// The typeface, straight from its file (no font configuration to search, nor to hold
// memory past the document): DejaVu Sans Mono, which has every code page's letters.
constexpr const char* typeface = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// One FreeType library for the process, kept to its end.
FT_Library freetype() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

// Cairo tells user data apart by the key's address; its content is not used.
const cairo_user_data_key_t facekey{};

// The typeface's face for cairo, or null (then cairo's own choice of a monospaced one).
cairo_font_face_t* typefaceface() {
    FT_Library l = freetype();
    FT_Face face = nullptr;
    if (!l || FT_New_Face(l, typeface, 0, &face) != 0) return nullptr;
    cairo_font_face_t* f = cairo().cairo_ft_font_face_create_for_ft_face(face, 0);
    // The FreeType face goes when cairo lets go of the font face, not before.
    if (cairo().cairo_font_face_set_user_data(
            f, &facekey, face, [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }) != CAIRO_STATUS_SUCCESS) {
        // With no user data attached, nothing would release the FreeType face later, so both go
        // here, the cairo face first because it refers to the other.
        cairo().cairo_font_face_destroy(f);
        FT_Done_Face(face);
        return nullptr;
    }
    return f;
}

std::string lower(const char* s) {
    std::string out;
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (; *s; s++) out += char(std::tolower(uint8_t(*s)));
    return out;
}

}  // namespace

PaperSize papersize() {
    if (const char* p = std::getenv("TESK_PAPER"); p && *p) {
        const std::string v = lower(p);
        if (v == "letter") return letter;
        if (v == "a4") return a4;
    }
    // The first variable that is not empty decides alone: LC_ALL=C gives A4 even with
    // LANG=en_US.UTF-8.
    for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        // language_TERRITORY.codeset@modifier: the territory decides.
        const std::string s = v;
        const size_t u = s.find('_');
        if (u == std::string::npos) return a4;
        // In "en_US.UTF-8" the underscore is at 2, so the two letters from 3 are "US".
        const std::string country = s.substr(u + 1, 2);
        for (const char* c : {"US", "CA", "MX", "CL", "CO", "VE", "PH", "PR", "CR", "GT", "SV", "PA"})
            if (country == c) return letter;
        return a4;
    }
    return a4;
}

struct PdfPages::Impl {
    FileWriter out;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    double size = 10, line = 12;
    // This body runs before out is destroyed, so a surface still open can write its remaining
    // bytes while the writer exists.
    ~Impl() {
        if (cr) cairo().cairo_destroy(cr);
        if (surface) cairo().cairo_surface_destroy(surface);
    }
    // A failed write becomes an error status that stays with the surface, where finish() finds it.
    // The closure is the Impl itself, whose heap address does not move.
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int n) {
        return static_cast<Impl*>(closure)->out.write(data, n) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }
};

// At least one line and one column, because open() divides by both.
PdfPages::PdfPages(PaperSize paper, int lines, int columns)
    : paper_(paper), lines_(std::max(lines, 1)), columns_(std::max(columns, 1)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
PdfPages::~PdfPages() = default;

bool PdfPages::open(const std::string& path, const std::string& title) {
    if (!cairo().loaded) {
        reason_ = "PDF needs cairo (libcairo.so.2), which is not installed";
        return false;
    }
    impl_ = std::make_unique<Impl>();
    if (!impl_->out.open(path)) {
        reason_ = impl_->out.reason();
        impl_.reset();
        return false;
    }
    impl_->surface = cairo().cairo_pdf_surface_create_for_stream(Impl::write, impl_.get(), paper_.width, paper_.height);
    cairo().cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    impl_->cr = cairo().cairo_create(impl_->surface);
    // The type as large as both the lines and the columns allow.
    const double byheight = (paper_.height - 2 * margin) / lines_ / leading;
    const double bywidth = (paper_.width - 2 * margin) / columns_ / advance;
    // A4 with 66 lines of 80 columns: the height allows 769.89 / 66 / 1.17 = 9.97 points, the
    // width 523.276 / 80 / 0.6021 = 10.86, so the type is 9.97.
    impl_->size = std::min({byheight, bywidth, 12.0});
    // Taken from the height alone, so the lines fill the sheet even when the width or the 12 point
    // cap sets the type's size.
    impl_->line = (paper_.height - 2 * margin) / lines_;
    if (cairo_font_face_t* face = typefaceface()) {
        cairo().cairo_set_font_face(impl_->cr, face);
        cairo().cairo_font_face_destroy(face);  // the context holds it now
    } else {
        cairo().cairo_select_font_face(impl_->cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    cairo().cairo_set_font_size(impl_->cr, impl_->size);
    return true;
}

void PdfPages::page(const std::vector<std::string>& lines) {
    if (!impl_) return;
    cairo_t* cr = impl_->cr;
    cairo().cairo_set_source_rgb(cr, 0, 0, 0);
    const int n = std::min(int(lines.size()), lines_);
    for (int i = 0; i < n; i++) {
        const std::string& l = lines[size_t(i)];
        // The position comes from i, so skipping a blank line moves nothing below it.
        if (l.find_first_not_of(' ') == std::string::npos) continue;
        // Cairo places text by its baseline, here 0.8 of the way down the line's band.
        cairo().cairo_move_to(cr, margin, margin + (i + 0.8) * impl_->line);
        cairo().cairo_show_text(cr, l.c_str());
    }
    cairo().cairo_show_page(cr);
    pages_++;
}

bool PdfPages::finish() {
    if (!impl_) {
        // After a failed open() its reason is kept.
        if (reason_.empty()) reason_ = "no document open";
        return false;
    }
    if (pages_ == 0) page({});  // a PDF has a page at least
    cairo().cairo_destroy(impl_->cr);
    impl_->cr = nullptr;
    // Finishing writes out what cairo still holds, so the status is read only afterwards.
    cairo().cairo_surface_finish(impl_->surface);
    const cairo_status_t st = cairo().cairo_surface_status(impl_->surface);
    cairo().cairo_surface_destroy(impl_->surface);
    // Cleared so that Impl's destructor does not release it again.
    impl_->surface = nullptr;
    bool ok = st == CAIRO_STATUS_SUCCESS;
    // The writer's reason, when there is one, says more than cairo's general write error.
    if (!ok) reason_ = impl_->out.reason().empty() ? cairo().cairo_status_to_string(st) : impl_->out.reason();
    if (ok && !impl_->out.commit()) {
        reason_ = impl_->out.reason();
        ok = false;
    }
    impl_.reset();
    return ok;
}

void TextPager::newline(std::vector<std::vector<std::string>>& out) {
    std::string l;
    for (const char32_t c : line_) pututf8(l, c);
    while (!l.empty() && l.back() == ' ') l.pop_back();
    page_.push_back(std::move(l));
    line_.clear();
    col_ = 0;
    started_ = true;
    // A full page leaves at once, before any further text arrives.
    if (int(page_.size()) >= lines_) newpage(out);
}

void TextPager::newpage(std::vector<std::vector<std::string>>& out) {
    out.push_back(std::move(page_));
    page_.clear();
    started_ = false;
}

// Decoding starts afresh with each call, so a piece must hold whole characters.
void TextPager::add(std::string_view utf8, std::vector<std::vector<std::string>>& out) {
    const std::string s(utf8);
    for (size_t at = 0; at < s.size();) {
        char32_t c = getutf8(s, at);
        if (c == badutf8) c = 0xFFFD;
        switch (c) {
        case '\n': newline(out); break;
        // The line's text stays: "abc", a carriage return and "X" give "Xbc".
        case '\r': col_ = 0; break;
        case '\f':
            if (!line_.empty()) newline(out);
            if (started_ || !page_.empty()) newpage(out);
            else out.emplace_back();  // a form feed on a fresh page feeds a blank sheet
            break;
        case '\t':
            do {
                // Spaces are added only past the line's end; over existing text a tab just moves.
                // From column 3 it goes to 8, from 8 to 16.
                if (col_ >= line_.size()) line_.push_back(' ');
                col_++;
            } while (col_ % 8);
            break;
        default:
            if (c < 0x20 || c == 0x7F) break;  // a printer's control codes print nothing
            // The wrap waits for a character that needs room, so a line of exactly columns_
            // characters and its line feed make one line, not two.
            if (col_ >= size_t(columns_)) newline(out);
            if (col_ < line_.size()) line_[col_] = c;
            else line_.push_back(c);
            col_++;
            started_ = true;
            break;
        }
    }
}

void TextPager::end(std::vector<std::vector<std::string>>& out) {
    if (!line_.empty()) newline(out);
    // Tested after newline(), which may already have handed over the page by filling it.
    if (!page_.empty()) newpage(out);
}

}  // namespace tesk

/*
 * Makes a Screen from the modelled PC's video memory or from the text of a dump, draws it as
 * palette indices, and encodes the result as a PNG. render turns each attribute into a foreground
 * and background index and draws the glyph through drawcell. comparison renders two screens,
 * copies both into one larger picture whose palette joins the colour and monochrome tables, and
 * marks the differing cells. writepng builds the file in memory and touches the disk only once
 * encoding has succeeded.
 */
#include <tesk/host/picture/picture.h>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <tesk/files/files.h>
#include <tesk/pc/host.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace tesk {

// Indexed by the attribute's colour number: bits 0, 1 and 2 add 0xAA of blue, green and red, and
// bit 3 adds 0x55 to each. Entry 6 breaks the pattern, its green being 0x55, which makes brown
// instead of dark yellow.
const Rgb vgapalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The order is fixed by monolook, which returns these indices: 0 black, 1 normal, 2 bright.
std::vector<Rgb> monopalette(Phosphor p) {
    switch (p) {
    case Phosphor::amber: return {{0, 0, 0}, {0xC8, 0x82, 0x00}, {0xFF, 0xC0, 0x30}};
    case Phosphor::white: return {{0, 0, 0}, {0xA8, 0xA8, 0xA8}, {0xFF, 0xFF, 0xFF}};
    default: return {{0, 0, 0}, {0x00, 0xB4, 0x28}, {0x5A, 0xFF, 0x78}};
    }
}

Screen screennow() {
    const ScreenGeometry g = screengeometry();
    const uint8_t* mem = memory();
    Screen s;
    s.rows = g.rows;
    s.columns = g.columns;
    s.mono = g.mode == 7;
    s.cells.resize(size_t(s.rows) * size_t(s.columns));
    for (int r = 0; r < s.rows; r++)
        for (int c = 0; c < s.columns; c++) {
            // The cast wraps the offset at 64K, so a cell never lies outside the segment. Row 1,
            // column 2 of an 80-column page is (80 + 2) * 2 = 164 bytes past the page's start.
            const uint32_t off = uint16_t(g.pageoffset + (r * g.columns + c) * 2);
            const uint8_t* cell = mem + (uint32_t(g.segment) << 4) + off;
            s.cells[size_t(r * s.columns + c)] = uint16_t(cell[0] | cell[1] << 8);
        }
    // render reads the cell under a shown cursor without a bounds check, so a cursor off the
    // screen has to count as not shown.
    s.cursorshown = !g.cursorhidden && g.cursorrow < g.rows && g.cursorcol < g.columns;
    s.cursorrow = g.cursorrow;
    s.cursorcol = g.cursorcol;
    // Only the low five bits are taken as a scan line; higher bits would otherwise spoil render's
    // comparison of start and end.
    s.cursorstart = g.cursorstart & 0x1F;
    s.cursorend = g.cursorend & 0x1F;
    s.codepage = activecodepage();
    return s;
}

// Expects a header line, then one line of UTF-8 characters per row, then one line of hex
// attributes per row. out is assigned only at the end, so a refused text leaves it as it was;
// lines after the last attribute row are not looked at.
bool parsedump(const std::string& text, Screen& out) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) return false;
    unsigned mode, rows, columns, crow, ccol, start, end;
    int used = 0;
    // %n is not counted in sscanf's result, so 7 means that every number was read; used then tells
    // where the optional part of the header begins.
    if (std::sscanf(line.c_str(), "mode %u, %ux%u, cursor %u,%u, shape %u-%u%n", &mode, &rows, &columns, &crow, &ccol,
                    &start, &end, &used) != 7)
        return false;
    std::string rest = line.substr(size_t(used));
    const bool hidden = rest.rfind(" hidden", 0) == 0;
    if (hidden) rest.erase(0, 7);
    // A page other than 437 is named, and the rows are in its characters.
    int page = 437;
    if (!rest.empty()) {
        char tail = 0;
        // The %c is there to catch trailing text: if it matches, the count is 2 and the header is
        // refused. Naming 437 is refused too, as that page is the one meant when none is named.
        if (std::sscanf(rest.c_str(), ", code page %d%c", &page, &tail) != 1 || !codepagechars(page) || page == 437)
            return false;
    }
    // The replacement character stands for a code the page leaves empty (857's three,
    // drawn alike).
    int empty = -1;
    // Takes the lowest such code. If the page has none, empty stays -1 and a replacement character
    // in the rows is refused below.
    for (int c = 0; c < 256 && empty < 0; c++)
        if ((*codepagechars(page))[size_t(c)] == unassigned) empty = c;
    // Checked before anything is allocated; it also keeps the conversions to int and the products
    // of the two in range.
    if (rows > 255 || columns > 255) return false;  // what the BIOS data area can say
    Screen s;
    s.codepage = page;
    s.rows = int(rows);
    s.columns = int(columns);
    s.mono = mode == 7;
    s.cells.assign(size_t(rows) * columns, 0);
    for (unsigned r = 0; r < rows; r++) {
        if (!std::getline(in, line)) return false;
        size_t at = 0;
        for (unsigned c = 0; c < columns; c++) {
            // Columns are characters, not bytes, so the line's length cannot be checked
            // beforehand: it must not run out here, and nothing may be left over after the last
            // column.
            if (at >= line.size()) return false;
            const char32_t u = getutf8(line, at);
            const int code = page == 437 ? fromunicode(u) : u == unassigned ? empty : fromunicode(page, u);
            if (code < 0) return false;
            s.cells[r * columns + c] = uint16_t(code);
        }
        if (at != line.size()) return false;
    }
    // Digits and capital A-F only; lower-case hex gives -1 and the dump is refused.
    const auto hex = [](char ch) {
        return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    };
    for (unsigned r = 0; r < rows; r++) {
        if (!std::getline(in, line) || line.size() != 2 * size_t(columns)) return false;
        for (unsigned c = 0; c < columns; c++) {
            const int hi = hex(line[2 * c]), lo = hex(line[2 * c + 1]);
            if (hi < 0 || lo < 0) return false;
            // Added above the character stored by the first loop: "1F" over an 'A' (0x41) gives
            // the cell 0x1F41.
            s.cells[r * columns + c] |= uint16_t((hi << 4 | lo) << 8);
        }
    }
    s.cursorshown = !hidden && crow < rows && ccol < columns;
    s.cursorrow = int(crow);
    s.cursorcol = int(ccol);
    s.cursorstart = int(start & 0x1F);
    s.cursorend = int(end & 0x1F);
    out = std::move(s);
    return true;
}

// Lines outside a dump are skipped. The header is parsed here just for the row count, which says
// how many lines belong to the block; parsedump then checks it in full.
std::vector<TranscriptScreen> transcriptscreens(const std::string& text) {
    std::vector<TranscriptScreen> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("dump ", 0) != 0) continue;
        TranscriptScreen t;
        t.label = line.substr(5);
        std::string header, block;
        unsigned mode = 0, rows = 0, columns = 0;
        if (!std::getline(in, header) || std::sscanf(header.c_str(), "mode %u, %ux%u", &mode, &rows, &columns) != 3 ||
            rows > 255)
            break;
        block = header + '\n';
        // Characters and attributes take a line per row each, so 25 rows are 50 lines. Consuming
        // them here keeps a screen row that starts with "dump " from being taken for a new dump.
        // If the text ends early, parsedump refuses the short block.
        for (unsigned i = 0; i < 2 * rows && std::getline(in, line); i++) block += line + '\n';
        if (!parsedump(block, t.screen)) break;
        out.push_back(std::move(t));
    }
    return out;
}

namespace {

// fg and bg are indices into the palette render chose: 0-15 in colour, 0-2 on the monochrome
// display.
struct CellLook {
    uint8_t fg, bg;
    bool underline = false;
};

// The monochrome display knows black, normal, bright, reverse and underline; the
// other colour bits mean nothing to it.
CellLook monolook(uint8_t a) {
    // The mask drops blink (0x80) and intensity (0x08), so 0x08 and 0x88 are as invisible as 0x00,
    // and 0x78 is plain reverse like 0x70.
    if ((a & 0x77) == 0x00) return {0, 0};
    if ((a & 0x77) == 0x70) return {0, 1};
    // Foreground 1 means underlined: 0x09 is bright and underlined. Other background bits are
    // dropped, so 0x1F is bright on black.
    return {uint8_t(a & 8 ? 2 : 1), 0, (a & 7) == 1};
}

// Bit 7 is blink, shown here in its visible phase, so the background has 8 colours.
CellLook colourlook(uint8_t a) { return {uint8_t(a & 15), uint8_t(a >> 4 & 7)}; }

// Draws with its top left dot at x0, y0, each dot xs times across. The caller makes sure that the
// cell fits, as at() checks nothing.
void drawcell(Picture& p, int x0, int y0, int xs, uint8_t code, const CellLook& l, const Font& f) {
    const uint8_t* g = f.glyph(code);
    const bool ninth = code >= 0xC0 && code <= 0xDF;
    for (int y = 0; y < f.height; y++) {
        // Nine bits, bit 8 leftmost. A glyph row of 0xFF becomes 0x1FE, with a blank ninth dot,
        // but 0x1FF for 0xC0-0xDF, so that horizontal lines join. An underline replaces the whole
        // last scan line.
        const uint16_t bits = l.underline && y == f.height - 1 ? 0x1FF : uint16_t(g[y] << 1 | (ninth ? g[y] & 1 : 0));
        uint8_t* row = &p.at(x0, y0 + y);
        for (int x = 0; x < celldots; x++) {
            const uint8_t v = bits >> (celldots - 1 - x) & 1 ? l.fg : l.bg;
            for (int k = 0; k < xs; k++) *row++ = v;
        }
    }
}

// Stops at the first character that would not fit whole, so a long caption over a narrow screen is
// cut, not written outside the picture.
void drawtext(Picture& p, int x, int y, const std::string& text, uint8_t fg, uint8_t bg, const Font& f) {
    for (const char ch : text) {
        if (x + celldots > p.width || y + f.height > p.height) return;
        drawcell(p, x, y, 1, uint8_t(ch), {fg, bg}, f);
        x += celldots;
    }
}

// offset shifts the indices to where src's colours begin in dst's palette; src must fit inside
// dst.
void blit(Picture& dst, const Picture& src, int x0, int y0, uint8_t offset) {
    for (int y = 0; y < src.height; y++)
        for (int x = 0; x < src.width; x++) dst.at(x0 + x, y0 + y) = uint8_t(src.at(x, y) + offset);
}

}  // namespace

Picture render(const Screen& s, const Font& f, const Look& look) {
    // Doubling gives both widths the same picture size: 40 * 18 = 80 * 9 = 720 dots.
    const int xs = s.columns <= 40 ? 2 : 1;
    const int cellw = celldots * xs;
    Picture p;
    p.width = s.columns * cellw;
    p.height = s.rows * f.height;
    p.pixels.assign(size_t(p.width) * size_t(p.height), 0);
    p.palette = s.mono ? monopalette(look.phosphor) : std::vector<Rgb>(vgapalette, vgapalette + 16);
    for (int r = 0; r < s.rows; r++)
        for (int c = 0; c < s.columns; c++) {
            const uint16_t cell = s.cell(r, c);
            const uint8_t a = uint8_t(cell >> 8);
            drawcell(p, c * cellw, r * f.height, xs, uint8_t(cell), s.mono ? monolook(a) : colourlook(a), f);
        }
    if (look.cursor && s.cursorshown) {
        // The shape is kept in the adapter's own scan lines (8 in colour, 14 on the
        // monochrome display) and scaled to the font; a start past the end shows none.
        const int scale = s.mono ? 14 : 8;
        // With end held to the last scan line, a start beyond the scale draws nothing and the
        // cursor stays inside its cell.
        const int start = s.cursorstart, end = std::min(s.cursorend, scale - 1);
        if (start <= end) {
            const uint8_t a = uint8_t(s.cell(s.cursorrow, s.cursorcol) >> 8);
            uint8_t colour = s.mono ? monolook(a).fg : colourlook(a).fg;
            // A black foreground would leave the cursor unseen in a black-on-black cell.
            if (s.mono && colour == 0) colour = 1;
            // Shape 6-7 in colour with a 16-line font gives 6 * 16 / 8 = 12 up to, but not
            // including, 8 * 16 / 8 = 16: the last four lines of the cell.
            const int y0 = s.cursorrow * f.height + start * f.height / scale;
            const int y1 = s.cursorrow * f.height + (end + 1) * f.height / scale;
            for (int y = y0; y < y1; y++)
                for (int x = 0; x < cellw; x++) p.at(s.cursorcol * cellw + x, y) = colour;
        }
    }
    return p;
}

Picture comparison(const Screen& expected, const Screen& actual, const Font& f, const Look& look, int& cells) {
    Look withcursor = look;
    withcursor.cursor = true;  // a cursor in the wrong place is a difference too
    const Picture a = render(expected, f, withcursor), b = render(actual, f, withcursor);
    // Palette indices: mono is where the phosphor's colours start, after the 16 of the VGA; the
    // other two are VGA colours.
    constexpr uint8_t mono = 16, backdrop = 8, captions = 15;
    constexpr int margin = 8, gap = 16, tick = 4;
    // With a 16-line font and two 80x25 screens, top is 32, below 32 + 400 + 8 = 440, third 440 +
    // 16 + 8 = 464, and the picture 1472 by 872 dots.
    const int top = f.height + 2 * margin;
    const int below = top + std::max(a.height, b.height) + margin;  // the third panel's caption
    const int third = below + f.height + margin;
    Picture p;
    p.width = margin + a.width + gap + b.width + margin;
    p.height = third + b.height + margin;
    p.pixels.assign(size_t(p.width) * size_t(p.height), backdrop);
    p.palette.assign(vgapalette, vgapalette + 16);
    const auto m = monopalette(look.phosphor);
    // Both tables are present whatever the screens are, so a colour screen can be compared with a
    // monochrome one. The marker follows them as index 16 + 3 = 19.
    p.palette.insert(p.palette.end(), m.begin(), m.end());
    const auto marker = uint8_t(p.palette.size());
    p.palette.push_back({0xFF, 0x00, 0xFF});
    const int ax = margin, bx = margin + a.width + gap;
    blit(p, a, ax, top, expected.mono ? mono : 0);
    blit(p, b, bx, top, actual.mono ? mono : 0);
    drawtext(p, ax, margin, "expected", captions, backdrop, f);
    drawtext(p, bx, margin, "actual", captions, backdrop, f);
    drawtext(p, bx, below, "the cells that differ, as they are now", captions, backdrop, f);

    // A changed cell is marked beside its row and above its column in both screens, over
    // no glyph, and shown alone, as it is now, in the third panel.
    const auto fill = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) p.at(x, y) = marker;
    };
    // Skips a cell this screen does not have. The cell width is taken from the rendered picture,
    // as a 40-column screen has cells of 18 dots beside the other's 9. The marks leave one dot
    // free next to the screen and fit within margin and gap.
    const auto mark = [&](const Screen& s, const Picture& pic, int x0, int r, int c) {
        if (r >= s.rows || c >= s.columns) return;
        const int cw = pic.width / s.columns;
        fill(x0 + c * cw, top - 1 - tick, cw, tick);
        fill(x0 - 1 - tick, top + r * f.height, tick, f.height);
    };
    const auto cursorat = [](const Screen& s, int r, int c) {
        return s.cursorshown && s.cursorrow == r && s.cursorcol == c;
    };
    // Position and shape count only while the cursor is shown; two hidden cursors are the same
    // wherever they are.
    const bool cursorsame = expected.cursorshown == actual.cursorshown &&
                            (!expected.cursorshown ||
                             (expected.cursorrow == actual.cursorrow && expected.cursorcol == actual.cursorcol &&
                              expected.cursorstart == actual.cursorstart && expected.cursorend == actual.cursorend));
    cells = 0;
    const int rows = std::max(expected.rows, actual.rows), columns = std::max(expected.columns, actual.columns);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++) {
            const bool ine = r < expected.rows && c < expected.columns, ina = r < actual.rows && c < actual.columns;
            // A cell that only one of the screens has differs by that alone.
            bool differs = ine != ina || (ine && expected.cell(r, c) != actual.cell(r, c));
            // A cursor that moved makes two cells differ, the one it left and the one it reached,
            // even where their contents agree.
            if (!cursorsame && (cursorat(expected, r, c) || cursorat(actual, r, c))) differs = true;
            if (!differs) continue;
            cells++;
            mark(expected, a, ax, r, c);
            mark(actual, b, bx, r, c);
            // The actual screen has no such cell, so it is counted and marked but has nothing to
            // show in the third panel.
            if (!ina) continue;
            const int cw = b.width / actual.columns;
            for (int y = 0; y < f.height; y++)
                for (int x = 0; x < cw; x++)
                    p.at(bx + c * cw + x, third + r * f.height + y) =
                        uint8_t(b.at(c * cw + x, r * f.height + y) + (actual.mono ? mono : 0));
        }
    return p;
}

namespace {

// libpng reports errors by a long jump: nothing here has a destructor to skip.
void appendpng(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

// Memory needs no flushing, but libpng given no function would use its own, which takes the io
// pointer for a FILE.
void flushpng(png_structp) {}

bool encodepng(std::string& out, const Picture& p, const png_byte* const* rows, char* err, size_t errsize) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // An error in any libpng call below comes back here as a second return of setjmp. png and info
    // are not changed after it, so both still hold what has to be freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        std::snprintf(err, errsize, "cannot encode the picture");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_color colours[256];
    const int n = int(std::min<size_t>(p.palette.size(), 256));
    for (int i = 0; i < n; i++) colours[i] = {p.palette[size_t(i)].r, p.palette[size_t(i)].g, p.palette[size_t(i)].b};
    // The smallest depth that can index every colour: 2 bits for the 3 of a monochrome screen, 4
    // for the 16 of a colour one, 8 for the 20 of a comparison.
    const int depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    png_set_write_fn(png, &out, appendpng, flushpng);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), depth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, n);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // The rows hold one index per byte; this has libpng pack them to the chosen depth, without
    // which it would read them as packed already.
    png_set_packing(png);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void writepng(const Picture& p, const std::string& path) {
    if (p.width <= 0 || p.height <= 0 || p.palette.empty() || p.palette.size() > 256)
        throw PictureError(path + ": nothing to write");
    // The row pointers and the output string are owned here, outside encodepng, so a long jump
    // there skips no destructor. The pointers lead into p.pixels, which must hold width * height
    // dots.
    std::vector<const png_byte*> rows(size_t(p.height));
    for (int y = 0; y < p.height; y++) rows[size_t(y)] = &p.pixels[size_t(y) * size_t(p.width)];
    char err[128] = "";
    std::string bytes;
    if (!encodepng(bytes, p, rows.data(), err, sizeof err)) throw PictureError(path + ": " + err);
    // The whole picture or the file as it was.
    std::string why;
    if (!writewhole(path, bytes, why)) throw PictureError(path + ": " + why);
}

}  // namespace tesk

/*
 * Turns PSF font files into the 256 glyphs of one code page. File bytes, unpacked by zlib when
 * gzipped, are checked and indexed by parseglyphs, which records where the glyphs lie and which
 * characters they draw. assemble then picks a glyph for each code from the fonts in the order
 * given and copies its scan lines into a Font that owns its bits. Until that copy is made, the
 * parsed glyphs point into the file bytes, so the bytes must outlive them. consolefont keeps one
 * result, or one failure message, per code page for the life of the process.
 */
#include <tesk/host/picture/psf.h>

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace tesk {

namespace {

constexpr const char* fontdir = "/usr/share/consolefonts/";
constexpr size_t largestfont = 4u << 20;  // far above any console font; bounds a wrong file

// The caller makes sure that four bytes exist from at. Each byte is widened before its shift, so a
// high top byte never lands in the sign bit of an int: 72 B5 4A 86 gives 0x864AB572.
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// The Unicode characters each glyph stands for; sequences (several characters drawn
// as one glyph) are skipped, a screen cell holds one character.
using Table = std::vector<std::vector<char32_t>>;

// Entries are little-endian 16-bit units, ended by 0xFFFF: 41 00 91 03 FF FF gives one glyph both
// U+0041 and U+0391.
Table psf1table(const std::vector<uint8_t>& d, size_t at, size_t glyphs) {
    Table t(glyphs);
    for (size_t g = 0; g < glyphs; g++) {
        bool sequence = false;
        for (;;) {
            // A table that stops early is accepted: the glyphs read so far keep their characters
            // and the rest have none.
            if (at + 2 > d.size()) return t;
            const uint16_t u = uint16_t(d[at] | d[at + 1] << 8);
            at += 2;
            if (u == 0xFFFF) break;
            // Once a sequence starts, the rest of the entry is skipped; the flag is cleared again
            // for the next glyph.
            if (u == 0xFFFE) sequence = true;
            else if (!sequence) t[g].push_back(u);
        }
    }
    return t;
}

// The same table in UTF-8. The marks 0xFE and 0xFF never occur in UTF-8, so they can be tested
// before decoding: 41 CE 91 FF gives U+0041 and U+0391.
Table psf2table(const std::vector<uint8_t>& d, size_t at, size_t glyphs) {
    Table t(glyphs);
    for (size_t g = 0; g < glyphs && at < d.size(); g++) {
        bool sequence = false;
        while (at < d.size()) {
            const uint8_t b = d[at];
            if (b == 0xFF) {
                at++;
                break;
            }
            if (b == 0xFE) {
                sequence = true;
                at++;
                continue;
            }
            // One UTF-8 character, never read past the entry's end.
            size_t end = at + 1;
            while (end < d.size() && (d[end] & 0xC0) == 0x80) end++;
            std::string s(d.begin() + long(at), d.begin() + long(end));
            size_t pos = 0;
            const char32_t c = getutf8(s, pos);
            if (!sequence && c != badutf8) t[g].push_back(c);
            // end is at least one past at, so the loop advances even over a malformed byte, which
            // adds no character.
            at = end;
        }
    }
    return t;
}

// A font file as read: its glyphs and, when it has a table, the glyph of each character.
struct Glyphs {
    std::string name;
    int height = 0;
    size_t charsize = 0;
    const uint8_t* bits = nullptr;  // into the caller's data
    bool hastable = false;
    std::unordered_map<char32_t, size_t> where;

    const uint8_t* of(size_t g) const { return bits + g * charsize; }
};

// Checks the header and bounds before any glyph is pointed at. The result borrows d, which must
// stay alive and unchanged while it is used.
Glyphs parseglyphs(const std::vector<uint8_t>& d, const std::string& name) {
    const auto bad = [&](const std::string& why) -> FontError { return FontError(name + ": " + why); };
    size_t glyphs = 0, charsize = 0, start = 0;
    int height = 0;
    bool hastable = false;
    bool v2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        // In version 1 the mode byte's bit 0 means 512 glyphs, and either of bits 1 and 2 means a
        // Unicode table follows them. At 8 dots wide a scan line is one byte, so the height is
        // also the glyph's size.
        glyphs = d[2] & 1 ? 512 : 256;
        hastable = d[2] & 6;
        height = d[3];
        charsize = d[3];
        start = 4;
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
        v2 = true;
        const uint32_t header = le32(d, 8), flags = le32(d, 12), length = le32(d, 16), size = le32(d, 20);
        const uint32_t h = le32(d, 24), w = le32(d, 28);
        if (header < 32 || header > d.size()) throw bad("bad PSF header");
        if (w != 8) throw bad("glyphs " + std::to_string(w) + " dots wide, 8 wanted");
        if (h == 0 || h > 32 || size != h) throw bad("bad glyph size");
        // With at most 65536 glyphs of at most 32 bytes, the product taken below stays within 2
        // MiB and cannot overflow.
        if (length == 0 || length > 65536) throw bad("bad glyph count");
        glyphs = length;
        charsize = size;
        height = int(h);
        hastable = flags & 1;
        start = header;
    } else {
        throw bad("not a PSF font");
    }
    // Version 1 takes its height straight from a byte, so 0 or 255 could reach this point.
    if (height < 1 || height > 32) throw bad("glyph height " + std::to_string(height) + " unusable");
    // start never exceeds the data's size, so the subtraction cannot wrap. A version 1 font of 256
    // glyphs and 16 scan lines needs 4 + 4096 bytes.
    if (d.size() - start < glyphs * charsize) throw bad("truncated");
    Glyphs g;
    g.name = name;
    g.height = height;
    g.charsize = charsize;
    g.bits = d.data() + start;
    g.hastable = hastable;
    if (!hastable) {
        // Without a table assemble uses the code itself as the glyph index, up to 255.
        if (glyphs < 256) throw bad("fewer than 256 glyphs and no Unicode table");
        return g;
    }
    const size_t tableat = start + glyphs * charsize;
    const Table t = v2 ? psf2table(d, tableat, glyphs) : psf1table(d, tableat, glyphs);
    // emplace keeps an existing entry, so a character listed for several glyphs is drawn by the
    // lowest-numbered one.
    for (size_t i = 0; i < t.size(); i++)
        for (const char32_t u : t[i]) g.where.emplace(u, i);
    return g;
}

std::string names(const std::vector<Glyphs>& fonts) {
    std::string s;
    for (const Glyphs& g : fonts) s += (s.empty() ? "" : ":") + g.name;
    return s;
}

// Each code's glyph from the first font that has its character. A font without a
// table is taken to be in the page's own order, so it has every code.
Font assemble(const std::vector<Glyphs>& fonts, int codepage) {
    const CodePage* chars = codepagechars(codepage);
    if (!chars) throw FontError("code page " + std::to_string(codepage) + " is not one the PC knows");
    const Glyphs& first = fonts.front();
    for (const Glyphs& g : fonts)
        if (g.height != first.height)
            throw FontError(g.name + ": " + std::to_string(g.height) + " scan lines, " + first.name + " has " +
                            std::to_string(first.height));
    Font f;
    f.height = first.height;
    // Starts all blank, so a code left without a glyph below shows as empty.
    f.bits.assign(256 * size_t(f.height), 0);
    for (size_t c = 0; c < 256; c++) {
        // Code 0 shows as a blank on the display (its code page symbol is for dumps).
        const char32_t u = c == 0 ? U' ' : (*chars)[c];
        const uint8_t* glyph = nullptr;
        // Font order is priority. A font without a table answers for every code, so those after it
        // are never consulted.
        for (const Glyphs& g : fonts) {
            if (!g.hastable) {
                glyph = g.of(c);
                break;
            }
            const auto it = g.where.find(u);
            if (it != g.where.end()) {
                glyph = g.of(it->second);
                break;
            }
        }
        if (glyph) {
            std::memcpy(f.bits.data() + c * size_t(f.height), glyph, size_t(f.height));
        } else if (c != 0 && c != 0x20 && c != 0xFF && u != unassigned) {
            // The blanks may be missing; any other glyph means the font is for another page.
            char buf[96];
            std::snprintf(buf, sizeof buf, "not a code page %d font: no glyph for U+%04X", codepage, unsigned(u));
            std::string why = buf;
            // Characters below U+00A0, control characters among them, are given by number alone.
            if (u >= 0xA0) {
                why += " '";
                pututf8(why, u);
                why += '\'';
            }
            std::snprintf(buf, sizeof buf, " (code 0x%02zX)", c);
            throw FontError(names(fonts) + ": " + why + buf);
        }
    }
    return f;
}

std::vector<uint8_t> readfile(const std::string& path) {
    // zlib reads a file that is not gzipped as it is.
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
    if (!in) {
        // Saved first, as building the message may itself change errno.
        const int e = errno;
        std::string msg = path + ": " + std::strerror(e ? e : ENOENT);
        if (e == ENOENT || e == 0)
            msg +=
                " (the console fonts come with Debian's console-data package: apt-get install console-data; or name a PSF font in TESK_FONT)";
        throw FontError(msg);
    }
    std::vector<uint8_t> data;
    uint8_t buf[16384];
    for (;;) {
        const int n = gzread(in.get(), buf, sizeof buf);
        if (n < 0) throw FontError(path + ": cannot read the font");
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
        // Counts unpacked bytes after every block, so a small gzipped file cannot grow far past
        // the limit in memory.
        if (data.size() > largestfont) throw FontError(path + ": too large for a console font");
    }
    return data;
}

}  // namespace

Font parsepsf(const std::vector<uint8_t>& data, const std::string& name, int codepage) {
    return assemble({parseglyphs(data, name)}, codepage);
}

Font readpsf(const std::string& path, int codepage) { return readfonts({path}, codepage); }

Font readfonts(const std::vector<std::string>& paths, int codepage) {
    if (paths.empty()) throw FontError("no font named");
    std::vector<std::vector<uint8_t>> data;
    data.reserve(paths.size());  // the glyphs point into it
    std::vector<Glyphs> fonts;
    for (const std::string& p : paths) {
        data.push_back(readfile(p));
        fonts.push_back(parseglyphs(data.back(), p));
    }
    return assemble(fonts, codepage);
}

std::vector<std::string> fontpaths(int codepage) {
    const char* env = std::getenv("TESK_FONT");
    std::vector<std::string> paths;
    if (env && *env) {
        for (const char* at = env;;) {
            const char* colon = std::strchr(at, ':');
            const std::string p = colon ? std::string(at, colon) : std::string(at);
            // Empty names are dropped: "a::b" gives a and b, while ":" alone gives none and falls
            // through to the defaults.
            if (!p.empty()) paths.push_back(p);
            if (!colon) break;
            at = colon + 1;
        }
        if (!paths.empty()) return paths;
    }
    // The VGA font draws every character it has, so that frames and the letters code
    // page 437 shares look the same in every page; console-data's font for the page's
    // script draws the rest.
    paths.push_back(std::string(fontdir) + "default8x16.psf.gz");
    if (codepage == 737) paths.push_back(std::string(fontdir) + "iso07.f16.psf.gz");
    else if (codepage != 437) paths.push_back(std::string(fontdir) + "LatArCyrHeb-16.psf.gz");
    return paths;
}

const Font& consolefont(int codepage) {
    struct Loaded {
        std::once_flag once;
        Font font;
        std::string error;
    };
    // One slot per entry of codepagenumbers, static so that the returned reference stays valid.
    static std::array<Loaded, codepagenumbers.size()> loaded;
    size_t i = 0;
    while (i < codepagenumbers.size() && codepagenumbers[i] != codepage) i++;
    if (i == codepagenumbers.size())
        throw FontError("code page " + std::to_string(codepage) + " is not one the PC knows");
    Loaded& l = loaded[i];
    // The FontError is caught inside because an exception leaving call_once would not count as the
    // one call, and the files would be read again next time. Once call_once returns, the slot can
    // be read without a lock, as it is not written again.
    std::call_once(l.once, [&] {
        try {
            l.font = readfonts(fontpaths(codepage), codepage);
        } catch (const FontError& e) {
            l.error = e.what();
        }
    });
    if (!l.error.empty()) throw FontError(l.error);
    return l.font;
}

}  // namespace tesk

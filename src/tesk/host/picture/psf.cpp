#include <tesk/host/picture/psf.h>

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <tesk/text/cp437.h>

namespace tesk {

namespace {

constexpr const char* defaultfont = "/usr/share/consolefonts/default8x16.psf.gz";
constexpr size_t largestfont = 4u << 20;  // far above any console font; bounds a wrong file

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// The Unicode characters each glyph stands for; sequences (several characters drawn
// as one glyph) are skipped, a screen cell holds one character.
using Table = std::vector<std::vector<char32_t>>;

Table psf1table(const std::vector<uint8_t>& d, size_t at, size_t glyphs) {
    Table t(glyphs);
    for (size_t g = 0; g < glyphs; g++) {
        bool sequence = false;
        for (;;) {
            if (at + 2 > d.size()) return t;
            const uint16_t u = uint16_t(d[at] | d[at + 1] << 8);
            at += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) sequence = true;
            else if (!sequence) t[g].push_back(u);
        }
    }
    return t;
}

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
            at = end;
        }
    }
    return t;
}

}  // namespace

Font parsepsf(const std::vector<uint8_t>& d, const std::string& name) {
    const auto bad = [&](const std::string& why) -> FontError { return FontError(name + ": " + why); };
    size_t glyphs = 0, charsize = 0, start = 0;
    int height = 0;
    bool hastable = false;
    bool v2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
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
        if (length == 0 || length > 65536) throw bad("bad glyph count");
        glyphs = length;
        charsize = size;
        height = int(h);
        hastable = flags & 1;
        start = header;
    } else {
        throw bad("not a PSF font");
    }
    if (height < 1 || height > 32) throw bad("glyph height " + std::to_string(height) + " unusable");
    if (d.size() - start < glyphs * charsize) throw bad("truncated");
    Font f;
    f.height = height;
    f.bits.assign(256 * size_t(height), 0);
    const auto copy = [&](size_t code, size_t g) {
        std::memcpy(f.bits.data() + code * size_t(height), d.data() + start + g * charsize, size_t(height));
    };
    if (!hastable) {
        if (glyphs < 256) throw bad("fewer than 256 glyphs and no Unicode table");
        for (size_t c = 0; c < 256; c++) copy(c, c);
        return f;
    }
    const size_t tableat = start + glyphs * charsize;
    const Table t = v2 ? psf2table(d, tableat, glyphs) : psf1table(d, tableat, glyphs);
    std::unordered_map<char32_t, size_t> where;
    for (size_t g = 0; g < t.size(); g++)
        for (const char32_t u : t[g]) where.emplace(u, g);
    for (size_t c = 0; c < 256; c++) {
        // Code 0 shows as a blank on the display (its code page symbol is for dumps).
        const char32_t u = c == 0 ? U' ' : cp437[c];
        const auto it = where.find(u);
        if (it != where.end()) {
            copy(c, it->second);
        } else if (c != 0 && c != 0x20 && c != 0xFF) {
            // The blanks may be missing; any other glyph means the font is another code page.
            char buf[96];
            std::snprintf(buf, sizeof buf, "not a code page 437 font: no glyph for U+%04X (code 0x%02zX)", unsigned(u),
                          c);
            throw bad(buf);
        }
    }
    return f;
}

Font readpsf(const std::string& path) {
    // zlib reads a file that is not gzipped as it is.
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
    if (!in) {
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
        if (data.size() > largestfont) throw FontError(path + ": too large for a console font");
    }
    return parsepsf(data, path);
}

std::string fontpath() {
    const char* env = std::getenv("TESK_FONT");
    return env && *env ? env : defaultfont;
}

const Font& consolefont() {
    struct Loaded {
        Font font;
        std::string error;
    };
    static const Loaded loaded = [] {
        Loaded l;
        try {
            l.font = readpsf(fontpath());
        } catch (const FontError& e) {
            l.error = e.what();
        }
        return l;
    }();
    if (!loaded.error.empty()) throw FontError(loaded.error);
    return loaded.font;
}

}  // namespace tesk

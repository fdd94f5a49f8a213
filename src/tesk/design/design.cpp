/*
 * Turns a text description of an 80 x 25 text screen into its image of character and attribute
 * bytes, and an image back into such a description. Compiling splits the text into decoded lines,
 * then Compiler::run hands each statement to a method that writes straight into the image. The
 * first mistake throws a DesignError, which compiledesign catches and returns to its caller.
 * Statements act in the order written: a codepage must precede what depends on it, and a key must
 * precede the map rows that use it. showimage writes its output in an order that obeys these
 * rules, and screenimagemain wraps both directions in a command line.
 */
#include <tesk/design/design.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include <tesk/files/files.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>
#include <tesk/version.h>

namespace tesk {

namespace {

constexpr uint8_t defaultattr = 0x07;
constexpr size_t designlimit = 1024 * 1024;  // a design is a few kilobytes
constexpr int cells = designrows * designcolumns;

// One line of the design in two forms. raw holds the whole line and is what a block's end word is
// compared with; glyphs stops short at badcolumn when the bytes are malformed, so check badcolumn
// before relying on it.
struct Line {
    int number = 0;
    std::string raw;  // without the line break
    std::vector<char32_t> glyphs;
    int badcolumn = 0;  // where malformed UTF-8 stopped the decoding; 0 if it did not
};

// column counts from 1 for messages, end from 0 for indexing. In a line with two blanks before
// "attr", the token has column 3 and end 6.
struct Token {
    std::string text;
    int column;  // of its first glyph
    size_t end;  // index of the glyph after it
};

// Abandons the whole compilation; compiledesign catches the error. Columns count glyphs from 1,
// not bytes, so a two-byte letter moves the column by one.
[[noreturn]] void fail(int line, int column, std::string message) {
    throw DesignError{line, column, std::move(message)};
}

// Separates the words of a statement. Block rows are stricter: rowlength and trimmed strip only '
// ', not tabs.
bool isblank(char32_t c) { return c == ' ' || c == '\t'; }

std::string utf8(char32_t c) {
    std::string s;
    pututf8(s, c);
    return s;
}

// '' around a glyph; built up in place, as GCC 12 misreads "'" + string at -O3
// (a false -Wrestrict).
std::string quoted(char32_t c) {
    std::string s = "'";
    pututf8(s, c);
    s += '\'';
    return s;
}

// Always two digits, the form parseattr expects: 7 gives "07". Bits above the low eight are
// dropped.
std::string hex2(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[v >> 4 & 15], digits[v & 15]};
}

std::string codepoint(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

std::string notinpage(char32_t c, int page) {
    if (c == '\t') return "a tab: use blanks";
    std::string s = codepoint(c);
    if (c >= 0x20 && !(c >= 0x7F && c < 0xA0)) s += ' ' + quoted(c);  // control codes are not echoed
    s += " is not in code page " + std::to_string(page);
    return s;
}

std::string pagelist() {
    std::string s;
    for (const int n : codepagenumbers) s += (s.empty() ? "" : ", ") + std::to_string(n);
    return s;
}

// The design's code page: the glyph of each code and the code of each glyph.
struct Page {
    int number = 437;
    const CodePage* chars = &cp437;

    // n must be a number that codepagechars knows, because glyph dereferences the table it
    // returns. The callers check this first or fall back to 437.
    static Page of(int n) {
        Page p;
        p.number = n;
        p.chars = codepagechars(n);
        return p;
    }
    char32_t glyph(int code) const { return (*chars)[size_t(code)]; }
    // Negative when the page has no such glyph; textrow and key rely on that.
    int code(char32_t c) const { return number == 437 ? fromunicode(c) : fromunicode(number, c); }
    // Whether a text row can name the code by its glyph: a few pages repeat a control
    // code's glyph in the upper half, and 857 leaves three codes without one.
    bool named(int c) const { return glyph(c) != unassigned && code(glyph(c)) == c; }
    // A legend key is a glyph of the page, or of code page 437 when the page has too few
    // glyphs of its own for every attribute.
    int key(char32_t c) const {
        // The two sources get separate number ranges: 0 to 255 for the page's own codes, 256 to
        // 511 for a glyph borrowed from code page 437. A borrowed glyph with code 0x80 there
        // becomes 384, so it cannot collide with the page's own code 0x80. This is why legend has
        // 512 entries.
        const int own = code(c);
        return own >= 0 ? own : fromunicode(c) >= 0 ? 256 + fromunicode(c) : -1;
    }
};

// Decodes strictly: an overlong or truncated sequence, a surrogate or a value past
// U+10FFFF is malformed, not a glyph.
Line decode(int number, std::string raw) {
    Line l;
    l.number = number;
    l.raw = std::move(raw);
    for (size_t at = 0; at < l.raw.size();) {
        const size_t from = at;
        const char32_t c = getutf8(l.raw, at);
        const bool scalar = c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
        // Encoding the glyph again exposes an overlong form: C0 AF read as '/' takes two bytes,
        // where utf8 writes one.
        if (c == badutf8 || !scalar || utf8(c).size() != at - from) {
            // The column after the last good glyph. Decoding stops here without an error, since
            // the line may turn out to be a comment, where malformed bytes are allowed.
            l.badcolumn = int(l.glyphs.size()) + 1;
            break;
        }
        l.glyphs.push_back(c);
    }
    return l;
}

// Accepts LF and CR LF. Empty lines are kept so that numbers match the file, but a final line
// break adds no line: "a\n" gives one line and an empty text gives none.
std::vector<Line> splitlines(const std::string& text) {
    std::vector<Line> lines;
    size_t at = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // a byte-order mark some editors add
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > at && text[stop - 1] == '\r') stop--;
        lines.push_back(decode(int(lines.size()) + 1, text.substr(at, stop - at)));
        // Without a final line break this goes one past the size, which still ends the loop.
        at = end + 1;
    }
    return lines;
}

// Strips trailing blanks only, so an indented " end" does not close a block whose end word is
// "end".
std::string trimmed(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') n--;
    return s.substr(0, n);
}

// Gives no token for a blank line. run calls it only for a line with a glyph that is not blank, so
// it may use tokens[0] unchecked.
std::vector<Token> tokenize(const Line& l) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < l.glyphs.size()) {
        while (i < l.glyphs.size() && isblank(l.glyphs[i])) i++;
        if (i == l.glyphs.size()) break;
        Token t{"", int(i) + 1, 0};
        while (i < l.glyphs.size() && !isblank(l.glyphs[i])) pututf8(t.text, l.glyphs[i++]);
        t.end = i;
        tokens.push_back(t);
    }
    return tokens;
}

// The place just after the last glyph, reported when a word is missing.
int endcolumn(const Line& l) { return int(l.glyphs.size()) + 1; }

// A null t means the word is missing and is reported at the end of the line. The flag attribute
// only picks the message; the value is read the same way for both: "4F" gives 4 * 16 + 15 = 79.
uint8_t parseattr(const Line& l, const Token* t, bool attribute = true) {
    const char* what = attribute ? "an attribute is two hex digits, such as 07 or 70"
                                 : "a character code is two hex digits, such as 14 or B3";
    if (!t) fail(l.number, endcolumn(l), what);
    const auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    // The length is tested first, so both characters exist when they are examined.
    if (t->text.size() != 2 || digit(t->text[0]) < 0 || digit(t->text[1]) < 0) fail(l.number, t->column, what);
    return uint8_t(digit(t->text[0]) * 16 + digit(t->text[1]));
}

// N or N-M, from 0 to last.
std::pair<int, int> parserange(const Line& l, const Token& keyword, const Token* t, int last) {
    // "5" gives {5, 5} and "3-7" gives {3, 7}; both ends are inclusive.
    const std::string what = keyword.text + " are N or N-M, from 0 to " + std::to_string(last);
    if (!t) fail(l.number, endcolumn(l), what);
    const std::string& s = t->text;
    const size_t dash = s.find('-');
    const auto number = [&](const std::string& part) {
        // At most three digits reach std::stoi, so it can neither throw nor overflow. "-5" fails
        // on its empty first part, and "1-2-3" on the dash left in its second part "2-3".
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            fail(l.number, t->column, what);
        return std::stoi(part);
    };
    const int from = number(s.substr(0, dash));
    const int to = dash == std::string::npos ? from : number(s.substr(dash + 1));
    // With from no greater than to, testing to against last bounds both.
    if (to > last || from > to) fail(l.number, t->column, what);
    return {from, to};
}

// Writes into the caller's image as it reads, so a later statement overrides an earlier one on the
// same cells, and a refused design leaves the image partly filled. page, legend and the saw flags
// carry what earlier statements settled.
struct Compiler {
    ScreenImage& image;
    Page page;
    int legend[512];  // the attribute of each key, by Page::key; -1 for none
    bool sawtext = false;
    bool sawpage = false, sawcells = false;  // the page must be known before a character is

    Compiler(ScreenImage& im, int pagenumber) : image(im), page(Page::of(pagenumber)) {
        for (int i = 0; i < cells; i++) {
            // Cell n has its character at byte 2n and its attribute at 2n + 1; row 2, column 5 is
            // cell 165, bytes 330 and 331. Cells that no statement touches stay blank in the
            // default attribute.
            image[size_t(2 * i)] = ' ';
            image[size_t(2 * i + 1)] = defaultattr;
        }
        for (int& k : legend) k = -1;
    }

    // Glyphs of a block row up to its last non-blank one, refusing a row too long.
    // Malformed UTF-8 comes first: it says the file is not the text it is meant to be.
    static size_t rowlength(const Line& row) {
        if (row.badcolumn) fail(row.number, row.badcolumn, "malformed UTF-8");
        // Trailing blanks are removed before the length test, so 80 glyphs followed by blanks
        // still pass.
        size_t n = row.glyphs.size();
        while (n > 0 && row.glyphs[n - 1] == ' ') n--;
        if (n > size_t(designcolumns)) fail(row.number, designcolumns + 1, "row longer than 80 glyphs");
        return n;
    }

    // Sets characters only. Cells past the last non-blank glyph are not written and keep what an
    // earlier char statement put there, while a blank inside the row is written like other glyphs.
    void textrow(int r, const Line& row) {
        const size_t n = rowlength(row);
        for (size_t c = 0; c < n; c++) {
            const int code = page.code(row.glyphs[c]);
            if (code < 0) fail(row.number, int(c) + 1, notinpage(row.glyphs[c], page.number));
            image[size_t(2 * (r * designcolumns + int(c)))] = uint8_t(code);
        }
    }

    // Sets attributes only, looking each key up as the row is read, so a key defined further down
    // is still unknown here.
    void maprow(int r, const Line& row) {
        const size_t n = rowlength(row);
        for (size_t c = 0; c < n; c++) {
            const char32_t g = row.glyphs[c];
            // A blank leaves the cell's attribute alone, which lets an earlier attr statement or
            // map show through.
            if (g == ' ') continue;
            const int code = page.key(g);
            if (code < 0) fail(row.number, int(c) + 1, notinpage(g, page.number));
            if (legend[code] < 0) fail(row.number, int(c) + 1, quoted(g) + " is not a key of the legend");
            image[size_t(2 * (r * designcolumns + int(c)) + 1)] = uint8_t(legend[code]);
        }
    }

    // A text or map block: its statement, then rows up to the line holding its end word.
    size_t block(const std::vector<Line>& lines, size_t at, const std::vector<Token>& tokens) {
        // Returns the index of the line after the end word, where run goes on. Inside the block
        // each line is a row, even an empty one or one that starts with '#'.
        const Line& head = lines[at];
        sawcells = true;
        const bool text = tokens[0].text == "text";
        // Only the text block is limited to one; maps may follow one another and add to each
        // other.
        if (text && sawtext) fail(head.number, tokens[0].column, "a second text block");
        sawtext = sawtext || text;
        std::string word = "end";
        if (tokens.size() == 3 && tokens[1].text == "until") {
            word = tokens[2].text;
        } else if (tokens.size() != 1) {
            fail(head.number, tokens[1].column, "expected nothing or \"until WORD\" after " + tokens[0].text);
        }
        int r = 0;
        for (at++;; at++) {
            if (at == lines.size())
                fail(head.number, tokens[0].column, "no line \"" + word + "\" ends this " + tokens[0].text + " block");
            const Line& row = lines[at];
            // Tested before the row count, so the end word may follow a full 25 rows. It is also
            // tested before the row is decoded as cells, so it need not contain glyphs of the
            // page.
            if (trimmed(row.raw) == word) return at + 1;
            if (r == designrows) fail(row.number, 1, "more than 25 rows (is the line \"" + word + "\" missing?)");
            if (text) textrow(r++, row);
            else maprow(r++, row);
        }
    }

    // attr HH and char HH: a value for the cells of a region, by default the whole screen.
    void region(const Line& l, const std::vector<Token>& t, bool attribute) {
        // "char 00 rows 3 cols 0-9" puts code 0 into ten cells and leaves their attributes alone;
        // attr does the reverse. Without rows or cols the region covers the full height or width.
        const uint8_t a = parseattr(l, t.size() > 1 ? &t[1] : nullptr, attribute);
        std::pair<int, int> rows{0, designrows - 1}, cols{0, designcolumns - 1};
        bool sawrows = false, sawcols = false;
        // Words come in pairs of keyword and range, in either order. A keyword without its range
        // passes a null value, which parserange reports at the end of the line.
        for (size_t i = 2; i < t.size(); i += 2) {
            const Token* value = i + 1 < t.size() ? &t[i + 1] : nullptr;
            if (t[i].text == "rows" && !sawrows) {
                rows = parserange(l, t[i], value, designrows - 1);
                sawrows = true;
            } else if (t[i].text == "cols" && !sawcols) {
                cols = parserange(l, t[i], value, designcolumns - 1);
                sawcols = true;
            } else {
                // A repeated rows or cols ends up here too, because its flag is already set.
                fail(l.number, t[i].column, "expected rows or cols, each at most once");
            }
        }
        for (int r = rows.first; r <= rows.second; r++)
            for (int c = cols.first; c <= cols.second; c++)
                image[size_t(2 * (r * designcolumns + c) + (attribute ? 1 : 0))] = a;
    }

    // key G = HH, the blanks optional, so that '=' and '#' can be keys too.
    void key(const Line& l, const Token& keyword) {
        // Works on glyphs instead of tokens because the parts may touch. In "key ==70" the first
        // '=' is the key, the second the separator, and 70 the attribute.
        sawcells = true;
        const auto& g = l.glyphs;
        size_t i = keyword.end;
        const auto skipblanks = [&] {
            while (i < g.size() && isblank(g[i])) i++;
        };
        skipblanks();
        if (i == g.size()) fail(l.number, endcolumn(l), "expected a key glyph, '=' and an attribute");
        const int keycolumn = int(i) + 1;
        const int code = page.key(g[i]);
        if (code < 0) fail(l.number, keycolumn, notinpage(g[i], page.number));
        // Kept for the message about a repeated key, as i moves on.
        const char32_t keyglyph = g[i++];
        skipblanks();
        if (i == g.size() || g[i] != '=') fail(l.number, int(i) + 1, "expected '=' after the key");
        i++;
        skipblanks();
        Token value{"", int(i) + 1, 0};
        while (i < g.size() && !isblank(g[i])) pututf8(value.text, g[i++]);
        // An empty value means the line ended after '=', so it is passed as a missing word.
        const uint8_t a = parseattr(l, value.text.empty() ? nullptr : &value);
        skipblanks();
        if (i != g.size()) fail(l.number, int(i) + 1, "unexpected text after the attribute");
        // A repeated key is refused even with the same attribute. The legend lasts for the whole
        // design, not for one map.
        if (legend[code] >= 0) fail(l.number, keycolumn, "key " + quoted(keyglyph) + " is already in the legend");
        legend[code] = a;
    }

    void codepage(const Line& l, const std::vector<Token>& t) {
        if (sawpage) fail(l.number, t[0].column, "a second codepage");
        // Characters and keys already stored were looked up in the previous page and would not be
        // converted.
        if (sawcells) fail(l.number, t[0].column, "the codepage comes before text, map, char and key");
        const std::string what = "a code page is one of " + pagelist();
        if (t.size() < 2) fail(l.number, endcolumn(l), what);
        if (t.size() > 2) fail(l.number, t[2].column, "unexpected text after the code page");
        const std::string& n = t[1].text;
        // The digit and length tests come first so that std::stoi gets a number it can hold. No
        // null page gets past this line, as Page::of requires.
        if (n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos || !codepagechars(std::stoi(n)))
            fail(l.number, t[1].column, what);
        // Replaces the page the caller passed in; compiledesign reports it back.
        page = Page::of(std::stoi(n));
        sawpage = true;
    }

    void run(const std::vector<Line>& lines) {
        for (size_t at = 0; at < lines.size();) {
            const Line& l = lines[at];
            size_t first = 0;
            while (first < l.glyphs.size() && isblank(l.glyphs[first])) first++;
            if (first == l.glyphs.size() && !l.badcolumn) {
                at++;
                continue;
            }
            // Tested before badcolumn, so a comment may hold malformed bytes after its '#'. If
            // they come before it, the '#' was never decoded and the line is refused.
            if (first < l.glyphs.size() && l.glyphs[first] == '#') {  // a comment says what it likes
                at++;
                continue;
            }
            if (l.badcolumn) fail(l.number, l.badcolumn, "malformed UTF-8");
            const std::vector<Token> tokens = tokenize(l);
            const std::string& word = tokens[0].text;
            if (word == "text" || word == "map") {
                // block has already moved past its end word, so the at++ below must be skipped.
                at = block(lines, at, tokens);
                continue;
            }
            if (word == "attr") region(l, tokens, true);
            else if (word == "char") {
                // attr does not set this flag: an attribute is a plain number that means the same
                // in each code page, so a codepage may still follow it.
                sawcells = true;
                region(l, tokens, false);
            } else if (word == "key") key(l, tokens[0]);
            else if (word == "codepage") codepage(l, tokens);
            else
                fail(l.number, tokens[0].column,
                     "unknown statement \"" + word + "\" (codepage, text, map, attr, char, key or a # comment)");
            at++;
        }
    }
};

// The first of end, end1, end2 ... that is none of the rows.
std::string endword(const std::vector<std::string>& rows) {
    // With rows "end" and "end1" the answer is "end2". The rows are finite, so a free word is
    // always found. They must already be trimmed, because block trims a line before comparing it.
    for (int n = 0;; n++) {
        std::string word = n == 0 ? "end" : "end" + std::to_string(n);
        bool clash = false;
        for (const std::string& r : rows) clash = clash || r == word;
        if (!clash) return word;
    }
}

// Names the end word only when it is not the plain "end", giving for instance "map until end1".
std::string showblock(const char* name, const std::vector<std::string>& rows) {
    const std::string word = endword(rows);
    std::string out = name;
    if (word != "end") out += " until " + word;
    out += '\n';
    for (const std::string& r : rows) out += r + '\n';
    return out + word + '\n';
}

// Keys for the map, by Page::key: the monochrome attributes get their own, the rest
// take the next free glyph, letters and digits first. 255 glyphs besides the blank cover
// the 255 attributes that can differ from the base; a page that names fewer codes
// borrows the glyphs it lacks from code page 437.
std::vector<int> keypool(const Page& page) {
    // The order of the calls is the order of preference. 0x20 is left out because maprow takes a
    // blank as no change.
    std::vector<int> pool;
    const auto add = [&](int from, int to) {
        for (int c = from; c <= to; c++)
            if (page.named(c)) pool.push_back(c);
    };
    add('0', '9');
    add('A', 'Z');
    add('a', 'z');
    add(0x21, 0x2F);
    add(0x3A, 0x40);
    add(0x5B, 0x60);
    add(0x7B, 0x7E);
    add(0x01, 0x1F);
    add(0x7F, 0xFF);
    add(0x00, 0x00);
    // Tops the pool up to 255 with glyphs the page lacks, numbered 256 + c just as Page::key
    // numbers them when the map is read back.
    for (int c = 0x21; c < 256 && pool.size() < 255; c++)
        if (page.code(cp437[size_t(c)]) < 0) pool.push_back(256 + c);
    return pool;
}

// Reads the whole file, refusing one longer than limit before holding more of it
// (a design or an image is small; a device or a FIFO may never end).
// size is the file's size when it is too large and known, -1 when only the limit was passed.
enum class Read { ok, failed, toolarge };
// A failure to read is reported here; toolarge is left to the caller, which knows what kind of
// file it wanted. size is set only in that case.
Read readfile(const char* path, size_t limit, std::string& data, int64_t& size, std::ostream& err) {
    const ReadOutcome r = readwhole(path, limit, data, Streams::read);
    if (r.kind == ReadOutcome::toolarge) {
        size = r.size;
        return Read::toolarge;
    }
    if (!r) err << showable(path) << ": cannot read: " << r.reason() << '\n';
    return r ? Read::ok : Read::failed;
}

// A size of -1 with the design limit reads "more than 1048576 bytes".
std::string sizetext(int64_t size, size_t limit) {
    return size < 0 ? "more than " + std::to_string(limit) + " bytes" : std::to_string(size) + " bytes";
}

bool writefile(const char* path, const ScreenImage& image, std::ostream& err) {
    std::string why;
    if (writewhole(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), why)) return true;
    err << showable(path) << ": cannot write: " << why << '\n';
    return false;
}

}  // namespace

// Starts from page 437 and drops the page the design chose.
bool compiledesign(const std::string& design, ScreenImage& image, DesignError& err) {
    int page = 437;
    return compiledesign(design, image, page, err);
}

// codepage goes in as the page to start from and comes out as the page in force at the end; on
// failure it is unchanged, but the image may already have been written to.
bool compiledesign(const std::string& design, ScreenImage& image, int& codepage, DesignError& err) {
    if (!codepagechars(codepage)) {
        // Line and column are 0 because the mistake is in the argument, not in the design.
        err = DesignError{0, 0, "code page " + std::to_string(codepage) + " is not one of " + pagelist()};
        return false;
    }
    try {
        Compiler c(image, codepage);
        c.run(splitlines(design));
        codepage = c.page.number;
        return true;
    } catch (const DesignError& e) {
        err = e;
        return false;
    }
}

std::string showimage(const ScreenImage& image, int codepage) {
    // An unknown page number falls back to 437 instead of failing.
    const Page page = Page::of(codepagechars(codepage) ? codepage : 437);
    const auto ch = [&](int r, int c) { return image[size_t(2 * (r * designcolumns + c))]; };
    const auto at = [&](int r, int c) { return image[size_t(2 * (r * designcolumns + c) + 1)]; };
    // The reverse of Page::key: from 256 up, the glyph comes from code page 437.
    const auto keyglyph = [&](int k) { return k < 256 ? page.glyph(k) : cp437[size_t(k - 256)]; };
    std::string out = page.number == 437 ? "" : "codepage " + std::to_string(page.number) + '\n';
    std::vector<std::string> rows(designrows);
    std::string chars;  // the codes the rows cannot name, run by run
    for (int r = 0; r < designrows; r++) {
        for (int c = 0; c < designcolumns; c++) {
            const uint8_t code = ch(r, c);
            // A code without a glyph holds its place as a blank, so the columns after it stay
            // right; a char line then gives its real value.
            const char32_t glyph = page.glyph(code) == unassigned ? U' ' : page.glyph(code);
            pututf8(rows[size_t(r)], glyph);
            if (page.named(code)) continue;
            const int first = c;
            // Moves c to the end of the run, so the outer loop resumes after it. An unnamed code
            // 00 in columns 5 to 9 of row 3 becomes "char 00 rows 3 cols 5-9".
            for (; c + 1 < designcolumns && ch(r, c + 1) == code; c++) pututf8(rows[size_t(r)], glyph);
            // Appended piece by piece: GCC's -O3 takes "-" + a number for an overlapping copy.
            chars += "char " + hex2(code) + " rows " + std::to_string(r) + " cols " + std::to_string(first);
            if (c > first) chars.append("-").append(std::to_string(c));
            chars += '\n';
        }
        rows[size_t(r)] = trimmed(rows[size_t(r)]);
    }
    // The char lines must follow the text block, which also writes the cells they correct.
    out += showblock("text", rows) + chars;

    int count[256] = {};
    for (int i = 0; i < cells; i++) count[image[size_t(2 * i + 1)]]++;
    // The most frequent attribute becomes the base, written once as attr and left blank in the
    // map. On a tie the lower value wins, since only a greater count replaces it.
    int base = 0;
    for (int a = 1; a < 256; a++)
        if (count[a] > count[base]) base = a;
    out += "attr " + hex2(unsigned(base)) + '\n';
    // With a single attribute on the screen neither keys nor map are needed.
    if (count[base] == cells) return out;

    int keyof[256];
    bool used[512] = {};
    for (int& k : keyof) k = -1;
    // The monochrome attributes in palette order get keys that look like them.
    static const char preferred[10] = {'.', '*', '#', '%', '_', '=', ':', '~', '!', '&'};
    for (int i = 0; i < 10; i++) {
        const uint8_t a = textscreen::monopalette[i];
        const char k = preferred[i];
        // Only attributes that occur and differ from the base use up a key.
        if (a == base || !count[a]) continue;
        keyof[a] = uint8_t(k);
        used[uint8_t(k)] = true;
    }
    const std::vector<int> pool = keypool(page);
    size_t next = 0;
    for (int a = 0; a < 256; a++) {
        if (a == base || !count[a] || keyof[a] >= 0) continue;
        while (used[pool[next]]) next++;
        keyof[a] = pool[next];
        used[pool[next]] = true;
    }
    // The legend is written before the map because maprow refuses a key it has not met yet.
    for (int a = 0; a < 256; a++)
        if (keyof[a] >= 0) out += "key " + utf8(keyglyph(keyof[a])) + " = " + hex2(unsigned(a)) + '\n';

    std::vector<std::string> map;
    size_t last = 0;
    for (int r = 0; r < designrows; r++) {
        std::string row;
        for (int c = 0; c < designcolumns; c++) pututf8(row, at(r, c) == base ? U' ' : keyglyph(keyof[at(r, c)]));
        map.push_back(trimmed(row));
        // Remembers the row count up to the last non-empty row. If only row 3 differs from the
        // base, last is 4: rows 0 to 2 stay as empty lines to keep the position, and the rest are
        // cut off.
        if (!map.back().empty()) last = map.size();
    }
    map.resize(last);
    return out + showblock("map", map);
}

int screenimagemain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const auto is = [&](int i, const char* s) { return std::strcmp(argv[i], s) == 0; };
    static const char usage[] =
        "usage: screenimage compile DESIGN OUTPUT\n"
        "       screenimage show IMAGE [--codepage=N]\n"
        "       screenimage png IMAGE OUT.png [--mono[=green|amber|white]] [--codepage=N]\n"
        "       screenimage --help | --version\n";
    if (argc == 2 && is(1, "--help")) {
        out << usage
            << "\n"
               "compile  checks the design (text, see the design format) and writes its\n"
               "         4000-byte screen image to OUTPUT, or leaves OUTPUT as it was\n"
               "show     prints a screen image as its design, its characters those of code\n"
               "         page N (437 unless given)\n"
               "png      draws a screen image as the display showed it, in colour or on the\n"
               "         monochrome display (green, amber or white phosphor), in the font of\n"
               "         code page N (437 unless given)\n"
               "\n"
               "Exit status: 0 done, 1 a bad design or image or a file that cannot be read\n"
               "or written, 2 a bad command line.\n";
        return out.good() ? 0 : 1;
    }
    if (argc == 2 && is(1, "--version")) {
        out << "screenimage " TESK_VERSION "\n";
        return out.good() ? 0 : 1;
    }
    if (argc == 4 && is(1, "compile")) {
        std::string design;
        int64_t size = 0;
        const Read r = readfile(argv[2], designlimit, design, size, err);
        if (r == Read::toolarge)
            err << showable(argv[2]) << ": too large for a design: " << sizetext(size, designlimit) << ", at most "
                << designlimit << '\n';
        if (r != Read::ok) return 1;
        ScreenImage image;
        DesignError e;
        // The design is compiled completely before writefile is called, so a mistake in it leaves
        // an existing OUTPUT untouched.
        if (!compiledesign(design, image, e)) {
            err << showable(argv[2]) << ':' << e.line << ':' << e.column << ": " << showable(e.message) << '\n';
            return 1;
        }
        return writefile(argv[3], image, err) ? 0 : 1;
    }
    int page = 437;
    if (argc == 4 && is(1, "show")) {
        const std::string option = argv[3];
        const std::string prefix = "--codepage=";
        const std::string n = option.substr(0, prefix.size()) == prefix ? option.substr(prefix.size()) : "";
        // n is also empty when the option lacks the prefix, so one test covers a wrong option and
        // a missing number.
        if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos ||
            !codepagechars(std::stoi(n))) {
            err << "screenimage: " << showable(option) << ": expected --codepage=N, N one of " << pagelist() << '\n';
            return 2;
        }
        page = std::stoi(n);
    }
    // Both forms of show meet here; with three arguments page is still 437.
    if ((argc == 3 || argc == 4) && is(1, "show")) {
        std::string data;
        ScreenImage image;
        int64_t size = 0;
        // The limit is the exact image size, so a longer file comes back as toolarge; a shorter
        // one reads without error and is caught by the size comparison below.
        const Read r = readfile(argv[2], image.size(), data, size, err);
        if (r == Read::failed) return 1;
        if (r == Read::toolarge || data.size() != image.size()) {
            err << showable(argv[2])
                << ": not a screen image: " << sizetext(r == Read::toolarge ? size : int64_t(data.size()), image.size())
                << ", " << image.size() << " expected\n";
            return 1;
        }
        std::memcpy(image.data(), data.data(), image.size());
        out << showimage(image, page);
        // A failed write to the output stream also gives status 1.
        return out.good() ? 0 : 1;
    }
    err << usage;
    return 2;
}

}  // namespace tesk

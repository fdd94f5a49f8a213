/*
 * Turns dBase tables into rows of text cells and writes such rows back out as tables. The reader's
 * constructor checks the header and column list against the file's size, opens the memo file,
 * settles the code page and leaves the file at the first record; next() then walks forward, making
 * strings through cell(), memo() and text(), with failures thrown as DbfError. The writer needs
 * two passes over the same records: measure() for all of them, then open(), add() and commit(),
 * because the header it writes first already holds the counts and widths. Its failures return
 * false and keep their first reason.
 */
#include "dbf.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <tesk/files/files.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace cardfile {

namespace {

// A memo longer than this is no note a form can hold; reading stops there.
constexpr size_t longestmemo = 1 << 20;

// Built a byte at a time, so p needs no alignment and the machine's own byte order does not
// matter: 10 27 00 00 gives 10000. Four bytes must be readable at p.
uint32_t le32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint16_t le16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | b[1] << 8);
}
// For FoxPro's memo blocks, whose numbers have the high byte first: 00 00 01 00 gives 256.
uint32_t be32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}
// Overwrites four bytes in place; s must already reach at + 4.
void putle32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + size_t(i)] = char(v >> (8 * i));
}

// The same path with another extension, in the case the table's own is in.
std::string sibling(const std::string& path, const std::string& ext) {
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, so "/data.old/people" keeps its whole
    // path as the stem.
    const std::string stem =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
    // Only the extension's first letter decides the case: "PEOPLE.DBF" with ".dbt" gives
    // "PEOPLE.DBT".
    const bool upper = dot != std::string::npos && dot + 1 < path.size() && std::isupper(uint8_t(path[dot + 1]));
    std::string e = ext;
    if (upper)
        for (char& c : e) c = char(std::toupper(uint8_t(c)));
    return stem + e;
}

// A regular file opened for reading, never a FIFO or a device that would wait.
std::FILE* openregular(const std::string& path, int64_t& size, std::string& why) {
    // O_NONBLOCK lets the open of a FIFO return with no writer there. The type is then asked of
    // the descriptor, not the path, so it is the opened file that is judged.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = tesk::fileerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a directory" : "not a regular file";
        ::close(fd);
        return nullptr;
    }
    size = st.st_size;
    // Once fdopen succeeds the stream owns the descriptor and fclose closes both; only when it
    // fails is the descriptor closed by hand, after errno has been read.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        why = tesk::fileerror(errno);
        ::close(fd);
    }
    return f;
}

// A short read is a failure. It moves the file's position, so it must not be used on file_ once
// next() has begun, which reads records in sequence.
bool readat(std::FILE* f, int64_t at, void* into, size_t n) {
    return ::fseeko(f, off_t(at), SEEK_SET) == 0 && std::fread(into, 1, n, f) == n;
}

std::string trimmed(const char* p, size_t n) {
    size_t a = 0, b = n;
    while (a < b && (p[a] == ' ' || p[a] == '\0')) a++;
    while (b > a && (p[b - 1] == ' ' || p[b - 1] == '\0')) b--;
    return std::string(p + a, b - a);
}

// A number as a table writes it, made the figures a CSV file holds: no plus, no leading
// zeros, as many decimals as the column has.
bool asfigures(const std::string& s, int decimals, std::string& out) {
    // With 2 decimals "+007.5" becomes "7.50"; with 1, "-.0" becomes "0.0".
    size_t i = 0;
    const bool minus = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) i = 1;
    std::string whole, part;
    bool point = false;
    for (; i < s.size(); i++) {
        if (std::isdigit(uint8_t(s[i]))) (point ? part : whole) += s[i];
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    // A lone sign or point has no figures and is no number.
    if (whole.empty() && part.empty()) return false;
    // For all zeros find_first_not_of gives npos, which min turns into the full length: everything
    // is erased, and one zero is put back below.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) whole = "0";
    if (int(part.size()) > decimals) {
        // More figures than the column keeps: kept, for the field's rule to judge.
        out = (minus ? "-" : "") + whole + "." + part;
        return true;
    }
    part.resize(size_t(decimals), '0');
    // Zero loses its minus, so "-0.00" and "0.00" come out as the same text.
    const bool zero = whole == "0" && part.find_first_not_of('0') == std::string::npos;
    out = (minus && !zero ? "-" : "") + whole + (decimals ? "." + part : "");
    return true;
}

// Each byte of a single-byte page as a character: the PC's pages by our own tables, a
// Windows page through the C library's converter; 0 where the page has none.
std::vector<char32_t> pagechars(int page) {
    std::vector<char32_t> chars(256, 0);
    for (int b = 0; b < 0x80; b++) chars[size_t(b)] = char32_t(b);
    // A gap in our table becomes 0, which text() takes to mean that the byte is no character.
    if (const tesk::CodePage* p = tesk::codepagechars(page)) {
        for (int b = 0x80; b < 0x100; b++) chars[size_t(b)] = (*p)[size_t(b)] == tesk::unassigned ? 0 : (*p)[size_t(b)];
        return chars;
    }
    const std::string name = "CP" + std::to_string(page);
    iconv_t cd = ::iconv_open("UTF-32LE", name.c_str());
    // An empty result tells the constructor that the page cannot be read here.
    if (cd == iconv_t(-1)) return {};
    // The bytes are converted singly, with the converter's state reset before each, so one bad
    // byte does not spoil the next. Only a result of exactly one four-byte unit counts; naming the
    // byte order in UTF-32LE keeps a byte-order mark out of it.
    for (int b = 0x80; b < 0x100; b++) {
        char in = char(b);
        char out[8];
        char* ip = &in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == 4) chars[size_t(b)] = le32(out);
    }
    ::iconv_close(cd);
    return chars;
}

// What a .cpg file beside a table names: UTF-8, or a page by its number.
int cpgpage(const std::string& path) {
    // 0 means that no page was found, and the constructor looks further. "ANSI 1252" loses its
    // blank and gives 1252; "ISO-8859-1" gives 0, since what follows its first digit is not digits
    // alone.
    std::string text;
    if (!tesk::readwhole(path, 64, text)) return 0;
    std::string t;
    for (const char c : text)
        if (!std::isspace(uint8_t(c))) t += char(std::toupper(uint8_t(c)));
    if (t == "UTF-8" || t == "UTF8") return utf8page;
    const size_t digits = t.find_first_of("0123456789");
    if (digits == std::string::npos) return 0;
    const std::string n = t.substr(digits);
    // Five digits at most, so that stoi cannot overflow.
    if (n.size() > 5 || n.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(n);
}

// Julian day number to the civil date.
void civil(long jd, int& y, int& m, int& d) {
    // Whole-number arithmetic on years that begin in March, which puts the leap day last. For
    // 2451545: b = 67, c = 36465, dd = 99, e = 306 and mm = 10, which gives day 1, month 1, year
    // 2000.
    long a = jd + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
    long dd = (4 * c + 3) / 1461, e = c - 1461 * dd / 4, mm = (5 * e + 2) / 153;
    d = int(e - (153 * mm + 2) / 5 + 1);
    m = int(mm + 3 - 12 * (mm / 10));
    y = int(100 * b + dd - 4800 + mm / 10);
}

}  // namespace

// The page for the header's language driver byte, many drivers sharing one page. 0 for a byte not
// listed lets the constructor fall back to 437. The drivers that DbfWriter::open() writes must map
// back here to the pages they were written for.
int dbfcodepage(uint8_t driver) {
    switch (driver) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B: return 437;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37: return 850;
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87: return 852;
    case 0x26:
    case 0x65: return 866;
    case 0x08:
    case 0x17:
    case 0x66: return 865;
    case 0x24: return 860;
    case 0x1C:
    case 0x6C: return 863;
    case 0x6A:
    case 0x86: return 737;
    case 0x6B:
    case 0x88: return 857;
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59: return 1252;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCB: return 1253;
    case 0xCA: return 1254;
    case 0xCC: return 1257;
    default: return 0;
    }
}

DbfReader::DbfReader(const std::string& path, int codepage) {
    int64_t size = 0;
    std::string why;
    file_ = openregular(path, size, why);
    if (!file_) throw DbfError{"cannot read " + path + ": " + why};
    uint8_t h[32];
    if (!readat(file_, 0, h, sizeof h)) throw DbfError{"not a dBase table: shorter than a table's header"};
    const uint8_t version = h[0];
    static const uint8_t known[] = {0x03, 0x04, 0x05, 0x30, 0x31, 0x32, 0x43, 0x63, 0x83, 0x8B, 0x8E, 0xCB, 0xF5, 0xFB};
    if (std::find(std::begin(known), std::end(known), version) == std::end(known)) {
        char b[8];
        std::snprintf(b, sizeof b, "0x%02X", version);
        throw DbfError{std::string("not a dBase table (its first byte, ") + b + ", names no version of one)"};
    }
    count_ = le32(h + 4);
    const size_t headerlength = le16(h + 8);
    recordlength_ = le16(h + 10);
    // 33 is the 32 fixed bytes and the column list's end mark; a record has at least its deletion
    // byte.
    if (headerlength < 33 || recordlength_ < 1)
        throw DbfError{"not a dBase table: its header gives no room for columns"};
    // Reckoned in 64 bits, where the largest count times the largest record length still fits.
    // Checked before anything is sized by the header's figures.
    if (int64_t(headerlength) + int64_t(count_) * int64_t(recordlength_) > size)
        throw DbfError{"the table claims " + std::to_string(count_) + " records of " + std::to_string(recordlength_) +
                       " bytes, more than its " + std::to_string(size) + " bytes hold"};
    std::vector<uint8_t> header(headerlength);
    if (!readat(file_, 0, header.data(), headerlength)) throw DbfError{"the table ends inside its header"};
    const bool visual = version == 0x30 || version == 0x31 || version == 0x32;
    // Starts at 1 for the deletion byte that precedes the first column.
    size_t used = 1;
    bool memos = false;
    size_t at = 32;
    // The bound keeps a whole 32-byte descriptor inside the buffer when the end mark is missing;
    // the check after the loop then refuses the table.
    for (; at + 32 <= headerlength && header[at] != 0x0D; at += 32) {
        const uint8_t* d = header.data() + at;
        DbfColumn c;
        for (size_t i = 0; i < 11 && d[i]; i++) c.name += char(d[i]);
        c.type = char(d[11]);
        c.length = d[16];
        c.decimals = d[17];
        // Printable ASCII without blanks, so a name can go into a message or a header as it is.
        for (const char ch : c.name)
            if (uint8_t(ch) < 0x21 || uint8_t(ch) > 0x7E)
                throw DbfError{"column " + std::to_string(columns_.size() + 1) + " has no name a table may give"};
        if (c.name.empty()) throw DbfError{"column " + std::to_string(columns_.size() + 1) + " has no name"};
        const std::string what = "column " + c.name + " (" + std::string(1, c.type) + ")";
        // Clipper and FoxPro keep long text's length in the decimals' byte too.
        if (c.type == 'C' && !visual) c.length += c.decimals * 256, c.decimals = 0;
        switch (c.type) {
        case 'C':
        // An unreadable column is still kept in the list: its length counts towards the next
        // column's place in the record, and its cells come out empty.
        case 'V': c.readable = c.type == 'C'; break;
        case 'N':
        case 'F':
            // Leaves room for at least one figure before the decimals: length 5 with 2 decimals
            // passes, length 2 with 2 does not. The max lets length 0 through to the check for
            // empty columns below.
            if (c.length > 32 || c.decimals >= std::max(c.length, 1))
                throw DbfError{what + " has a length that no number has"};
            break;
        case 'D':
        case 'L':
        case 'I':
        case 'Y':
        case 'T':
        case 'B': {
            const int want = c.type == 'D' ? 8 : c.type == 'L' ? 1 : c.type == 'I' ? 4 : 8;
            if (c.length != want)
                throw DbfError{what + " is " + std::to_string(c.length) + " bytes, not " + std::to_string(want)};
            break;
        }
        case 'M':
            // The width also tells memo() how the block number is written: ten characters of
            // digits, or four binary bytes.
            if (c.length != 10 && c.length != 4)
                throw DbfError{what + " is " + std::to_string(c.length) + " bytes, not 10 or 4"};
            memos = true;
            break;
        default: c.readable = false;  // pictures, OLE, blobs, the null flags
        }
        if (visual && (d[18] & 0x01)) c.readable = false;  // a column of the table's own
        if (c.length == 0) throw DbfError{what + " is 0 bytes long"};
        used += size_t(c.length);
        columns_.push_back(c);
    }
    if (at >= headerlength || header[at] != 0x0D)
        throw DbfError{"the table's column list does not end where its header says"};
    if (columns_.empty()) throw DbfError{"the table has no columns"};
    // next() finds cells by adding up these lengths, so the sum must match the record exactly or
    // it would read the wrong bytes or run past record_.
    if (used != recordlength_)
        throw DbfError{"its columns take " + std::to_string(used) + " bytes a record, its header says " +
                       std::to_string(recordlength_)};
    if (memos) {
        // The version byte decides both the memo file's extension and how its blocks are laid out.
        const bool fox = visual || version == 0xF5 || version == 0xFB;
        const std::string mpath = sibling(path, fox ? ".fpt" : ".dbt");
        std::string mwhy;
        memo_ = openregular(mpath, memosize_, mwhy);
        if (!memo_) throw DbfError{"its memo file " + mpath + " cannot be read: " + mwhy};
        uint8_t m[32] = {};
        if (!readat(memo_, 0, m, std::min<int64_t>(32, memosize_)))
            throw DbfError{"its memo file " + mpath + " is empty"};
        if (fox) {
            memos_ = Memos::foxpro;
            // High byte first here, unlike the table's own header: 00 40 is a block of 64 bytes.
            memoblock_ = size_t(m[6] << 8 | m[7]);
        } else if (version == 0x83) {
            memos_ = Memos::dbase3;
            memoblock_ = 512;
        } else {
            memos_ = Memos::dbase4;
            memoblock_ = le16(m + 20);
        }
        // Block numbers are multiplied by this size, so a 0 would send them all to the file's
        // start. A memo file too short to reach the field leaves 0 in m as well.
        if (memoblock_ == 0) memoblock_ = 512;
    }
    // The caller's choice comes first, then the .cpg file, then the header's driver byte, and 437
    // when none of them names a page.
    codepage_ = codepage;
    if (!codepage_) codepage_ = cpgpage(sibling(path, ".cpg"));
    if (!codepage_) codepage_ = dbfcodepage(h[29]);
    if (!codepage_) codepage_ = 437;
    if (codepage_ != utf8page) {
        chars_ = pagechars(codepage_);
        // text() takes an empty chars_ to mean UTF-8, so a page that could not be loaded must stop
        // here and not be read as if it were.
        if (chars_.empty())
            throw DbfError{"code page " + std::to_string(codepage_) + " is not one this machine can read"};
    }
    record_.resize(recordlength_);
    // next() does no seeking of its own: it counts on the file standing at the first record.
    if (::fseeko(file_, off_t(headerlength), SEEK_SET) != 0) throw DbfError{"the table cannot be read past its header"};
}

DbfReader::~DbfReader() {
    if (file_) std::fclose(file_);
    if (memo_) std::fclose(memo_);
}

std::string DbfReader::text(const char* p, size_t n) const {
    std::string out;
    // No page table means UTF-8, and the bytes pass through as they are.
    if (chars_.empty()) return std::string(p, n);
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        const char32_t c = chars_[uint8_t(p[i])];
        // Byte 0 maps to 0 too, so a NUL inside a text is refused; callers cut the padding at its
        // end first. The message has no record number, which next() puts in front.
        if (!c) {
            char b[8];
            std::snprintf(b, sizeof b, "0x%02X", uint8_t(p[i]));
            throw DbfError{std::string("byte ") + b + " is no character of code page " + std::to_string(codepage_)};
        }
        if (c < 0x80) out += char(c);
        else tesk::pututf8(out, c);
    }
    return out;
}

// p is the column's n bytes in the record, a block number and not the text. Blank or zero means no
// memo and gives an empty string.
std::string DbfReader::memo(const char* p, size_t n, long number, const DbfColumn& c) {
    int64_t block = 0;
    if (n == 4) {
        block = le32(p);
    } else {
        const std::string t = trimmed(p, n);
        if (t.empty()) return "";
        if (t.find_first_not_of("0123456789") != std::string::npos)
            throw DbfError{"record " + std::to_string(number) + ": " + c.name + " names no memo block"};
        // t has at most ten digits, so neither stoll nor the product with the block size below can
        // overflow. Block 3 of 512 bytes starts at byte 1536.
        block = std::stoll(t);
    }
    if (block == 0) return "";
    const int64_t at = block * int64_t(memoblock_);
    const std::string where = "record " + std::to_string(number) + ": " + c.name + "'s memo";
    if (at >= memosize_) throw DbfError{where + " is past the end of the memo file"};
    std::string raw;
    if (memos_ == Memos::dbase3) {
        // Text up to its end mark, block after block.
        char buf[512];
        // Without an end mark the text runs to the file's end. The loop may go one piece over
        // longestmemo, which is how the check after it sees that the limit was passed.
        for (int64_t from = at; from < memosize_ && raw.size() <= longestmemo;) {
            const size_t want = size_t(std::min<int64_t>(sizeof buf, memosize_ - from));
            if (!readat(memo_, from, buf, want)) throw DbfError{where + " cannot be read"};
            const char* end = static_cast<const char*>(std::memchr(buf, 0x1A, want));
            raw.append(buf, end ? size_t(end - buf) : want);
            if (end) break;
            from += int64_t(want);
        }
    } else {
        uint8_t h[8];
        if (!readat(memo_, at, h, 8)) throw DbfError{where + " cannot be read"};
        int64_t length = 0;
        if (memos_ == Memos::foxpro) {
            if (be32(h) != 1) return "";  // a picture or an object, no text
            length = be32(h + 4);
        } else {
            if (!(h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00))
                throw DbfError{where + " has no memo block's mark"};
            // This length counts the block's own eight bytes: 13 means 5 bytes of text. Anything
            // under 8 turns negative and is refused below.
            length = int64_t(le32(h + 4)) - 8;
        }
        // Checked before raw is resized, so a damaged length cannot ask for more memory than a
        // note may take.
        if (length < 0 || at + 8 + length > memosize_) throw DbfError{where + " is longer than the memo file"};
        if (size_t(length) > longestmemo) throw DbfError{where + " is longer than any note holds"};
        raw.resize(size_t(length));
        if (length && !readat(memo_, at + 8, raw.data(), raw.size())) throw DbfError{where + " cannot be read"};
    }
    if (raw.size() > longestmemo) throw DbfError{where + " is longer than any note holds"};
    // Line breaks as the notes keep them.
    std::string lines;
    lines.reserve(raw.size());
    // Only a CR directly before an LF is dropped; a CR on its own stays.
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        lines += raw[i];
    }
    while (!lines.empty() && (lines.back() == '\0' || lines.back() == ' ')) lines.pop_back();
    // Converted last, once the padding is gone, since text() would refuse its NULs.
    return text(lines.data(), lines.size());
}

// p points at c.length bytes inside the record, with no end mark. The result is the text a CSV
// cell would hold: dates as YYYY-MM-DD, yes and no as Y and N, nothing as an empty string.
std::string DbfReader::cell(const DbfColumn& c, const char* p, long number) {
    const size_t n = size_t(c.length);
    const auto wrong = [&](const std::string& s, const char* what) {
        return DbfError{"record " + std::to_string(number) + ": " + c.name + " holds \"" + s + "\", not " + what};
    };
    switch (c.type) {
    case 'C': {
        size_t e = n;
        while (e > 0 && (p[e - 1] == ' ' || p[e - 1] == '\0')) e--;
        // Only blanks at the end are padding; those in front belong to the text.
        return text(p, e);
    }
    case 'N':
    case 'F': {
        const std::string t = trimmed(p, n);
        std::string out;
        if (t.empty() || t.find_first_not_of('*') == std::string::npos) return "";  // none, or too large for it
        if (!asfigures(t, c.decimals, out)) throw wrong(t, "a number");
        return out;
    }
    case 'D': {
        const std::string t = trimmed(p, n);
        if (t.empty() || t.find_first_not_of('0') == std::string::npos) return "";
        // Only the shape is judged, eight digits; whether the calendar has such a day is not asked
        // here.
        if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string::npos) throw wrong(t, "a date");
        return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
    }
    case 'L':
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y': return "Y";
        case 'F':
        case 'f':
        case 'N':
        case 'n': return "N";
        case ' ':
        case '?':
        case '\0': return "";
        default: throw wrong(std::string(1, p[0]), "yes or no");
        }
    case 'M': return memo(p, n, number, c);
    // Read as signed: four FF bytes are -1.
    case 'I': return std::to_string(int32_t(le32(p)));
    case 'Y': {
        // A whole number of ten-thousandths: 123456 is written "12.3456".
        const int64_t v = int64_t(uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32);
        // Negated as unsigned, because the lowest int64_t has no positive counterpart. The sign is
        // printed apart from the figures so that -5000 gives "-0.5000", where a whole part of 0
        // would lose it.
        const uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        char b[40];
        std::snprintf(b, sizeof b, "%s%llu.%04llu", v < 0 ? "-" : "", static_cast<unsigned long long>(mag / 10000),
                      static_cast<unsigned long long>(mag % 10000));
        return b;
    }
    case 'B': {
        double d = 0;
        std::memcpy(&d, p, 8);
        char b[64];
        std::snprintf(b, sizeof b, "%.*f", std::min(c.decimals, 15), d);
        return b;
    }
    case 'T': {
        // A Julian day number, then milliseconds since midnight: 45296789 is 12:34:56, the
        // fraction dropped.
        const uint32_t day = le32(p), ms = le32(p + 4);
        if (day == 0 || trimmed(p, 8).empty()) return "";
        int y = 0, m = 0, d = 0;
        civil(long(day), y, m, d);
        char b[64];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d %02u:%02u:%02u", y, m, d, ms / 3600000 % 24, ms / 60000 % 60,
                      ms / 1000 % 60);
        return b;
    }
    default: return "";
    }
}

// Gives the next live record, or false at the end. number is the record's place in the table from
// 1, deleted ones counted, so messages point at the right record.
bool DbfReader::next(std::vector<std::string>& cells, long& number) {
    while (at_ < count_) {
        if (std::fread(record_.data(), 1, recordlength_, file_) != recordlength_)
            throw DbfError{"the table ends in record " + std::to_string(at_ + 1) + " of the " + std::to_string(count_) +
                           " its header claims"};
        number = long(++at_);
        if (record_[0] == '*') {
            deleted_++;
            continue;
        }
        // A flag byte that is neither mark suggests the records are out of step with the header,
        // so reading stops rather than give shifted cells.
        if (record_[0] != ' ')
            throw DbfError{"record " + std::to_string(number) + " is marked neither live nor deleted"};
        cells.resize(columns_.size());
        size_t off = 1;
        for (size_t i = 0; i < columns_.size(); i++) {
            const DbfColumn& c = columns_[i];
            try {
                cells[i] = c.readable ? cell(c, record_.data() + off, number) : "";
            } catch (DbfError& e) {
                // Errors from cell() and memo() already begin with the record's number; those from
                // text() begin with the byte and get it here. e is a reference, so the bare throw
                // passes on the changed reason.
                if (e.reason.rfind("record ", 0) != 0)
                    e.reason = "record " + std::to_string(number) + ": " + c.name + ": " + e.reason;
                throw;
            }
            off += size_t(c.length);
        }
        return true;
    }
    return false;
}

// Made by open(), so add() and commit() can tell from a null pointer that nothing is open. cpgpath
// stays empty unless the text is UTF-8.
struct DbfWriter::Files {
    tesk::FileWriter table, memos;
    bool hasmemos = false;
    std::string cpgpath;
};

DbfWriter::DbfWriter(std::vector<DbfColumn> columns)
    : columns_(std::move(columns)),
      chars_(columns_.size(), 0),
      bytes_(columns_.size(), 0),
      lacks_(tesk::codepagenumbers.size(), 0) {}

// Defined here because destroying files_ needs Files to be complete.
DbfWriter::~DbfWriter() = default;

size_t DbfWriter::page(int codepage) {
    for (size_t i = 0; i < tesk::codepagenumbers.size(); i++)
        if (tesk::codepagenumbers[i] == codepage) return i;
    return 0;
}

// The first pass, before the code page is known: it gathers sizes for both a single-byte page and
// UTF-8. It must see the same records that add() gets later.
void DbfWriter::measure(const std::vector<std::string>& cells) {
    records_++;
    for (size_t i = 0; i < columns_.size() && i < cells.size(); i++) {
        const std::string& s = cells[i];
        const DbfColumn& c = columns_[i];
        if (c.type != 'C' && c.type != 'M') continue;
        size_t chars = 0, breaks = 0;
        for (size_t at = 0; at < s.size(); chars++) {
            const char32_t ch = tesk::getutf8(s, at);
            if (ch == '\n') breaks++;
            if (ch < 0x80) continue;
            // Notes for each page the first character it cannot write. A page already found
            // lacking is not asked again.
            for (size_t p = 0; p < lacks_.size(); p++)
                if (!lacks_[p] && tesk::fromunicode(tesk::codepagenumbers[p], ch) < 0) lacks_[p] = ch;
        }
        if (c.type == 'C') {
            chars_[i] = std::max(chars_[i], chars);
            bytes_[i] = std::max(bytes_[i], s.size());
        } else if (!s.empty()) {
            // Its text, a CR before each LF, and the two end marks.
            pageblocks_ += uint32_t((chars + breaks + 2 + 511) / 512);
            // Rounded up to whole blocks: 600 characters with 3 breaks and 2 marks are 605 bytes,
            // so 2 blocks. In a single-byte page characters count as bytes, hence the two sums.
            // They must match what add() writes, since the memo header is filled from them.
            utf8blocks_ += uint32_t((s.size() + breaks + 2 + 511) / 512);
        }
    }
}

// The first reason is kept, and once there is one add() and commit() refuse to go on.
bool DbfWriter::fail(const std::string& why) {
    if (reason_.empty()) reason_ = why;
    return false;
}

std::string DbfWriter::encoded(const std::string& utf8) const {
    if (codepage_ == utf8page) return utf8;
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const char32_t ch = tesk::getutf8(utf8, at);
        // A character that the page lacks gives a negative code, which max turns into '?'. Each
        // character makes one byte, so the length agrees with measure()'s count.
        out += ch < 0x80 ? char(ch) : char(std::max(tesk::fromunicode(codepage_, ch), int('?')));
    }
    return out;
}

bool DbfWriter::open(const std::string& path, int codepage) {
    codepage_ = codepage;
    files_ = std::make_unique<Files>();
    bool memos = false;
    for (size_t i = 0; i < columns_.size(); i++) {
        DbfColumn& c = columns_[i];
        if (c.type == 'M') memos = true;
        if (c.type != 'C') continue;
        const size_t need = codepage == utf8page ? bytes_[i] : chars_[i];
        if (need > 254)
            return fail("column " + c.name + " holds a text of " + std::to_string(need) +
                        " bytes, more than a table's 254");
        // Widened to the longest text measured, not narrowed: 10 declared and 37 found gives 37.
        // At least 1, as the reader refuses a column of no bytes.
        c.length = std::max(c.length, int(need));
        c.length = std::max(c.length, 1);
    }
    if (!files_->table.open(path)) return fail("cannot write " + path + ": " + files_->table.reason());
    files_->hasmemos = memos;
    if (memos) {
        const std::string mpath = sibling(path, ".dbt");
        if (!files_->memos.open(mpath)) return fail("cannot write " + mpath + ": " + files_->memos.reason());
        // Its first block says where the next memo would go.
        std::string head(512, '\0');
        nextblock_ = 1;
        // Block 0 is this header, so memos start at 1; with 7 blocks measured the next free one is
        // 8.
        putle32(head, 0, 1 + (codepage == utf8page ? utf8blocks_ : pageblocks_));
        head[16] = 0x03;
        if (!files_->memos.write(head)) return fail("cannot write " + mpath + ": " + files_->memos.reason());
    }
    if (codepage == utf8page) files_->cpgpath = sibling(path, ".cpg");
    std::string h(32, '\0');
    // With 0x83 the reader takes the memos as plain text up to an end mark, the form that add()
    // writes.
    h[0] = char(memos ? 0x83 : 0x03);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    h[1] = char(tm.tm_year % 256);
    h[2] = char(tm.tm_mon + 1);
    h[3] = char(tm.tm_mday);
    // The count comes from measure(), since the header goes out before any record; commit() checks
    // it against the records written.
    putle32(h, 4, records_);
    // Five columns make 32 + 160 + 1 = 193 bytes.
    const size_t headerlength = 32 + 32 * columns_.size() + 1;
    size_t recordlength = 1;
    for (const DbfColumn& c : columns_) recordlength += size_t(c.length);
    // Both lengths go into two-byte fields of the header.
    if (headerlength > 0xFFFF || recordlength > 0xFFFF) return fail("the form has more than a table's columns hold");
    h[8] = char(headerlength & 0xFF);
    h[9] = char(headerlength >> 8);
    h[10] = char(recordlength & 0xFF);
    h[11] = char(recordlength >> 8);
    // The language driver of the PC's page; none for UTF-8, which the .cpg names.
    static const struct {
        int page;
        uint8_t driver;
    } drivers[] = {{437, 0x01}, {850, 0x02}, {852, 0x64}, {857, 0x6B}, {860, 0x24},
                   {863, 0x6C}, {865, 0x66}, {866, 0x65}, {737, 0x6A}};
    // A page not listed leaves the byte at 0.
    for (const auto& d : drivers)
        if (d.page == codepage) h[29] = char(d.driver);
    for (const DbfColumn& c : columns_) {
        std::string d(32, '\0');
        // Ten characters at most, so that the eleventh byte stays a NUL and ends the name.
        for (size_t i = 0; i < c.name.size() && i < 10; i++) d[i] = c.name[i];
        d[11] = c.type;
        d[16] = char(c.length);
        d[17] = char(c.decimals);
        h += d;
    }
    h += '\r';
    if (!files_->table.write(h)) return fail("cannot write " + path + ": " + files_->table.reason());
    return true;
}

bool DbfWriter::add(const std::vector<std::string>& cells) {
    // Nothing more is written after a failure, even if the caller goes on adding.
    if (!files_ || !reason_.empty()) return false;
    std::string r(1, ' ');
    for (size_t i = 0; i < columns_.size(); i++) {
        const DbfColumn& c = columns_[i];
        const std::string& s = i < cells.size() ? cells[i] : std::string();
        const size_t n = size_t(c.length);
        std::string f;
        switch (c.type) {
        case 'C': f = encoded(s); break;
        case 'N':
            // Refused rather than cut, for a number short of figures would be another number.
            if (s.size() > n) return fail("a value of " + c.name + ", " + s + ", is longer than its column");
            f = std::string(n - s.size(), ' ') + s;
            break;
        case 'D':
            // YYYY-MM-DD without its strokes, a piece at a time (GCC 12's -O3 takes the
            // joined text for an overlapping copy).
            if (s.size() == 10) {
                // "2024-03-09" becomes "20240309". A value of any other length leaves the date
                // blank.
                f.assign(s, 0, 4);
                f.append(s, 5, 2);
                f.append(s, 8, 2);
            }
            break;
        // An empty cell becomes '?', which the reader gives back as empty.
        case 'L': f = s == "Y" ? "T" : s == "N" ? "F" : "?"; break;
        case 'M':
            if (!s.empty()) {
                // Each LF gets a CR before it, which memo() takes out again on reading.
                std::string text;
                for (const char ch : s) {
                    if (ch == '\n') text += '\r';
                    text += ch;
                }
                text = encoded(text) + "\x1A\x1A";
                // 700 bytes, marks included, take 2 blocks and are filled out to 1024. The record
                // holds the first block's number, and the next memo starts 2 further on.
                const size_t blocks = (text.size() + 511) / 512;
                text.resize(blocks * 512, '\0');
                f = std::to_string(nextblock_);
                // Set to the right of its column, which must be at least as wide as the number,
                // since n - f.size() is unsigned.
                f.insert(0, n - f.size(), ' ');
                nextblock_ += uint32_t(blocks);
                if (!files_->memos.write(text)) return fail("cannot write the memo file: " + files_->memos.reason());
            }
            break;
        default: break;
        }
        // Brings the cell to exactly its column's width, or the later columns would shift. Texts
        // are not cut here, as open() made room for the longest one measured.
        f.resize(n, ' ');
        r += f;
    }
    written_++;
    if (!files_->table.write(r)) return fail("cannot write the table: " + files_->table.reason());
    return true;
}

bool DbfWriter::commit() {
    if (!files_ || !reason_.empty()) return false;
    // The header already holds measure()'s count, so a different number of records would make a
    // table that contradicts itself.
    if (written_ != records_) return fail("the records changed while they were written; try again");
    if (!files_->table.write("\x1A", 1)) return fail("cannot write the table: " + files_->table.reason());
    if (files_->hasmemos && !files_->memos.commit())
        return fail("cannot write the memo file: " + files_->memos.reason());
    if (!files_->cpgpath.empty()) {
        std::string why;
        if (!tesk::writewhole(files_->cpgpath, "UTF-8\n", why))
            return fail("cannot write " + files_->cpgpath + ": " + why);
    }
    // The table goes last, so that it is not put in place ahead of the memo and .cpg files needed
    // to read it.
    if (!files_->table.commit()) return fail("cannot write the table: " + files_->table.reason());
    return true;
}

}  // namespace cardfile

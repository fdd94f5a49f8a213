// screendiff [--sound] [--timing] [--report FILE] EXPECTED ACTUAL OUT.png: compares two
// headless transcripts as their user saw them: the screens (characters, colours, cursor),
// the output and the end, and with --sound the speaker's notes; virtual time stamps only
// with --timing. Where they differ it prints the first differing screen as text, the two
// side by side with the changed rows and cells marked, and draws the two screens side by
// side into OUT.png with the changed cells shown apart; a difference outside the screens
// is printed as the first differing lines. --report writes what it prints to FILE too.
// Exits 0 when the transcripts agree (and writes nothing), 1 when they differ, 2 on trouble.
//
// screendiff --seen [--sound] [--timing] TRANSCRIPT OUT: writes what would be compared.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <tesk/files/files.h>
#include <tesk/host/picture/picture.h>

namespace {

constexpr size_t largest = 256 << 20;  // far above any transcript

bool readall(const char* path, std::string& out) {
    return bool(tesk::readwhole(path, largest, out, tesk::Streams::read));
}

struct Options {
    bool sound = false, timing = false;
};

// One dump as its lines: the header, then the rows of characters and of attributes.
struct Dump {
    std::string label;  // "at", "end", with the stamp under --timing
    std::vector<std::string> lines;
    size_t rows = 0;
};

// A transcript as it is compared: its lines, the dumps among them kept apart too.
struct Seen {
    std::string text;
    std::vector<Dump> dumps;
};

bool startswith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// "WORD ... STAMP" without its stamp, a stamp being digits, a point and digits.
std::string unstamped(const std::string& line, const char* before) {
    const size_t at = line.rfind(before);
    if (at == std::string::npos) return line;
    size_t end = at + std::strlen(before);
    const size_t digits = line.find_first_not_of("0123456789.", end);
    if (digits == end) return line;
    return line.substr(0, at) + (digits == std::string::npos ? "" : line.substr(digits));
}

Seen seen(const std::string& text, const Options& o) {
    Seen out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (startswith(line, "dump ")) {
            Dump d;
            std::string header;
            unsigned mode = 0, rows = 0, columns = 0;
            d.label = line.substr(5);
            if (!o.timing) {
                const size_t blank = d.label.find(' ');
                if (blank != std::string::npos) d.label.resize(blank);
            }
            out.text += "dump " + d.label + '\n';
            if (!std::getline(in, header)) break;
            out.text += header + '\n';
            d.lines.push_back(header);
            if (std::sscanf(header.c_str(), "mode %u, %ux%u", &mode, &rows, &columns) != 3 || rows > 255) continue;
            d.rows = rows;
            // The screen's own rows are copied as they are, whatever they say.
            for (unsigned i = 0; i < 2 * rows && std::getline(in, line); i++) {
                out.text += line + '\n';
                d.lines.push_back(line);
            }
            out.dumps.push_back(std::move(d));
            continue;
        }
        if (startswith(line, "note ")) {
            if (!o.sound) continue;
            if (!o.timing) line = unstamped(line, " at ");
        } else if (!o.timing) {
            if (startswith(line, "bell ")) line = "bell";
            else if (startswith(line, "exit ") && std::count(line.begin(), line.end(), ' ') == 2)
                line = unstamped(line, " ");
            else if (startswith(line, "stopped ")) line = unstamped(line, "stopped ");
        }
        out.text += line + '\n';
    }
    return out;
}

// The characters of a UTF-8 row, one string each.
std::vector<std::string> glyphs(const std::string& row) {
    std::vector<std::string> out;
    for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        const auto c = uint8_t(row[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        out.push_back(row.substr(i, n));
        i += n;
    }
    return out;
}

// The two screens as text side by side, whole rows: ">" before a row whose characters
// differ, "~" before one whose colours alone do, and under each such row "^" under the
// cells that differ on both sides.
std::string sidebyside(const Dump& want, const Dump& got) {
    std::string out;
    const auto pad = [](std::string s, size_t n) {
        const size_t have = glyphs(s).size();
        if (have < n) s.append(n - have, ' ');
        return s;
    };
    size_t width = 0;
    for (const Dump* d : {&want, &got})
        for (size_t r = 1; r <= d->rows && r < d->lines.size(); r++)
            width = std::max(width, glyphs(d->lines[r]).size());
    width = std::max(width, size_t(8));
    out += "  " + pad("expected: " + (want.lines.empty() ? "" : want.lines[0]), width) +
           " | actual: " + (got.lines.empty() ? "" : got.lines[0]) + '\n';
    const size_t rows = std::max(want.rows, got.rows);
    for (size_t r = 0; r < rows; r++) {
        const auto text = [&](const Dump& d) { return r < d.rows && r + 1 < d.lines.size() ? d.lines[r + 1] : ""; };
        const auto attrs = [&](const Dump& d) {
            return r < d.rows && 1 + d.rows + r < d.lines.size() ? d.lines[1 + d.rows + r] : "";
        };
        const std::vector<std::string> a = glyphs(text(want)), b = glyphs(text(got));
        const std::string aa = attrs(want), ba = attrs(got);
        std::string marks;
        bool chars = false, colours = false;
        for (size_t c = 0; c < std::max(a.size(), b.size()); c++) {
            const bool ch = c >= a.size() || c >= b.size() || a[c] != b[c];
            const bool co = aa.substr(std::min(2 * c, aa.size()), 2) != ba.substr(std::min(2 * c, ba.size()), 2);
            chars |= ch;
            colours |= co;
            marks += ch || co ? '^' : ' ';
        }
        out += chars ? "> " : colours ? "~ " : "  ";
        out += pad(text(want), width) + " | " + text(got) + '\n';
        if (chars || colours) {
            marks.resize(width, ' ');
            std::string line = "  ";
            line += marks;
            line += " | ";
            line += marks;
            line.erase(line.find_last_not_of(' ') + 1);
            out += line;
            out += '\n';
        }
    }
    return out;
}

// The first lines where two texts differ, a few either side.
std::string firstlines(const std::string& a, const std::string& b) {
    std::istringstream ia(a), ib(b);
    std::vector<std::string> la, lb;
    for (std::string l; std::getline(ia, l);) la.push_back(l);
    for (std::string l; std::getline(ib, l);) lb.push_back(l);
    size_t i = 0;
    while (i < la.size() && i < lb.size() && la[i] == lb[i]) i++;
    std::string out = "the first difference is at line " + std::to_string(i + 1) + ":\n";
    for (size_t k = i; k < i + 6 && k < la.size(); k++) out += "- " + la[k] + '\n';
    for (size_t k = i; k < i + 6 && k < lb.size(); k++) out += "+ " + lb[k] + '\n';
    return out;
}

int usage() {
    std::fprintf(stderr,
                 "usage: screendiff [--sound] [--timing] [--report FILE] EXPECTED ACTUAL OUT.png\n"
                 "       screendiff --seen [--sound] [--timing] TRANSCRIPT OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tesk;
    Options o;
    bool seenonly = false;
    const char* report = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--sound") == 0) o.sound = true;
        else if (std::strcmp(argv[i], "--timing") == 0) o.timing = true;
        else if (std::strcmp(argv[i], "--seen") == 0) seenonly = true;
        else if (std::strcmp(argv[i], "--report") == 0 && i + 1 < argc) report = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] == '-') return usage();
        else files.push_back(argv[i]);
    }
    if (files.size() != (seenonly ? 2u : 3u)) return usage();
    std::string expected, actual;
    for (const auto& [path, text] : {std::pair{files[0], &expected}, std::pair{files[1], &actual}}) {
        if (seenonly && text == &actual) break;
        if (!readall(path, *text)) {
            std::fprintf(stderr, "screendiff: cannot read %s\n", path);
            return 2;
        }
    }
    if (seenonly) {
        const std::string t = seen(expected, o).text;
        FILE* f = std::fopen(files[1], "wb");
        if (!f || std::fwrite(t.data(), 1, t.size(), f) != t.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "screendiff: cannot write %s\n", files[1]);
            return 2;
        }
        return 0;
    }
    const Seen want = seen(expected, o), got = seen(actual, o);
    if (want.text == got.text) {
        std::printf("the %zu screens agree\n", want.dumps.size());
        return 0;
    }
    std::string said;
    const auto a = transcriptscreens(want.text), b = transcriptscreens(got.text);
    const auto blank = [](const Screen& like) {
        Screen s = like;
        s.cells.assign(s.cells.size(), 0);
        s.cursorshown = false;
        return s;
    };
    bool drawn = false;
    for (size_t i = 0; i < a.size() || i < b.size(); i++) {
        const bool both = i < a.size() && i < b.size();
        if (both && i < want.dumps.size() && i < got.dumps.size() && want.dumps[i].lines == got.dumps[i].lines)
            continue;
        // A dump that one side lacks is set against a black screen.
        const Screen wanted = i < a.size() ? a[i].screen : blank(b[i].screen);
        const Screen shown = i < b.size() ? b[i].screen : blank(a[i].screen);
        try {
            int cells = 0;
            const Picture p = comparison(wanted, shown, consolefont(wanted.codepage), Look{}, cells);
            writepng(p, files[2]);
            const std::string label = i < a.size() ? a[i].label : b[i].label;
            said += "screen " + std::to_string(i + 1) + " (dump " + label + ") differs in " + std::to_string(cells) +
                    (cells == 1 ? " cell" : " cells") +
                    (both           ? ""
                     : i < a.size() ? ", missing"
                                    : ", not expected") +
                    ": " + files[2] + '\n';
            const Dump none;
            said +=
                sidebyside(i < want.dumps.size() ? want.dumps[i] : none, i < got.dumps.size() ? got.dumps[i] : none);
            drawn = true;
        } catch (const std::runtime_error& err) {
            std::fprintf(stderr, "screendiff: %s\n", err.what());
            return 2;
        }
        break;
    }
    if (!drawn)
        said += "the " + std::to_string(want.dumps.size()) + " screens agree; " + firstlines(want.text, got.text);
    std::fputs(said.c_str(), stdout);
    if (report) {
        FILE* f = std::fopen(report, "wb");
        if (!f || std::fwrite(said.data(), 1, said.size(), f) != said.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "screendiff: cannot write %s\n", report);
            return 2;
        }
    }
    return 1;
}

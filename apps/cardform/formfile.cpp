/*
 * Reads a form file's text into a Form, and writes a Form back as text. parseform runs a Parser
 * over the lines; each is cut into tokens and handed to the reader for its keyword, which stores
 * what it finds or adds an error with its place, and reading goes on. Checks that need the whole
 * form, such as names used before their field, wait for finish. When a design names a code page
 * and the form does not, the text is parsed again in that page. Lookups read other forms through
 * readform, and the shared reading stack catches loops.
 */
#include "formfile.h"

#include "kinds.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <tesk/files/files.h>
#include <tesk/forms/validators.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace cardfile {

namespace {

struct KindName {
    Kind kind;
    const char* name;
};
// In the order the message of an unknown kind lists them.
constexpr KindName kinds[] = {
    {Kind::text, "text"},     {Kind::upper, "upper"},       {Kind::digits, "digits"},     {Kind::phone, "phone"},
    {Kind::date, "date"},     {Kind::longdate, "longdate"}, {Kind::money, "money"},       {Kind::state, "state"},
    {Kind::yesno, "yesno"},   {Kind::today, "today"},       {Kind::computed, "computed"}, {Kind::choice, "choice"},
    {Kind::lookup, "lookup"},
};

}  // namespace

// The width a kind must have, or 0 when the form may choose it. checkshape refuses a field whose
// width differs, so a change here makes existing forms fail to read.
int fixedwidth(Kind k) {
    switch (k) {
    case Kind::phone: return 14;
    case Kind::date:
    case Kind::today: return 8;
    case Kind::longdate: return 10;
    case Kind::state: return 2;
    case Kind::yesno: return 1;
    default: return 0;
    }
}

namespace {

// A word or string of a line. quoted keeps a string that happens to spell a keyword from being
// taken for one, and column, counted from 1, is where an error about it points.
struct Token {
    std::string text;
    int column = 0;
    bool quoted = false;
};

// Splits a line into words and "quoted strings" (\" and \\ inside); '#' outside a
// string starts a comment. Columns count characters, not bytes.
bool tokenize(const std::string& line, std::vector<Token>& out, int& badcolumn, std::string& why) {
    int column = 1;
    size_t i = 0;
    // Takes one character, copying its bytes to into when given, and counts one column however
    // many bytes it had. On malformed UTF-8 it moves one byte on and returns false, and the line
    // is given up.
    auto step = [&](std::string* into) {
        const size_t at = i;
        const char32_t c = tesk::getutf8(line, i);
        if (c == tesk::badutf8) {
            i = at + 1;
            return false;
        }
        if (into) into->append(line, at, i - at);
        column++;
        return true;
    };
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            column++;
            continue;
        }
        // The tokens found so far stand, so a keyword line may end in a comment.
        if (c == '#') return true;
        Token t;
        t.column = column;
        if (c == '"') {
            t.quoted = true;
            i++;
            column++;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    i++;
                    column++;
                    closed = true;
                    break;
                }
                // Just these two escapes are undone; a backslash before any other character stays
                // in the text as written. Both source characters are counted, so later columns
                // still match the file.
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    t.text += line[i + 1];
                    i += 2;
                    column += 2;
                    continue;
                }
                const int here = column;
                if (!step(&t.text)) {
                    badcolumn = here;
                    why = "malformed UTF-8";
                    return false;
                }
            }
            if (!closed) {
                badcolumn = t.column;
                why = "a string without its closing \"";
                return false;
            }
        } else {
            // A '#' ends a word even with no blank before it: name#note gives the token name, and
            // the outer loop then takes the rest as a comment.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
                const int here = column;
                if (!step(&t.text)) {
                    badcolumn = here;
                    why = "malformed UTF-8";
                    return false;
                }
            }
        }
        out.push_back(std::move(t));
    }
    return true;
}

// Counts characters rather than bytes, since widths are in screen columns: an accented letter of
// two UTF-8 bytes takes one.
size_t glyphcount(const std::string& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); n++) tesk::getutf8(s, i);
    return n;
}

std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}

// The rule for table, field and report names: 1 to 40 characters, starting with a small letter,
// without two underscores in a row. zip_2 passes; Zip, 2zip and zip__2 do not.
bool isname(const std::string& s) {
    if (s.empty() || s.size() > 40 || !std::islower(uint8_t(s[0]))) return false;
    for (const char c : s)
        if (!std::islower(uint8_t(c)) && !std::isdigit(uint8_t(c)) && c != '_') return false;
    return s.find("__") == std::string::npos;
}

// Four digits at most, so the value lies in 0 to 9999 and stoi cannot overflow. Signs and blanks
// are refused, and v is left alone on failure.
bool number(const std::string& s, int& v) {
    if (s.empty() || s.size() > 4) return false;
    for (const char c : s)
        if (!std::isdigit(uint8_t(c))) return false;
    v = std::stoi(s);
    return true;
}

// The directory that relative names in a form are resolved against. forms/a gives forms, a bare a
// gives a dot, and /a gives an empty text, which still makes a right path once a slash is added.
std::string dirof(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A form or a design this large is not one; a device that never ends is refused too.
constexpr size_t largestfile = 1 << 20;

// The whole regular file, or why not.
std::string readfile(const std::string& path, std::string& text) {
    // The outcome is turned round: an empty string means the text was read, as with the other
    // checks here that return why.
    const tesk::ReadOutcome r = tesk::readwhole(path, largestfile, text);
    return r ? std::string() : r.reason();
}

// The forms being read, outermost first: a lookup that leads back to one of them is a
// cycle, refused rather than read again without end.
struct Reading {
    std::string id;     // the file as the system knows it, whatever path named it
    std::string shown;  // as it was named
};
// One stack for the whole process: parseform pushes on entry and pops on return, and checklookup
// searches it. Forms must therefore be parsed from one thread at a time.
std::vector<Reading> reading;

std::string fileid(const std::string& path) {
    // Resolves links and dots, so one file reached by two names gets one identity. When it cannot
    // be resolved, for instance because it does not exist, the path as given serves instead.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string id = real;
    // realpath allocated this buffer, and the caller has to free it.
    std::free(real);
    return id;
}

// More than wording: checklookup knows a cycle reported by a nested form by this beginning, so
// messages about cycles must keep starting with it.
constexpr const char* cycleerror = "the lookup leads back to a form it is read from: ";

// Whether every character has a place in the form's code page (437 when it names none).
std::string notshowable(const std::string& s, int page) {
    for (size_t i = 0; i < s.size();) {
        const char32_t c = tesk::getutf8(s, i);
        if (c == tesk::badutf8) return "malformed UTF-8";
        // Control characters are refused even where the code page has a glyph in their place.
        if (c < 0x20 || tesk::fromunicode(page ? page : 437, c) < 0) {
            char buf[64];
            if (page) std::snprintf(buf, sizeof buf, "U+%04X is not in code page %d", unsigned(c), page);
            else std::snprintf(buf, sizeof buf, "U+%04X cannot be shown on the PC's screen", unsigned(c));
            return buf;
        }
    }
    return "";
}

std::string pagenames() {
    std::string s;
    for (const int n : tesk::codepagenumbers) s += (s.empty() ? "" : ", ") + std::to_string(n);
    return s;
}

// Reads one text once, filling the caller's form and adding to the caller's errors. The maps and
// lists at its end remember token columns that the Form does not keep, so that checks made later
// can still point at the right word.
class Parser {
public:
    // page: the code page the form's designs named, when the form names none.
    Parser(const std::string& filename, const std::string& dir, Form& form, std::vector<FormError>& errors, int page)
        : file_(filename), dir_(dir), form_(form), errors_(errors) {
        // Set without pageline, which stays false: that is how a page taken from a design is told
        // from one the form names, and why writeform writes no codepage line for it.
        form_.codepage = page;
    }

    // The page a design named where the form names none: the form is read again in it.
    int designpage() const { return designpage_; }

    void run(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        // The page first, wherever its line is: the texts before it are held to it too.
        // An inline design's lines are its own (it may name its page as well).
        bool indesign = false;
        for (const std::string& l : lines) {
            std::vector<Token> t;
            int col = 0;
            std::string why;
            int number = 0;
            // Lines that cannot be read are passed over without a word in this first look; the
            // main loop below tokenizes them again and reports them.
            const bool read = tokenize(l, t, col, why);
            if (indesign) {
                // Lines inside an inline design are skipped until endpage, or a design line
                // reading like a codepage line would be taken for the form's own.
                indesign = !(read && t.size() == 1 && t[0].text == "endpage");
                continue;
            }
            if (read && t.size() == 3 && t[0].text == "page" && !t[2].quoted && t[2].text == "inline") indesign = true;
            else if (read && t.size() == 2 && !t[0].quoted && t[0].text == "codepage" &&
                     cardfile::number(t[1].text, number) && tesk::codepagechars(number)) {
                // The first valid codepage line wins and ends the search. Invalid or repeated ones
                // are left for the main loop to report.
                form_.codepage = number;
                form_.pageline = true;
                break;
            }
        }
        bool formseen = false, pageseen = false;
        for (size_t n = 0; n < lines.size(); n++) {
            const int lineno = int(n + 1);
            std::vector<Token> tokens;
            int badcolumn = 0;
            std::string why;
            if (!tokenize(lines[n], tokens, badcolumn, why)) {
                // One bad line does not stop the reading, so a single run can report errors all
                // through the file.
                error(lineno, badcolumn, why);
                continue;
            }
            if (tokens.empty()) continue;
            const std::string& word = tokens[0].text;
            if (tokens[0].quoted) {
                error(lineno, tokens[0].column, "a line starts with a keyword, not a string");
            } else if (word == "form") {
                if (formseen) error(lineno, tokens[0].column, "a second \"form\" line");
                // Set even when the line itself is wrong, so the end of the run does not add that
                // there is no form line.
                formseen = true;
                formline(lineno, tokens);
            } else if (word == "title") {
                if (tokens.size() != 2) error(lineno, tokens[0].column, "title takes one \"string\"");
                else {
                    form_.title = tokens[1].text;
                    if (const std::string bad = notshowable(form_.title, form_.codepage); !bad.empty())
                        error(lineno, tokens[1].column, bad);
                }
            } else if (word == "codepage") {
                // The number is only checked here; the page was already set in the first look
                // through the lines, before any text was held to it.
                int number = 0;
                if (pageseen) error(lineno, tokens[0].column, "a second \"codepage\" line");
                else if (tokens.size() != 2 || !cardfile::number(tokens[1].text, number))
                    error(lineno, tokens[0].column, "codepage takes one of " + pagenames());
                else if (!tesk::codepagechars(number))
                    error(lineno, tokens[1].column,
                          "the PC has no code page " + tokens[1].text + " (" + pagenames() + ")");
                pageseen = true;
            } else if (word == "advance") {
                if (tokens.size() != 1) error(lineno, tokens[1].column, "advance takes nothing after it");
                form_.advance = true;
            } else if (word == "page") {
                // n comes back as the last line the block used, and the loop's own step then moves
                // past it. A block left open returns the number of lines, which ends the loop.
                n = pageline(lineno, tokens, lines, n);
            } else if (word == "field") {
                fieldline(lineno, tokens);
            } else if (word == "list") {
                listline(lineno, tokens);
            } else if (word == "columns") {
                columnsline(lineno, tokens);
            } else if (word == "report" || word == "labels" || word == "letter") {
                n = reportblock(lineno, tokens, lines, n);
            } else {
                error(lineno, tokens[0].column,
                      "unknown keyword \"" + word +
                          "\" (form, title, codepage, advance, page, field, list, columns, report, labels, letter)");
            }
        }
        if (!formseen) error(1, 1, "no \"form TABLE\" line");
        // Runs even after errors, and so must cope with a form that is only partly filled.
        finish(int(lines.size()));
    }

private:
    void error(int line, int column, std::string message) {
        errors_.push_back({file_, line, column, std::move(message)});
    }

    void formline(int lineno, const std::vector<Token>& t) {
        if (t.size() != 2) return error(lineno, t[0].column, "form takes one table name");
        // Names starting with sqlite are refused as well; SQLite keeps those starting with sqlite_
        // for its own tables.
        if (!isname(t[1].text) || t[1].text.rfind("sqlite", 0) == 0)
            return error(lineno, t[1].column,
                         "a table name is a lower-case letter, then letters, digits and single _ (40 at most)");
        form_.table = t[1].text;
    }

    size_t pageline(int lineno, const std::vector<Token>& t, const std::vector<std::string>& lines, size_t n) {
        Page p;
        int number = 0;
        const bool inlined = t.size() == 3 && !t[2].quoted && t[2].text == "inline";
        if (t.size() < 2 || !cardfile::number(t[1].text, number) || (number != 1 && number != 2)) {
            error(lineno, t.size() < 2 ? t[0].column : t[1].column, "a page is numbered 1 or 2");
            // 0 marks the page as refused. Reading goes on all the same, because an inline
            // design's lines must still be skipped, or each would be reported as an unknown
            // keyword.
            number = 0;
        } else if (t.size() != 3 || (!t[2].quoted && !inlined)) {
            error(lineno, t[0].column, "page N \"DESIGN FILE\", or page N inline");
            number = 0;
        }
        p.number = number;
        if (inlined) {
            // The design's own lines, up to "endpage".
            size_t k = n + 1;
            p.designline = int(k + 1);
            bool closed = false;
            for (; k < lines.size(); k++) {
                std::string l = lines[k];
                if (!l.empty() && l.back() == '\r') l.pop_back();
                // endpage must stand alone from the first column, apart from a carriage return at
                // its end. Indented, it counts as part of the design.
                if (l == "endpage") {
                    closed = true;
                    break;
                }
                p.design += lines[k] + "\n";
            }
            if (!closed) {
                error(lineno, t[2].column, "an inline page without its \"endpage\" line");
                return lines.size();
            }
            n = k;
            if (number) compile(p, file_, p.designline - 1);
        } else if (number) {
            p.designfile = t[2].text;
            // A relative design is looked for beside the form file, not in the directory the
            // program runs in.
            const std::string path = p.designfile.rfind('/', 0) == 0 ? p.designfile : dir_ + "/" + p.designfile;
            if (const std::string why = readfile(path, p.design); !why.empty())
                error(lineno, t[2].column, "cannot read the design " + path + ": " + why);
            else compile(p, path, 0);
        }
        if (number) {
            for (const Page& q : form_.pages)
                if (q.number == number) error(lineno, t[1].column, "page " + t[1].text + " a second time");
            // Recorded even when the design failed to load or compile, so that finish does not
            // also say, for the fields on it, that the page is not defined.
            pagelines_[number] = lineno;
            form_.pages.push_back(std::move(p));
        }
        return n;
    }

    // A design is compiled in the form's page; one that names another page makes it the
    // form's, unless the form or its other design names a different one.
    void compile(Page& p, const std::string& where, int offset) {
        tesk::DesignError e;
        const int asked = form_.codepage ? form_.codepage : 437;
        int page = asked;
        // page goes in as the page asked for and comes back as the one the design is in; the lines
        // after it compare the two.
        if (!tesk::compiledesign(p.design, p.image, page, e)) {
            // where is the design's own file, or the form file with an offset for an inline
            // design, so the message leads to the faulty line itself.
            errors_.push_back({where, e.line + offset, e.column, e.message});
            return;
        }
        if (page == asked) return;
        // Example: the form names no page and page 1's design names 850, so 850 is kept in
        // designpage_. A page 2 design in 850 agrees; one in 852 is an error.
        const int other = form_.codepage ? form_.codepage : designpage_;
        if (other && other != page)
            errors_.push_back({where, 1 + offset, 1,
                               "the design is in code page " + std::to_string(page) + ", the form" +
                                   (form_.pageline ? "" : "'s other design") + " in " + std::to_string(other)});
        else designpage_ = page;
    }

    // Reads the word after the keyword at t[i]. On success i rests on the value; on failure it
    // stays on the keyword, so t[i] is valid either way.
    bool take(const std::vector<Token>& t, size_t& i, int lineno, std::string& value) {
        if (i + 1 >= t.size()) {
            error(lineno, t[i].column, "\"" + t[i].text + "\" needs a value");
            return false;
        }
        value = t[++i].text;
        return true;
    }

    bool takenumber(const std::vector<Token>& t, size_t& i, int lineno, int& v) {
        std::string s;
        if (!take(t, i, lineno, s)) return false;
        // i has already moved to the value, so the error points at the word that is no number
        // rather than at the keyword.
        if (!number(s, v)) {
            error(lineno, t[i].column, "\"" + s + "\" is not a number");
            return false;
        }
        return true;
    }

    // list NAME WIDTH NAME WIDTH ...: the list of matches' columns.
    void listline(int lineno, const std::vector<Token>& t) {
        if (form_.listline) return error(lineno, t[0].column, "a second \"list\" line");
        // Noted before the line is checked, so a second list line is reported even when the first
        // was refused; finish also uses it to place errors about unknown fields.
        form_.listline = lineno;
        static const char usage[] = "list FIELD WIDTH [\"HEADING\"] FIELD WIDTH ...";
        if (t.size() < 3) return error(lineno, t[0].column, usage);
        int total = 0;
        for (size_t i = 1; i < t.size();) {
            int w = 0;
            if (t[i].quoted || !isname(t[i].text)) return error(lineno, t[i].column, "a field name");
            if (i + 1 == t.size()) return error(lineno, t[0].column, usage);
            if (t[i + 1].quoted || !number(t[i + 1].text, w) || w < 1 || w > 78)
                return error(lineno, t[i + 1].column, "a column of 1 to 78 characters");
            // Each column is counted with one blank after it, and the last needs none, hence the
            // total less 1 below. Widths 20 and 57 make 21 + 58 - 1 = 78, which just fits.
            total += w + 1;
            ListColumn c{t[i].text, w, ""};
            // Runs in step with form_.list, one column position for each entry, so finish can
            // point at a name that proves to be no field.
            listcols_.push_back(t[i].column);
            i += 2;
            if (i < t.size() && t[i].quoted) {
                // The heading is optional and is known by its quotes; an unquoted word here is the
                // next field's name.
                if (const std::string why = notshowable(t[i].text, form_.codepage); !why.empty())
                    return error(lineno, t[i].column, "the heading: " + why);
                c.heading = t[i++].text;
            }
            form_.list.push_back(std::move(c));
        }
        if (total - 1 > 78) error(lineno, t[0].column, "the list's columns take more than 78 characters");
    }

    void columnsline(int lineno, const std::vector<Token>& t) {
        if (form_.columnsline) return error(lineno, t[0].column, "a second \"columns\" line");
        form_.columnsline = lineno;
        std::string places;
        // The words are joined again so that parsecolumns, which takes plain text, can read them.
        // Their columns are lost on the way, so its errors point at the keyword.
        for (size_t i = 1; i < t.size(); i++) places += (i > 1 ? " " : "") + t[i].text;
        if (const std::string why = parsecolumns(places, form_.columns); !why.empty()) error(lineno, t[0].column, why);
    }

    // report NAME "TITLE" | labels NAME | letter NAME "FILE", its statements, then "end".
    size_t reportblock(int lineno, const std::vector<Token>& t, const std::vector<std::string>& lines, size_t n) {
        Report r;
        r.line = lineno;
        const std::string& kind = t[0].text;
        r.kind = kind == "labels" ? Report::labels : kind == "letter" ? Report::letter : Report::list;
        // labels takes a name alone; a report needs a title and a letter a file name, both in
        // quotes.
        const bool good = r.kind == Report::labels ? t.size() == 2 : t.size() == 3 && t[2].quoted;
        if (!good || t[1].quoted || !isname(t[1].text)) {
            // With a bad heading r.name stays empty. The lines up to end are still read and their
            // errors reported, but the block is dropped afterwards instead of being added to the
            // form.
            error(lineno, t[0].column,
                  r.kind == Report::list     ? "report NAME \"TITLE\", its lines, then end"
                  : r.kind == Report::labels ? "labels NAME, its lines, then end"
                                             : "letter NAME \"TEXT FILE\", its lines, then end");
        } else {
            r.name = t[1].text;
            if (r.kind == Report::list) r.title = t[2].text;
            if (r.kind == Report::letter) {
                r.letterfile = t[2].text;
                const std::string path = r.letterfile.rfind('/', 0) == 0 ? r.letterfile : dir_ + "/" + r.letterfile;
                // Missing, the letter is refused when it is printed, not the form when it runs.
                if (const std::string why = readfile(path, r.text); !why.empty())
                    r.letterproblem = "cannot read the letter " + path + ": " + why;
            }
            for (const Report& o : form_.reports)
                if (o.name == r.name) error(lineno, t[1].column, "a second report named \"" + r.name + "\"");
        }
        size_t k = n + 1;
        bool closed = false;
        for (; k < lines.size() && !closed; k++) {
            const int at = int(k + 1);
            std::vector<Token> w;
            int badcolumn = 0;
            std::string why;
            if (!tokenize(lines[k], w, badcolumn, why)) {
                error(at, badcolumn, why);
                continue;
            }
            if (w.empty()) continue;
            if (w[0].quoted) {
                error(at, w[0].column, "a line starts with a keyword, not a string");
                continue;
            }
            // The loop's step still runs after this, leaving k one past the end line; the return
            // below takes that one off again.
            if (w[0].text == "end" && w.size() == 1) closed = true;
            else reportstatement(r, at, w);
        }
        if (!closed) {
            error(lineno, t[0].column, "a " + kind + " without its \"end\" line");
            return lines.size();
        }
        if (!r.name.empty()) {
            if (r.kind == Report::list && r.columns.empty()) error(lineno, t[0].column, "a report has columns");
            if (r.kind == Report::labels && r.lines.empty()) error(lineno, t[0].column, "labels have lines");
            form_.reports.push_back(std::move(r));
            // Kept in step with form_.reports, so checkreports can use one index for both. Adding
            // to one and not the other would place errors in the wrong report.
            reportfieldcols_.push_back(std::move(pendingfields_));
        }
        // Also drops the names gathered for a block that was refused, which would otherwise be
        // counted to the next report; after the move above the list's content is unspecified
        // anyway.
        pendingfields_.clear();
        return k - 1;
    }

    // A field a report names, checked once every field is known.
    void reportfield(const Token& t, int lineno, const char* need) {
        // Reports may come before the fields they name, so a name is only noted here, with its
        // place and what is asked of the field, for checkreports to look up.
        pendingfields_.push_back({t.text, lineno, t.column, need});
    }

    void reportstatement(Report& r, int at, const std::vector<Token>& w) {
        const std::string& key = w[0].text;
        const bool list = r.kind == Report::list, labels = r.kind == Report::labels;
        // Notes the names from word from to the end of the line, stopping at the first that is not
        // a valid name.
        auto fields = [&](size_t from, const char* need) {
            for (size_t i = from; i < w.size(); i++) {
                if (w[i].quoted || !isname(w[i].text)) return error(at, w[i].column, "a field name");
                reportfield(w[i], at, need);
            }
        };
        if (key == "column" && list) {
            int width = 0;
            if (w.size() < 3 || w.size() > 4 || w[1].quoted || (w.size() == 4 && !w[3].quoted))
                return error(at, w[0].column, "column FIELD WIDTH [\"HEADING\"]");
            if (!number(w[2].text, width) || width < 1 || width > 132)
                return error(at, w[2].column, "a column of 1 to 132 characters");
            // Without a heading of its own a column is headed by its field's name.
            r.columns.push_back({w[1].text, width, w.size() == 4 ? w[3].text : w[1].text});
            if (!isname(w[1].text)) return error(at, w[1].column, "a field name");
            reportfield(w[1], at, "");
            // The total is taken anew after each column, one blank between columns, so the error
            // falls on the column that goes past 132. Widths 100 and 31 make exactly 132.
            int total = 0;
            for (const ReportColumn& c : r.columns) total += c.width + 1;
            if (total - 1 > 132) error(at, w[0].column, "the report's columns take more than 132 characters");
        } else if (key == "order") {
            if (w.size() < 2) return error(at, w[0].column, "order FIELD [descending] ...");
            for (size_t i = 1; i < w.size(); i++) {
                if (!w[i].quoted && (w[i].text == "descending" || w[i].text == "ascending")) {
                    // A second order line adds to the same keys, so a list with keys in it does
                    // not show that this line has named a field yet; the test for i == 1 does.
                    if (r.order.empty() || i == 1) return error(at, w[i].column, "a field name before it");
                    r.order.back().descending = w[i].text == "descending";
                    continue;
                }
                if (w[i].quoted || !isname(w[i].text)) return error(at, w[i].column, "a field name");
                r.order.push_back({w[i].text, false});
                reportfield(w[i], at, "");
            }
        } else if (key == "select") {
            if (w.size() == 2 && !w[1].quoted && w[1].text == "all") {
                // An empty field name is what stands for all records; writeform writes no select
                // line in that case.
                r.selectfield.clear();
            } else if (w.size() == 3 && !w[1].quoted && w[2].quoted) {
                r.selectfield = w[1].text;
                r.selectprefix = w[2].text;
                if (!isname(w[1].text)) return error(at, w[1].column, "a field name");
                reportfield(w[1], at, "");
            } else {
                error(at, w[0].column, "select all, or select FIELD \"START\"");
            }
        } else if (key == "group" && list) {
            if (w.size() != 2 || w[1].quoted) return error(at, w[0].column, "group FIELD");
            r.group = w[1].text;
            fields(1, "");
        } else if (key == "sum" && list) {
            if (w.size() < 2) return error(at, w[0].column, "sum FIELD ...");
            // Several sum lines add up. The names are queued with the word sum, by which
            // checkreports later insists on a kind that can be added.
            for (size_t i = 1; i < w.size(); i++) r.sums.push_back(w[i].text);
            fields(1, "sum");
        } else if ((key == "header" || key == "footer") && list) {
            if (w.size() != 2 || !w[1].quoted) return error(at, w[0].column, key + " \"TEXT\"");
            (key == "header" ? r.header : r.footer) = w[1].text;
            // Only braces around a valid name are looked at, as placesin passes over the rest;
            // {Total} stays plain text, while {total} is refused.
            for (const std::string& place : placesin(w[1].text))
                if (place != "title" && place != "date" && place != "page" && place != "pages")
                    error(at, w[1].column, "{" + place + "}: a header or footer has {title}, {date}, {page}, {pages}");
        } else if (key == "length") {
            if (w.size() != 2 || !number(w[1].text, r.length) || r.length < 10 || r.length > 200)
                return error(at, w[0].column, "length takes 10 to 200 lines");
        } else if (key == "line" && labels) {
            if (w.size() != 2 || !w[1].quoted) return error(at, w[0].column, "line \"TEXT WITH {FIELD}\"");
            r.lines.push_back(w[1].text);
        } else if (key == "across" && labels) {
            if (w.size() != 2 || !number(w[1].text, r.across) || r.across < 1 || r.across > 6)
                return error(at, w[0].column, "across takes 1 to 6");
        } else if (key == "size" && labels) {
            if (w.size() != 3 || !number(w[1].text, r.labelwidth) || !number(w[2].text, r.labelheight) ||
                r.labelwidth < 5 || r.labelwidth > 132 || r.labelheight < 1 || r.labelheight > 66)
                return error(at, w[0].column, "size WIDTH HEIGHT: 5 to 132 characters, 1 to 66 lines");
        } else {
            // The list shown belongs to the kind of block, because a statement such as column is
            // unknown inside labels or a letter.
            const char* known = list     ? "column, order, select, group, sum, header, footer, length, end"
                                : labels ? "line, across, size, order, select, length, end"
                                         : "order, select, length, end";
            error(at, w[0].column,
                  "unknown " + std::string(r.kind == Report::list ? "report" : kindword(r.kind)) + " line \"" + key +
                      "\" (" + known + ")");
        }
    }

    static const char* kindword(Report::Kind k) {
        return k == Report::labels ? "labels" : k == Report::letter ? "letter" : "report";
    }

    // The fields reports name, once every field is known; the places in their texts too.
    void checkreports() {
        for (size_t i = 0; i < form_.reports.size(); i++) {
            Report& r = form_.reports[i];
            // The same index serves both lists, which reportblock fills together.
            for (const PendingField& p : reportfieldcols_[i]) {
                const Field* f = nullptr;
                for (const Field& g : form_.fields)
                    if (g.name == p.name) f = &g;
                if (!f) {
                    error(p.line, p.column, "no field \"" + p.name + "\"");
                    continue;
                }
                // need is a plain character pointer; it is made a string so that the words are
                // compared and not their addresses.
                if (std::string(p.need) == "sum" && f->kind != Kind::money && f->kind != Kind::computed &&
                    f->kind != Kind::digits)
                    error(p.line, p.column, "\"" + p.name + "\" is not a money or digits field, to be summed");
            }
            // Label lines and a letter's text can hold {field} places; for a report r.lines is
            // empty and nothing is checked, its header and footer having been checked as they were
            // read.
            std::vector<std::string> texts = r.lines;
            if (r.kind == Report::letter) texts.push_back(r.text);
            for (const std::string& text : texts)
                for (const std::string& place : placesin(text)) {
                    // {date} is accepted without a field of that name.
                    bool found = place == "date";
                    for (const Field& g : form_.fields) found |= g.name == place;
                    // Reported at the block's first line, since the place within the text is not
                    // kept.
                    if (!found)
                        error(r.line, 1, "{" + place + "} in " + kindword(r.kind) + " " + r.name + ": no such field");
                }
        }
    }

    // A field line as it is read: the field, and where its settings were, for the messages
    // about them.
    struct FieldLine {
        // The line number and token columns are held together with the field because the checks
        // run after the whole line is read, when the tokens are no longer at hand.
        int lineno = 0;
        Field f;
        int namecol = 0, kindcol = 0, widthcol = 0, initialcol = 0, linescol = 0, valuescol = 0, incol = 0;
        // One column for each entry of f.choices, in the same order.
        std::vector<int> valuecols;
        bool placed = false, sized = false, kinded = false;
        bool bad = false;  // a setting was refused: the field is not taken
    };
    using Tokens = std::vector<Token>;
    // Reads a setting from its keyword at t[i], leaving i on the last token it took.
    using SettingReader = void (Parser::*)(FieldLine&, const Tokens&, size_t&);
    // Ties a keyword to the method that reads it. A new setting needs a row in the table and a
    // reader; the message for unknown settings follows by itself.
    struct Setting {
        const char* keyword;
        SettingReader read;
    };

    // A field line's settings, in the order its message lists them.
    static const std::vector<Setting>& settings() {
        static const std::vector<Setting> table = {
            {"page", &Parser::readpage},         {"at", &Parser::readat},
            {"width", &Parser::readwidth},       {"wide", &Parser::readwidth},
            {"kind", &Parser::readkind},         {"initial", &Parser::readinitial},
            {"help", &Parser::readhelp},         {"label", &Parser::readlabel},
            {"search", &Parser::readsearch},     {"from", &Parser::readfrom},
            {"required", &Parser::readrequired}, {"min", &Parser::readbound},
            {"max", &Parser::readbound},         {"lines", &Parser::readlines},
            {"values", &Parser::readvalues},     {"in", &Parser::readin},
        };
        return table;
    }

    // Reports and also marks the field as refused, unlike error alone, after which the field is
    // still added to the form.
    void refuse(FieldLine& l, int column, const std::string& why) {
        error(l.lineno, column, why);
        l.bad = true;
    }

    void readpage(FieldLine& l, const Tokens& t, size_t& i) {
        l.bad |= !takenumber(t, i, l.lineno, l.f.page);
        if (l.f.page != 1 && l.f.page != 2) refuse(l, t[i].column, "a page is numbered 1 or 2");
    }

    void readat(FieldLine& l, const Tokens& t, size_t& i) {
        l.placed = true;
        // The column comes first, then the row, which is not read if the column was missing or no
        // number.
        if (!takenumber(t, i, l.lineno, l.f.col) || !takenumber(t, i, l.lineno, l.f.row)) l.bad = true;
        else if (l.f.col > 79 || l.f.row > 24)
            refuse(l, t[l.f.col > 79 ? i - 1 : i].column, "at COLUMN ROW: columns 0-79, rows 0-24");
    }

    void readwidth(FieldLine& l, const Tokens& t, size_t& i) {
        l.sized = true;
        // wide and width share this reader, and the keyword must be looked at before i moves on to
        // the number.
        l.f.wide = t[i].text == "wide";
        l.widthcol = t[i].column;
        if (!takenumber(t, i, l.lineno, l.f.width)) l.bad = true;
        else if (l.f.width < 1 || l.f.width > 80) refuse(l, t[i].column, "a width of 1 to 80 columns");
    }

    void readkind(FieldLine& l, const Tokens& t, size_t& i) {
        l.kinded = true;
        l.kindcol = t[i].column;
        std::string v;
        if (!take(t, i, l.lineno, v)) l.bad = true;
        else if (!kindbyname(v, l.f.kind)) refuse(l, t[i].column, "unknown kind \"" + v + "\" (" + kindnames() + ")");
    }

    void readinitial(FieldLine& l, const Tokens& t, size_t& i) {
        // Points at the value when there is one. The value itself is judged later, by
        // checkinitial, since the kind may follow it on the line.
        l.initialcol = t.size() > i + 1 ? t[i + 1].column : t[i].column;
        l.bad |= !take(t, i, l.lineno, l.f.initial);
    }

    // A text the screen shows (help, label): in the form's code page.
    void readshown(FieldLine& l, const Tokens& t, size_t& i, std::string& into) {
        if (!take(t, i, l.lineno, into)) l.bad = true;
        else if (const std::string why = notshowable(into, form_.codepage); !why.empty()) refuse(l, t[i].column, why);
    }
    void readhelp(FieldLine& l, const Tokens& t, size_t& i) { readshown(l, t, i, l.f.help); }
    void readlabel(FieldLine& l, const Tokens& t, size_t& i) { readshown(l, t, i, l.f.label); }
    void readsearch(FieldLine& l, const Tokens&, size_t&) { l.f.search = true; }
    void readrequired(FieldLine& l, const Tokens&, size_t&) { l.f.required = true; }

    void readbound(FieldLine& l, const Tokens& t, size_t& i) {
        const std::string key = t[i].text;
        // Kept under the field's name with the keyword joined on, such as pricemin; checkbounds
        // builds the same key to find it.
        boundcols_[l.f.name + key] = t.size() > i + 1 ? t[i + 1].column : t[i].column;
        l.bad |= !take(t, i, l.lineno, key == "min" ? l.f.least : l.f.most);
    }

    void readlines(FieldLine& l, const Tokens& t, size_t& i) {
        l.linescol = t[i].column;
        if (!takenumber(t, i, l.lineno, l.f.lines)) l.bad = true;
        else if (l.f.lines < 2 || l.f.lines > 24) refuse(l, t[i].column, "lines from 2 to 24");
    }

    void readvalues(FieldLine& l, const Tokens& t, size_t& i) {
        const int keycol = t[i].column;
        l.valuescol = keycol;
        // Takes quoted strings until the first unquoted word, which is the next setting. Lengths
        // are not checked yet, as the width may still be to come.
        while (i + 1 < t.size() && t[i + 1].quoted) {
            l.f.choices.push_back(t[++i].text);
            l.valuecols.push_back(t[i].column);
        }
        if (l.f.choices.empty()) refuse(l, keycol, "\"values\" needs one \"VALUE\" or more");
    }

    void readin(FieldLine& l, const Tokens& t, size_t& i) {
        l.incol = t[i].column;
        // Both words are tested before either is taken, so a refused setting stores no half of a
        // lookup.
        if (i + 2 >= t.size() || !t[i + 1].quoted || t[i + 2].quoted || !isname(t[i + 2].text)) {
            refuse(l, t[i].column, "in \"FORM FILE\" FIELD");
            return;
        }
        l.f.lookupform = t[++i].text;
        l.f.lookupfield = t[++i].text;
    }

    // NAME, then + NAME or - NAME as often as wanted.
    void readfrom(FieldLine& l, const Tokens& t, size_t& i) {
        const int keycol = t[i].column;
        // The first name has no sign and is added. From a + b - c come three terms, with minus set
        // for c alone.
        bool minus = false;
        for (;;) {
            if (i + 1 >= t.size() || t[i + 1].quoted || !isname(t[i + 1].text)) {
                refuse(l, i + 1 < t.size() ? t[i + 1].column : keycol, "\"from\" needs a field name");
                return;
            }
            l.f.terms.push_back({minus, t[++i].text});
            // In step with the terms, so finish can point at a name that is unknown or not money.
            termcols_[l.f.name].push_back(t[i].column);
            if (i + 1 < t.size() && (t[i + 1].text == "+" || t[i + 1].text == "-") && !t[i + 1].quoted) {
                minus = t[++i].text == "-";
                continue;
            }
            return;
        }
    }

    static std::string kindnames() {
        std::string names;
        for (const KindName& k : kinds) names += (names.empty() ? "" : " ") + std::string(k.name);
        return names;
    }

    static std::string settingnames() {
        std::string names;
        for (const Setting& s : settings()) names += (names.empty() ? "" : " ") + std::string(s.keyword);
        return names;
    }

    void fieldline(int lineno, const std::vector<Token>& t) {
        // Counts refused lines too. finish compares it with the number of fields kept, to hold
        // back complaints that follow from a field already refused.
        fieldlines_++;
        if (t.size() < 2 || t[1].quoted || !isname(t[1].text) || t[1].text == "id" || t[1].text == "version") {
            error(lineno, t.size() < 2 ? t[0].column : t[1].column,
                  "a field name is a lower-case letter, then letters, digits and single _ (40 at most; not id or "
                  "version)");
            return;
        }
        FieldLine l;
        l.lineno = lineno;
        l.f.line = lineno;
        l.f.name = t[1].text;
        // Each setting's column starts at the field's name, so an error about a setting that was
        // not given still has somewhere to point.
        l.namecol = l.kindcol = l.widthcol = l.initialcol = l.linescol = l.valuescol = l.incol = t[1].column;
        // Settings may come in any order, so the checks below wait until all have been read; a
        // field with an unreadable setting is left out and skips them.
        if (!readsettings(l, t)) return;
        Field& f = l.f;
        checkshape(l);
        checkchoices(l);
        if (f.kind == Kind::lookup && f.lookupform.empty())
            error(lineno, l.kindcol, "a lookup field needs \"in \\\"FORM FILE\\\" FIELD\"");
        if (f.kind != Kind::lookup && !f.lookupform.empty()) error(lineno, l.incol, "only a lookup field takes \"in\"");
        if (f.kind == Kind::lookup && !f.lookupform.empty()) checklookup(lineno, l.incol, f);
        if (f.required && (f.kind == Kind::today || f.kind == Kind::computed))
            error(lineno, l.namecol, std::string("a ") + kindname(f.kind) + " field is never typed: not \"required\"");
        checkbounds(l);
        checkinitial(l);
        // The first field of a name stays and the later one is dropped, so lookups by name have
        // one answer.
        for (const Field& g : form_.fields)
            if (g.name == f.name) {
                error(lineno, l.namecol,
                      "field \"" + f.name + "\" a second time (first on line " + std::to_string(g.line) + ")");
                return;
            }
        if (int(form_.fields.size()) == maxfields)
            return error(lineno, l.namecol, "more than " + std::to_string(maxfields) + " fields");
        // Must come before the move below: f is a reference into l, and its name is gone once the
        // field has been moved into the form.
        namecols_[f.name] = l.namecol;
        form_.fields.push_back(std::move(f));
    }

    // The width, the kind and the settings that go with them.
    void checkshape(const FieldLine& l) {
        const Field& f = l.f;
        const int lineno = l.lineno;
        const int fixed = fixedwidth(f.kind);
        // These tests are chained so that a wrong width gives one message and not several. At
        // column 70 a width of 10 ends on column 79 and fits; 11 does not.
        if (fixed && (f.width != fixed || f.wide))
            error(lineno, l.widthcol,
                  std::string("a ") + kindname(f.kind) + " field is " + std::to_string(fixed) + " wide");
        else if (f.wide && f.kind != Kind::text && f.kind != Kind::upper)
            error(lineno, l.widthcol, "only text fields can be wide");
        else if (f.col + f.width > 80) error(lineno, l.widthcol, "the field runs past column 79");
        // Four columns are what the shortest amount, 0.00, takes up.
        if (f.kind == Kind::money && f.width < 4) error(lineno, l.widthcol, "a money field is at least 4 wide");
        if (f.kind == Kind::computed && f.width < 4) error(lineno, l.widthcol, "a money field is at least 4 wide");
        if (f.search && !searchable(f.kind))
            error(lineno, l.kindcol, std::string("a ") + kindname(f.kind) + " field cannot be searched");
        if (f.kind == Kind::computed && f.terms.empty())
            error(lineno, l.kindcol, "a computed field needs \"from FIELD + FIELD ...\"");
        if (f.kind != Kind::computed && !f.terms.empty())
            error(lineno, l.kindcol, "only a computed field takes \"from\"");
        if (f.lines && (f.kind != Kind::text || f.wide))
            error(lineno, l.linescol, "only a text field of one width takes \"lines\"");
        else if (f.lines && f.row + f.lines > 25) error(lineno, l.linescol, "the note runs past row 24");
        else if (f.lines && f.search) error(lineno, l.linescol, "a note cannot be searched");
    }

    // A choice field's values: showable, not blank, within the width, none twice.
    void checkchoices(const FieldLine& l) {
        const Field& f = l.f;
        const int lineno = l.lineno;
        if (f.kind == Kind::choice && f.choices.empty())
            error(lineno, l.kindcol, "a choice field needs \"values \\\"A\\\" \\\"B\\\" ...\"");
        if (f.kind != Kind::choice && !f.choices.empty())
            error(lineno, l.valuescol, "only a choice field takes \"values\"");
        for (size_t v = 0; v < f.choices.size(); v++) {
            // Only the first thing wrong with a value is told, each test running while why is
            // still empty.
            std::string why = notshowable(f.choices[v], form_.codepage);
            if (why.empty() && f.choices[v].find_first_not_of(' ') == std::string::npos) why = "a blank value";
            if (why.empty() && glyphcount(f.choices[v]) > size_t(f.width))
                why = "longer than the field's " + std::to_string(f.width) + " columns";
            for (size_t u = 0; u < v && why.empty(); u++)
                if (lowered(f.choices[u]) == lowered(f.choices[v])) why = "\"" + f.choices[v] + "\" a second time";
            if (!why.empty()) error(lineno, l.valuecols[v], why);
        }
    }

    // min and max: for the kinds that take them, values of the kind, in order.
    void checkbounds(const FieldLine& l) {
        const Field& f = l.f;
        const int lineno = l.lineno;
        for (const char* bound : {"min", "max"}) {
            const std::string& v = std::string(bound) == "min" ? f.least : f.most;
            if (v.empty()) continue;
            // Found under the key that readbound made.
            const int col = boundcols_[f.name + bound];
            if (f.kind != Kind::money && f.kind != Kind::digits && f.kind != Kind::date)
                error(lineno, col, std::string("only money, digits and date fields take \"") + bound + "\"");
            else if (const std::string why = checkkind(f, v); !why.empty())
                error(lineno, col, std::string(bound) + ": " + why);
            else if (long long n = 0;
                     f.kind == Kind::digits && (!wholenumber(v, n) || v.find(' ') != std::string::npos))
                error(lineno, col, std::string(bound) + ": a whole number");
        }
        // The two are compared once both are valid for the kind. Otherwise the comparison would
        // mean nothing, and the bad bound has already been reported.
        if (!f.least.empty() && !f.most.empty() && checkkind(f, f.least).empty() && checkkind(f, f.most).empty() &&
            comparevalues(f, f.least, f.most) > 0)
            error(lineno, boundcols_[f.name + "max"], "max is less than min");
    }

    void checkinitial(const FieldLine& l) {
        const Field& f = l.f;
        const int lineno = l.lineno;
        if (!f.initial.empty()) {
            if (f.kind == Kind::today || f.kind == Kind::computed)
                error(lineno, l.initialcol, std::string("a ") + kindname(f.kind) + " field takes no initial value");
            else if (std::string why = checkvalue(f, f.initial);
                     !why.empty() || !(why = notshowable(f.initial, form_.codepage)).empty())
                error(lineno, l.initialcol, "initial value: " + why);
        }
    }

    // The settings after the name, each by its reader; false when the field is refused.
    bool readsettings(FieldLine& l, const std::vector<Token>& t) {
        std::set<std::string> seen;
        // Words 0 and 1 are the keyword field and the name. A reader leaves i on the last word it
        // used, and the loop's step moves on to the next setting.
        for (size_t i = 2; i < t.size(); i++) {
            const std::string key = t[i].text;
            if (t[i].quoted) {
                refuse(l, t[i].column, "a string where a keyword belongs");
                continue;
            }
            // wide and width count as one setting, so giving both is a repetition. The repeated
            // one is still read, to get past its values.
            if (!seen.insert(key == "wide" ? "width" : key).second)
                refuse(l, t[i].column, "\"" + key + "\" a second time");
            const auto& table = settings();
            const auto s = std::find_if(table.begin(), table.end(), [&](const Setting& c) { return key == c.keyword; });
            if (s == table.end()) {
                refuse(l, t[i].column, "unknown field setting \"" + key + "\" (" + settingnames() + ")");
                break;  // what follows cannot be read without knowing what this was
            }
            (this->*(s->read))(l, t, i);
        }
        if (!l.placed) refuse(l, l.namecol, "the field has no \"at COLUMN ROW\"");
        if (!l.sized) refuse(l, l.namecol, "the field has no width");
        if (!l.kinded) refuse(l, l.namecol, "the field has no kind");
        return !l.bad;
    }

    // The other form is read for its field: it must be there and searched, so that
    // its values come from an index.
    void checklookup(int lineno, int col, const Field& f) {
        Form other;
        std::vector<FormError> theirs;
        const std::string path = f.lookupform.rfind('/', 0) == 0 ? f.lookupform : dir_ + "/" + f.lookupform;
        // The search covers the form now being read as well, since parseform has already put it on
        // the stack, so a form that looks up in itself is caught.
        const std::string id = fileid(path);
        for (size_t i = 0; i < reading.size(); i++)
            if (reading[i].id == id) {
                std::string chain = cycleerror;
                // With a looking up in b and b in a, the message written while b is read names a
                // -> b -> a.
                for (size_t j = i; j < reading.size(); j++) chain.append(reading[j].shown).append(" -> ");
                return error(lineno, col, chain.append(path));
            }
        if (!readform(path, other, theirs)) {
            if (!theirs.empty() && theirs[0].line == 0) return error(lineno, col, "cannot read the form " + path);
            // A cycle found further on is told here, where it starts.
            for (const FormError& e : theirs)
                if (e.message.rfind(cycleerror, 0) == 0) return error(lineno, col, e.message);
            return error(lineno, col, "the form " + path + " has errors (cardfile --check it)");
        }
        for (const Field& g : other.fields)
            if (g.name == f.lookupfield) {
                // Fields of a kind that searchable refuses cannot be looked up in either, because
                // they cannot carry the search setting.
                if (!g.search) error(lineno, col, "\"" + g.name + "\" of " + f.lookupform + " is not searched");
                return;
            }
        error(lineno, col, "no field \"" + f.lookupfield + "\" in " + f.lookupform);
    }

    // What only the whole form can show.
    void finish(int lastline) {
        // Pages may be written in any order in the file; from here on page 1 comes first.
        std::sort(form_.pages.begin(), form_.pages.end(),
                  [](const Page& a, const Page& b) { return a.number < b.number; });
        const bool page1 = !form_.pages.empty() && form_.pages[0].number == 1;
        // Said only when nothing else is wrong, since a refused page line would explain the
        // missing page better.
        if (!page1 && errors_.empty()) error(lastline ? lastline : 1, 1, "no page 1");
        // A field refused already says what is wrong with the pages it would be on.
        const bool fieldsrefused = fieldlines_ > int(form_.fields.size());
        if (form_.fields.empty() && !fieldsrefused) error(lastline ? lastline : 1, 1, "no fields");
        // Indexed by the page number itself, hence one slot more than the two pages.
        int perpage[3] = {0, 0, 0};
        for (size_t a = 0; a < form_.fields.size(); a++) {
            const Field& f = form_.fields[a];
            const int col = namecols_[f.name];
            perpage[f.page]++;
            if (!pagelines_.count(f.page)) error(f.line, col, "page " + std::to_string(f.page) + " is not defined");
            // Comparing with earlier fields alone takes each pair once and puts the error on the
            // later field.
            for (size_t b = 0; b < a; b++) {
                const Field& g = form_.fields[b];
                // lines is 0 for an ordinary field, which still takes up one row.
                const int frows = std::max(f.lines, 1), grows = std::max(g.lines, 1);
                // Ends are not included: a field at column 10 with width 5 covers 10 to 14, so one
                // at column 15 on the same row does not touch it.
                if (g.page == f.page && f.row < g.row + grows && g.row < f.row + frows && f.col < g.col + g.width &&
                    g.col < f.col + f.width)
                    error(f.line, col, "the field overlaps \"" + g.name + "\" (line " + std::to_string(g.line) + ")");
            }
            const std::vector<int>& cols = termcols_[f.name];
            for (size_t k = 0; k < f.terms.size(); k++) {
                const Field* g = nullptr;
                for (const Field& h : form_.fields)
                    if (h.name == f.terms[k].field) g = &h;
                // The terms must be plain money fields. A computed field cannot build on another,
                // so there is no order in which sums have to be made and no circle among them.
                if (!g) error(f.line, cols[k], "no field \"" + f.terms[k].field + "\"");
                else if (g->kind != Kind::money) error(f.line, cols[k], "\"" + g->name + "\" is not a money field");
            }
        }
        for (size_t i = 0; i < form_.list.size(); i++) {
            bool found = false;
            for (const Field& f : form_.fields) found |= f.name == form_.list[i].field;
            if (!found) error(form_.listline, listcols_[i], "no field \"" + form_.list[i].field + "\"");
        }
        if (form_.columnsline) {
            // Waits until now because the columns line may stand before the fields it names.
            if (const std::string why = checkcolumns(form_, form_.columns); !why.empty())
                error(form_.columnsline, 1, why);
        }
        checkreports();
        // Kept quiet when a field was refused, as that field may be the very one meant for the
        // page.
        for (const auto& [number, line] : pagelines_)
            if (perpage[number] == 0 && !fieldsrefused)
                error(line, 1, "page " + std::to_string(number) + " has no fields");
    }

    std::string file_, dir_;
    Form& form_;
    std::vector<FormError>& errors_;
    // 0 until a design names a page other than the one asked for; parseform reads it after the run
    // to decide on a second one.
    int designpage_ = 0;
    std::map<int, int> pagelines_;
    int fieldlines_ = 0;
    std::map<std::string, int> namecols_;
    std::map<std::string, std::vector<int>> termcols_;
    std::map<std::string, int> boundcols_;
    std::vector<int> listcols_;
    struct PendingField {
        std::string name;
        int line = 0, column = 0;
        const char* need = "";
    };
    // The names of the block now being read; reportblock moves them to the list below when the
    // block is accepted.
    std::vector<PendingField> pendingfields_;
    std::vector<std::vector<PendingField>> reportfieldcols_;
};

// The opposite of tokenize's reading of a string: a"b becomes "a\"b", and backslashes are doubled.
// The text must hold no line break, as a string has to close on its own line.
std::string quote(const std::string& s) {
    std::string q = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + '"';
}

}  // namespace

const char* kindname(Kind k) {
    for (const KindName& n : kinds)
        if (n.kind == k) return n.name;
    // Reached for a kind the table lacks. A new kind needs its row there, or a written form could
    // not be read back.
    return "?";
}

bool kindbyname(const std::string& name, Kind& k) {
    for (const KindName& n : kinds)
        if (name == n.name) {
            k = n.kind;
            return true;
        }
    return false;
}

bool searchable(Kind k) {
    return k == Kind::text || k == Kind::upper || k == Kind::digits || k == Kind::phone || k == Kind::state ||
           k == Kind::choice || k == Kind::lookup;
}

// The kinds stored as whole numbers. Digits are not among them, being kept as text, with any
// leading zeros.
bool numeric(Kind k) { return k == Kind::money || k == Kind::computed || k == Kind::yesno; }

std::string describe(const FormError& e) {
    return e.file + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
}

bool parseform(const std::string& text, const std::string& filename, const std::string& dir, Form& form,
               std::vector<FormError>& errors) {
    form = Form{};
    // The caller's list may already hold errors; success means that this call added none.
    const size_t before = errors.size();
    // Pushed before parsing, so lookups met on the way see this form. Done takes it off again on
    // any way out, which keeps the stack right for the form above.
    reading.push_back({fileid(filename), filename});
    struct Done {
        ~Done() { reading.pop_back(); }
    } done;
    Parser first(filename, dir, form, errors, 0);
    first.run(text);
    // Done only for a page from a design; a form with its own codepage line was held to it from
    // the start.
    if (const int page = first.designpage(); page && !form.pageline) {
        // Its texts held to the page its designs named, as if the form had named it.
        errors.resize(before);
        // Both the first run's errors and its form are thrown away, or fields and messages would
        // come twice.
        form = Form{};
        Parser(filename, dir, form, errors, page).run(text);
    }
    return errors.size() == before;
}

bool readform(const std::string& path, Form& form, std::vector<FormError>& errors) {
    std::string text;
    if (const std::string why = readfile(path, text); !why.empty()) {
        // Line and column 0 say that no place in the file is meant; checklookup depends on this to
        // tell an unreadable form from a faulty one.
        errors.push_back({path, 0, 0, "cannot read the form file: " + why});
        return false;
    }
    return parseform(text, path, dirof(path), form, errors);
}

std::string writeform(const Form& form) {
    std::ostringstream o;
    o << "form " << form.table << "\n";
    if (!form.title.empty()) o << "title " << quote(form.title) << "\n";
    // A page that came from a design is left out, as reading the form again finds it in the
    // design.
    if (form.pageline) o << "codepage " << form.codepage << "\n";
    if (form.advance) o << "advance\n";
    for (const Page& p : form.pages) {
        if (!p.designfile.empty()) {
            // A design kept in a file is written by name and not by content, so the form still
            // depends on that file.
            o << "page " << p.number << " " << quote(p.designfile) << "\n";
        } else {
            o << "page " << p.number << " inline\n" << p.design;
            // endpage is recognised only on a line of its own, so the design before it must end
            // with a line break.
            if (!p.design.empty() && p.design.back() != '\n') o << "\n";
            o << "endpage\n";
        }
    }
    for (const Field& f : form.fields) {
        // Numbers and names go out bare and free text in quotes, which is how readsettings tells a
        // value list from the next keyword.
        o << "field " << f.name << " page " << f.page << " at " << f.col << " " << f.row
          << (f.wide ? " wide " : " width ") << f.width << " kind " << kindname(f.kind);
        if (!f.terms.empty()) {
            o << " from";
            for (size_t i = 0; i < f.terms.size(); i++)
                o << (i == 0 ? " " : f.terms[i].minus ? " - " : " + ") << f.terms[i].field;
        }
        if (f.lines) o << " lines " << f.lines;
        if (!f.choices.empty()) {
            o << " values";
            for (const std::string& v : f.choices) o << " " << quote(v);
        }
        if (!f.lookupform.empty()) o << " in " << quote(f.lookupform) << " " << f.lookupfield;
        if (f.search) o << " search";
        if (f.required) o << " required";
        if (!f.least.empty()) o << " min " << quote(f.least);
        if (!f.most.empty()) o << " max " << quote(f.most);
        if (!f.initial.empty()) o << " initial " << quote(f.initial);
        if (!f.help.empty()) o << " help " << quote(f.help);
        if (!f.label.empty()) o << " label " << quote(f.label);
        o << "\n";
    }
    if (!form.columns.empty()) {
        o << "columns";
        // Written with commas for the eye, as in name 1-20, city 21-35; parsecolumns treats them
        // as blanks.
        for (size_t i = 0; i < form.columns.size(); i++)
            o << (i ? ", " : " ") << form.columns[i].field << " " << form.columns[i].first << "-"
              << form.columns[i].last;
        o << "\n";
    }
    if (!form.list.empty()) {
        o << "list";
        for (const ListColumn& c : form.list) {
            o << " " << c.field << " " << c.width;
            if (!c.heading.empty()) o << " " << quote(c.heading);
        }
        o << "\n";
    }
    for (const Report& r : form.reports) {
        if (r.kind == Report::list) o << "\nreport " << r.name << " " << quote(r.title) << "\n";
        else if (r.kind == Report::labels) o << "\nlabels " << r.name << "\n";
        else o << "\nletter " << r.name << " " << quote(r.letterfile) << "\n";
        for (const ReportColumn& c : r.columns)
            o << "    column " << c.field << " " << c.width << " " << quote(c.heading) << "\n";
        for (const std::string& l : r.lines) o << "    line " << quote(l) << "\n";
        if (r.kind == Report::labels) {
            o << "    across " << r.across << "\n";
            // A label width of 0 means that no size was given, and the line is left out.
            if (r.labelwidth) o << "    size " << r.labelwidth << " " << r.labelheight << "\n";
        }
        if (!r.order.empty()) {
            o << "    order";
            for (const ReportOrder& k : r.order) o << " " << k.field << (k.descending ? " descending" : "");
            o << "\n";
        }
        if (!r.selectfield.empty()) o << "    select " << r.selectfield << " " << quote(r.selectprefix) << "\n";
        if (!r.group.empty()) o << "    group " << r.group << "\n";
        if (!r.sums.empty()) {
            o << "    sum";
            for (const std::string& f : r.sums) o << " " << f;
            o << "\n";
        }
        // Written even when empty, so that reading the form back sets them instead of leaving
        // whatever a report starts with.
        if (r.kind == Report::list) o << "    header " << quote(r.header) << "\n    footer " << quote(r.footer) << "\n";
        // 66 lines is the length left unsaid.
        if (r.length != 66) o << "    length " << r.length << "\n";
        o << "end\n";
    }
    return o.str();
}

std::vector<std::string> placesin(const std::string& text) {
    std::vector<std::string> out;
    // Dear {first}, {1} gives first alone, since 1 is no name and is passed over. An opening brace
    // that is never closed ends the search.
    for (size_t at = 0; (at = text.find('{', at)) != std::string::npos;) {
        const size_t end = text.find('}', at);
        if (end == std::string::npos) break;
        const std::string name = text.substr(at + 1, end - at - 1);
        if (isname(name)) out.push_back(name);
        at = end + 1;
    }
    return out;
}

std::string parsecolumns(const std::string& text, std::vector<FixedColumn>& columns) {
    columns.clear();
    std::vector<std::string> words;
    std::string w;
    // The blank added at the end closes the last word, which would otherwise never be stored.
    for (const char c : text + " ") {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    // Words go in pairs, a name and its place, so an odd number means one is missing.
    if (words.empty() || words.size() % 2) return "columns are written NAME FIRST-LAST, NAME FIRST-LAST ...";
    for (size_t i = 0; i < words.size(); i += 2) {
        FixedColumn c{words[i], 0, 0};
        const std::string& r = words[i + 1];
        const size_t dash = r.find('-');
        int a = 0, b = 0;
        if (!isname(c.field)) return "\"" + c.field + "\" is no field name";
        // The places count from 1 and include both ends; 5-5 is one character wide. As number
        // takes no sign and four digits at most, neither end goes past 9999.
        if (dash == std::string::npos || !number(r.substr(0, dash), a) || !number(r.substr(dash + 1), b) || a < 1 ||
            b < a)
            return c.field + "'s place is written FIRST-LAST, counted from 1, not \"" + r + "\"";
        c.first = a;
        c.last = b;
        for (const FixedColumn& o : columns) {
            if (o.field == c.field) return c.field + " a second time";
            // Both ends belong to a column, so after 1-20 a column 20-30 overlaps at 20, while
            // 21-30 does not.
            if (a <= o.last && o.first <= b) return c.field + " " + r + " overlaps " + o.field;
        }
        columns.push_back(c);
    }
    return "";
}

std::string checkcolumns(const Form& form, const std::vector<FixedColumn>& columns) {
    for (const FixedColumn& c : columns) {
        bool found = false;
        // Separate from parsecolumns, which can run before the fields are known or on text that
        // belongs to no form yet.
        for (const Field& f : form.fields) found = found || f.name == c.field;
        if (!found)
            return "no field \"" + c.field + "\" for the column at " + std::to_string(c.first) + "-" +
                   std::to_string(c.last);
    }
    return "";
}

std::string lookuppath(const std::string& formpath, const Field& f) {
    // Follows the same rule as checklookup, so the form opened later is the one that was checked:
    // an absolute path as it stands, anything else beside the form file.
    if (f.lookupform.rfind('/', 0) == 0) return f.lookupform;
    return dirof(formpath) + "/" + f.lookupform;
}

}  // namespace cardfile

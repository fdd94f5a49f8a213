/*
 * Makes a form out of a dbf table's columns, and carries records from dbf tables and fixed-width
 * text into a store and from a store out to a dbf table. Both imports go through importrows: a
 * callback first tells the sink which field each column fills, then hands it rows of text cells.
 * The export reads the store twice, once to measure the cells and choose a code page, once to
 * write. Names are made in both directions, and fieldsof matches columns against both, so that a
 * table exported from a form can come back into it.
 */
#include "tableio.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

#include "dbf.h"
#include "values.h"

namespace cardfile {

namespace {

constexpr size_t longestline = 1 << 20;  // of a fixed-width file: no record is longer

// A form's table has its own id and version columns beside the fields, so no field may take these
// names.
bool reserved(const std::string& n) { return n == "id" || n == "version"; }

// A name made one a field or table may have: lower case, letters, digits and single _.
std::string validname(const std::string& raw) {
    // Any run of other characters becomes one _, and none is left at either end. "Last  Name!"
    // gives "last_name", and "1st" gives "f1st" below, as a name must start with a letter.
    std::string n;
    for (const char ch : raw) {
        const char c = char(std::tolower(uint8_t(ch)));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) n += c;
        else if (!n.empty() && n.back() != '_') n += '_';
    }
    while (!n.empty() && n.back() == '_') n.pop_back();
    if (n.empty() || !(n[0] >= 'a' && n[0] <= 'z')) n = "f" + n;
    // The cut comes before the prefix, which is put only before the short names "id" and
    // "version", so the result stays within 36.
    if (n.size() > 36) n.resize(36);
    if (reserved(n)) n = "dbf_" + n;
    return n;
}

// The columns a form's fields become in a table, each name unique in its 10 characters.
std::vector<std::string> columnnames(const Form& form) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const Field& f : form.fields) {
        std::string n;
        for (const char c : f.name) n += char(std::toupper(uint8_t(c)));
        if (n.size() > 10) n.resize(10);
        for (int i = 1; taken.count(n); i++) {
            const std::string tail = std::to_string(i);
            // The number replaces the end of the name, keeping it within 10. After CUSTOMER_NAME
            // has taken CUSTOMER_N, CUSTOMER_NOTE becomes CUSTOMER_1, and the next such name tries
            // CUSTOMER_1 and then CUSTOMER_2.
            n.resize(std::min(n.size(), 10 - tail.size()));
            n += tail;
        }
        taken.insert(n);
        names.push_back(n);
    }
    return names;
}

// A label from a column's name: FIRST_NAME as "First name".
std::string label(const std::string& name) {
    std::string l;
    for (const char c : name) l += c == '_' ? ' ' : char(std::tolower(uint8_t(c)));
    if (!l.empty()) l[0] = char(std::toupper(uint8_t(l[0])));
    return l;
}

// A table's columns given fields by name: the field named as the column (in any case),
// the name make-form gives it, or the column the export names it.
std::vector<int> fieldsof(const std::vector<DbfColumn>& columns, const Form& form, std::vector<std::string>& unknown) {
    // The result has one entry per column, in the columns' order: the index of its field, or -1
    // when it has none.
    const std::vector<std::string> made = fieldnames(columns), exported = columnnames(form);
    std::vector<int> map;
    for (size_t c = 0; c < columns.size(); c++) {
        int found = -1;
        std::string lower;
        for (const char ch : columns[c].name) lower += char(std::tolower(uint8_t(ch)));
        for (size_t f = 0; f < form.fields.size() && found < 0; f++)
            if (form.fields[f].name == lower || form.fields[f].name == made[c]) found = int(f);
        // Tried only after the field names have failed. It is what brings an export back:
        // customer_name was written as CUSTOMER_N, which neither test above would match.
        for (size_t f = 0; f < form.fields.size() && found < 0; f++)
            if (exported[f] == columns[c].name) found = int(f);
        // A column the reader cannot read is passed over in silence; only a readable one without a
        // field is reported.
        if (found < 0 && columns[c].readable) unknown.push_back(columns[c].name);
        map.push_back(found);
    }
    return map;
}

// One field as makeform lays it out. col and row are screen places counted from 0, and lines is 0
// for a field of a single row. wide marks a field that may hold more than the width it shows.
struct Placed {
    std::string name, kind, comment;
    int width = 0, lines = 0, page = 1, col = 0, row = 0, labelcol = 0;
    bool wide = false, search = false;
    std::string label;
};

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string stem(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    // Only the last ending goes, so "old.customers.dbf" gives "old.customers". A name that merely
    // begins with a dot is kept whole.
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base;
}

}  // namespace

std::vector<std::string> fieldnames(const std::vector<DbfColumn>& columns) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const DbfColumn& c : columns) {
        if (!c.readable) {
            // An unreadable column gets an empty name rather than none, so that names stay in step
            // with columns for the callers that index both.
            names.emplace_back();
            continue;
        }
        const std::string base = validname(c.name);
        std::string n = base;
        // Each try starts again from base, so three columns alike become name, name_2 and name_3.
        for (int i = 2; taken.count(n); i++) n = base + "_" + std::to_string(i);
        taken.insert(n);
        names.push_back(n);
    }
    return names;
}

// Returns the form's text, or "" with the reason in why. summary is set only when the form has
// been made.
std::string makeform(const std::string& dbf, int codepage, std::string& why, std::string& summary) {
    std::unique_ptr<DbfReader> table;
    try {
        table = std::make_unique<DbfReader>(dbf, codepage);
    } catch (const DbfError& e) {
        why = dbf + ": " + e.reason;
        return "";
    }
    const std::vector<DbfColumn>& columns = table->columns();
    const std::vector<std::string> names = fieldnames(columns);
    std::vector<Placed> items;
    std::vector<std::string> skipped;
    int texts = 0;
    for (size_t i = 0; i < columns.size(); i++) {
        const DbfColumn& c = columns[i];
        const std::string typed = c.name + " " + std::string(1, c.type) + "(" + std::to_string(c.length) +
                                  (c.decimals ? "," + std::to_string(c.decimals) : "") + ")";
        if (!c.readable) {
            skipped.push_back(typed);
            continue;
        }
        Placed p;
        p.name = names[i];
        p.label = label(c.name);
        switch (c.type) {
        case 'C':
            p.kind = "text";
            // Up to 60 characters are shown whole, 61 to 80 in a wide field that shows 60, and
            // anything longer becomes a note of several rows.
            if (c.length <= 60) {
                p.width = c.length;
            } else if (c.length <= 80) {
                p.wide = true;
                p.width = 60;
            } else {
                p.width = 60;
                // One row for each 45 characters, rounded up, within 2 to 24: 200 characters give
                // (200 + 44) / 45 = 5 rows.
                p.lines = std::min(24, std::max(2, (c.length + 44) / 45));
                p.comment = typed + ": longer than a line, a note of " + std::to_string(p.lines) + " rows";
            }
            // The first two character columns of a single row are made searched. Notes are not
            // counted, so texts is still 0 afterwards if there were only notes.
            if (!p.lines && texts++ < 2) p.search = true;
            break;
        case 'N':
        case 'F':
            if (c.decimals == 0) {
                p.kind = "digits";
                p.width = c.length;
            } else if (c.decimals == 2) {
                p.kind = "money";
                // The column's length counts its point and two decimals. N(10,2) has 7 whole
                // digits, which take 2 thousands marks and 4 places more, a width of 13. Whole
                // digits stop at 8, for a width of 14.
                const int whole = std::min(std::max(c.length - 3, 1), 8);
                p.width = std::max(whole + (whole - 1) / 3 + 4, 5);
            } else {
                p.kind = "text";
                p.width = c.length;
                p.comment = typed + ": " + std::to_string(c.decimals) + " decimals, kept as text with its figures";
            }
            break;
        case 'I':
            p.kind = "digits";
            // The longest 32-bit integer, -2147483648, takes 11 characters.
            p.width = 11;
            break;
        case 'Y':
        case 'B':
            p.kind = "text";
            p.width = 21;
            p.comment = typed + ": an amount kept as text with its figures";
            break;
        case 'T':
            p.kind = "text";
            p.width = 19;
            p.comment = typed + ": a date and time, kept as text (YYYY-MM-DD HH:MM:SS)";
            break;
        case 'D':
            p.kind = "longdate";
            p.width = 10;
            break;
        case 'L':
            p.kind = "yesno";
            p.width = 1;
            break;
        case 'M':
            p.kind = "text";
            p.width = 60;
            p.lines = 6;
            p.comment = typed + ": a memo, a note of 6 rows of 60";
            break;
        default: break;
        }
        items.push_back(p);
    }
    if (items.empty()) {
        why = dbf + ": the table has no column a form's field can hold";
        return "";
    }
    if (int(items.size()) > maxfields) {
        why = dbf + ": " + std::to_string(items.size()) + " columns, more than a form's " + std::to_string(maxfields) +
              " fields";
        return "";
    }
    // With no single-row character column to search by, the first digits field is searched
    // instead; if there is none either, no field is.
    if (!texts)
        for (Placed& p : items)
            if (p.kind == "digits") {
                p.search = true;
                break;
            }
    // Down the page a field a row, two narrow ones side by side; a second page after.
    constexpr int top = 3, bottom = 22, narrow = 22;
    // row is the next free row. Fields 10, 12 and 40 wide go to row 3 left, row 3 right and row 4.
    int page = 1, row = top;
    // True only just after a narrow field was placed on the left, while the place beside it is
    // empty.
    bool rightfree = false;
    for (Placed& p : items) {
        const int shown = p.width;
        const bool small = !p.lines && shown <= narrow;
        if (small && rightfree) {
            p.page = page;
            // row has already moved past the left-hand field, so its neighbour goes one row back.
            // It takes no new row and so can never turn the page.
            p.row = row - 1;
            p.labelcol = 41;
            p.col = 54;
            rightfree = false;
            continue;
        }
        const int rows = std::max(p.lines, 1);
        // A field is not split between pages: one whose rows would reach row 22, where the lower
        // rule is drawn, starts at the top of the next.
        if (row + rows > bottom) {
            page++;
            row = top;
        }
        if (page > 2) {
            why = dbf + ": " + std::to_string(items.size()) + " columns are more than a form's two pages hold";
            return "";
        }
        p.page = page;
        p.row = row;
        p.labelcol = 2;
        p.col = 15;
        row += rows;
        rightfree = small;
    }
    const int pages = page;
    std::string title = label(stem(dbf));
    // The title goes both into a quoted line and bare into the page's picture, so anything but
    // plain ASCII, and the two characters quoting would escape, is replaced first.
    for (char& c : title)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E || c == '"' || c == '\\') c = '_';
    std::string tablename = validname(stem(dbf));
    // SQLite keeps table names that begin with "sqlite_" for itself and refuses to create them.
    if (tablename.rfind("sqlite", 0) == 0) tablename = "t_" + tablename;
    const int textpage = table->codepage();
    std::string o = "# Made by cardfile --make-form from " + stem(dbf) + ".dbf";
    o += textpage == utf8page ? ", its text in UTF-8" : ", its text in code page " + std::to_string(textpage);
    o += ".\n#   cardfile --import " + stem(dbf) + ".dbf " + stem(dbf) + ".form\n";
    for (const Placed& p : items)
        if (!p.comment.empty()) o += "# " + p.comment + "\n";
    for (const std::string& s : skipped) o += "# " + s + ": not taken, no field holds it\n";
    o += "form " + tablename + "\n";
    o += "title " + quoted(title) + "\n";
    // No line is written for 437, which the export also falls back on, nor for a page that
    // codepagechars has no characters for.
    if (textpage != 437 && tesk::codepagechars(textpage)) o += "codepage " + std::to_string(textpage) + "\n";
    for (int pg = 1; pg <= pages; pg++) {
        // Rows 0 to 22 of the screen: the title on 1, rules on 2 and 22, and the fields from row 3
        // on.
        std::vector<std::string> rows(23);
        rows[1] =
            "  " + title + (pages > 1 ? " (page " + std::to_string(pg) + " of " + std::to_string(pages) + ")" : "");
        for (int c = 0; c < 80; c++) rows[2] += "─";
        rows[22] = rows[2];
        for (const Placed& p : items) {
            if (p.page != pg) continue;
            std::string& r = rows[size_t(p.row)];
            // Twelve characters leave one blank before the field: a label at 2 ends before 14 with
            // its field at 15, one at 41 ends before 53 with its field at 54.
            std::string l = p.label.substr(0, 12);
            if (int(r.size()) < p.labelcol) r.resize(size_t(p.labelcol), ' ');
            r += l;
        }
        o += "page " + std::to_string(pg) + " inline\ntext\n";
        for (const std::string& r : rows) o += r + "\n";
        o += "end\nendpage\n";
    }
    for (const Placed& p : items) {
        o += "field " + p.name + " page " + std::to_string(p.page) + " at " + std::to_string(p.col) + " " +
             std::to_string(p.row) + (p.wide ? " wide " : " width ") + std::to_string(p.width) + " kind " + p.kind;
        if (p.lines) o += " lines " + std::to_string(p.lines);
        if (p.search) o += " search";
        o += "\n";
    }
    // The list: the searched fields first, then the rest, as many as fit.
    std::string list;
    int used = 0;
    // The first pass takes the searched fields, the second the others; notes are left out of both.
    for (int pass = 0; pass < 2; pass++)
        for (const Placed& p : items) {
            if (p.search != (pass == 0) || p.lines) continue;
            const int w = std::max(std::min(p.wide ? 24 : p.width, 24), 4);
            // Each field after the first costs one more column for the gap: widths 24 and 10 use
            // 35. One that does not fit is passed over, and a narrower one after it may still go
            // in.
            if (used + w + (used ? 1 : 0) > 78) continue;
            used += w + (used ? 1 : 0);
            list += " " + p.name + " " + std::to_string(w);
        }
    o += "list" + list + "\n";
    // The text is read back by the form parser before it is given out, so a form that would be
    // refused ends here with the parser's reason. The parsed form itself is not kept.
    Form check;
    std::vector<FormError> errors;
    if (!parseform(o, stem(dbf) + ".form", ".", check, errors)) {
        why = dbf + ": the form made for it is refused: " + (errors.empty() ? "" : describe(errors[0]));
        return "";
    }
    summary = std::to_string(items.size()) + " fields on " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
    if (!skipped.empty()) summary += ", " + std::to_string(skipped.size()) + " columns left out";
    summary += textpage == utf8page ? ", text in UTF-8" : ", text in code page " + std::to_string(textpage);
    return o;
}

long importdbf(const std::string& path, const Form& form, Store& store, int codepage, std::vector<CsvProblem>& problems,
               long& repeats, long& deleted, const CellCheck& check, bool* rebuilt) {
    // Set before anything can fail, so that the caller has a count on the early returns too.
    deleted = 0;
    std::unique_ptr<DbfReader> table;
    try {
        table = std::make_unique<DbfReader>(path, codepage);
    } catch (const DbfError& e) {
        problems.push_back({0, e.reason});
        return 0;
    }
    std::vector<std::string> unknown;
    std::vector<int> map = fieldsof(table->columns(), form, unknown);
    long rows = 0;
    try {
        rows = importrows(
            form, store, problems, repeats, check, table->records(),
            [&](RowSink& sink) {
                std::string names;
                for (const Field& f : form.fields) {
                    if (!names.empty()) names += ' ';
                    names += f.name;
                }
                for (const std::string& u : unknown) {
                    // Row 0 marks a problem of the whole table rather than of one record. The
                    // form's own names are listed so that the clerk can see what the column might
                    // have been called.
                    std::string why = "unknown column \"" + u;
                    why += "\" (the form's fields: ";
                    why += names;
                    why += ")";
                    sink.problem(0, why);
                }
                sink.columns(map);
                std::vector<std::string> cells;
                long number = 0;
                while (table->next(cells, number)) sink.row(cells, number);
            },
            rebuilt);
    } catch (const DbfError& e) {
        // The reader can also fail partway through the records. The error then leaves importrows
        // as well, and the import is reported as no rows.
        problems.push_back({0, e.reason});
        return 0;
    }
    deleted = table->deleted();
    return rows;
}

long importfixed(const std::string& path, const std::vector<FixedColumn>& columns, const Form& form, Store& store,
                 std::vector<CsvProblem>& problems, long& repeats, const CellCheck& check, bool* rebuilt) {
    if (const std::string why = checkcolumns(form, columns); !why.empty()) {
        problems.push_back({0, why});
        return 0;
    }
    std::string text;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        problems.push_back({0, "cannot read " + path});
        return 0;
    }
    // Entries are added only for names found in the form, so each column must name exactly one
    // field: a missing one would shift every later column's cells into the wrong field.
    std::vector<int> map;
    for (const FixedColumn& c : columns)
        for (size_t f = 0; f < form.fields.size(); f++)
            if (form.fields[f].name == c.field) map.push_back(int(f));
    return importrows(
        form, store, problems, repeats, check, 0,
        [&](RowSink& sink) {
            sink.columns(map);
            std::string line;
            std::vector<std::string> cells(columns.size());
            long number = 0;
            // The test comes after the line is handled, so a last line without a newline still
            // counts. After a closing newline there is one more pass with an empty line, which is
            // skipped as blank.
            for (int ch = 0; ch != EOF;) {
                line.clear();
                while ((ch = std::fgetc(in.get())) != EOF && ch != '\n') {
                    // Keeps a file without line ends from being read whole into memory. number
                    // still counts the lines finished, hence the 1 added.
                    if (line.size() >= longestline) {
                        sink.problem(number + 1, "a line longer than " + std::to_string(longestline) + " bytes");
                        return;
                    }
                    line += char(ch);
                }
                number++;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                // A UTF-8 byte order mark would count as a character and push every place on the
                // first line one to the right.
                if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
                // Blank lines give no record but have been counted, so problems still name the
                // line an editor shows.
                if (line.find_first_not_of(' ') == std::string::npos) continue;
                // Where each character starts, so that places count characters.
                std::vector<size_t> starts;
                for (size_t at = 0; at < line.size();) {
                    starts.push_back(at);
                    tesk::getutf8(line, at);
                }
                // The line's end stands as one more start, so that the last character has an end
                // and a place past the line can be looked up.
                starts.push_back(line.size());
                const size_t chars = starts.size() - 1;
                for (size_t c = 0; c < columns.size(); c++) {
                    // Columns count from 1 and include their last place. In "Åke  Oslo" places 6
                    // to 9 give a = 5 and b = 9, which are bytes 6 to 10, "Oslo". On a line too
                    // short both stop at its end and the cell is empty.
                    const size_t a = std::min(size_t(columns[c].first - 1), chars);
                    const size_t b = std::min(size_t(columns[c].last), chars);
                    std::string cell = line.substr(starts[a], starts[b] - starts[a]);
                    const size_t first = cell.find_first_not_of(' ');
                    cell = first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1);
                    cells[c] = cell;
                }
                sink.row(cells, number);
            }
            // fgetc returns EOF for a read error as well as at the end; without this question a
            // file read in part would pass for a whole one.
            if (std::ferror(in.get())) sink.problem(number, "the file could not be read to its end");
        },
        rebuilt);
}

bool exportdbf(const std::string& path, const Form& form, Store& store, int codepage, std::string& why, long& rows,
               int& written) {
    const std::vector<std::string> names = columnnames(form);
    std::vector<DbfColumn> columns;
    for (size_t i = 0; i < form.fields.size(); i++) {
        const Field& f = form.fields[i];
        // Every field starts as a character column of its own width, and the cases below change
        // the kinds that have a type of their own.
        DbfColumn c{names[i], 'C', fieldchars(f), 0, true};
        switch (f.kind) {
        case Kind::money:
        case Kind::computed: c.type = 'N', c.length = 12, c.decimals = 2; break;
        case Kind::yesno: c.type = 'L', c.length = 1; break;
        case Kind::date:
        case Kind::today:
        case Kind::longdate: c.type = 'D', c.length = 8; break;
        default:
            // In the table a note is a memo column, whose 10 characters only point to the text
            // kept apart.
            if (f.lines) c.type = 'M', c.length = 10;
            break;
        }
        columns.push_back(c);
    }
    // The PC's pages are written by their own tables; the Windows ones are read, not written.
    if (codepage && codepage != utf8page && !tesk::codepagechars(codepage)) {
        why = "a table is written in one of the PC's code pages or in UTF-8, not in code page " +
              std::to_string(codepage);
        return false;
    }
    DbfWriter out(columns);
    std::vector<std::string> cells(form.fields.size());
    const auto cellsof = [&](const Record& r) {
        for (size_t i = 0; i < form.fields.size(); i++) cells[i] = tocsv(form.fields[i], r.values[i]);
    };
    // The whole store is measured before the file is opened, because the code page depends on
    // whether every character can be written in it.
    store.each([&](const Record& r) {
        cellsof(r);
        out.measure(cells);
    });
    // The page asked for comes first, then the form's own, then 437.
    written = codepage ? codepage : form.codepage ? form.codepage : 437;
    if (const char32_t c = out.unshown(written)) {
        // A page that was asked for is kept to, so a character it lacks ends the export before any
        // file is opened. One chosen here gives way to UTF-8 instead.
        if (codepage) {
            std::string ch;
            tesk::pututf8(ch, c);
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
            why = "code page " + std::to_string(codepage) + " has no " + ch + " (" + code + "), which a record holds";
            return false;
        }
        written = utf8page;
    }
    rows = 0;
    bool ok = out.open(path, written);
    store.each([&](const Record& r) {
        // each cannot be stopped from inside, so once opening or a record has failed the rest are
        // passed over.
        if (!ok) return;
        cellsof(r);
        ok = out.add(cells);
        rows++;
    });
    // commit is reached only if the opening and every record went well.
    if (!(ok && out.commit())) {
        why = out.reason();
        return false;
    }
    return true;
}

}  // namespace cardfile

// Form files: a data-entry form as text (its pages' screen designs and its fields),
// read with every error placed by line and column, and written back.
// docs/formfile.md describes the format.
#pragma once

#include <string>
#include <vector>

#include <tesk/design/design.h>

namespace cardfile {

// date and today are MM/DD/YY, years 1950-2049; longdate is MM/DD/YYYY.
enum class Kind { text, upper, digits, phone, date, money, state, yesno, today, computed, choice, lookup, longdate };

// The name a kind has in a form file, and back (false for an unknown name).
const char* kindname(Kind k);
bool kindbyname(const std::string& name, Kind& k);
// Kinds a clerk may type a search prefix into.
bool searchable(Kind k);
// Kinds kept as whole numbers (cents, or 1 and 0) rather than text.
bool numeric(Kind k);

struct Term {
    bool minus = false;
    std::string field;
};

struct Field {
    std::string name;
    int page = 1;
    int col = 0, row = 0;
    int width = 0;      // columns shown
    bool wide = false;  // 80 characters kept, scrolled through width columns
    Kind kind = Kind::text;
    std::string initial;  // UTF-8
    std::string help;     // UTF-8
    std::string label;    // UTF-8: what a screen reader hears it called; empty: the screen's text
    bool search = false;
    std::vector<Term> terms;  // computed money: the sum of these
    int line = 0;             // where it was defined, for messages
    bool required = false;
    std::string least, most;           // money, digits and dates: the bounds, written as in CSV; empty: none
    int lines = 0;                     // a text field of several rows (a note); 0: one
    std::vector<std::string> choices;  // a choice field's values, UTF-8
    std::string lookupform;            // a lookup field: the form file (as written) ...
    std::string lookupfield;           // ... and its searched field whose values it takes
};

// A column of the list of matches.
struct ListColumn {
    std::string field;
    int width = 0;
    std::string heading;  // UTF-8; empty: the field's label on its page
};

// A field's place in a line of fixed-width text: its first and last characters, from 1.
struct FixedColumn {
    std::string field;
    int first = 0, last = 0;
};

// A report's column: a field, its width on paper and its heading (the field's name
// when none is given).
struct ReportColumn {
    std::string field;
    int width = 0;
    std::string heading;  // UTF-8
};

// One key of a report's order.
struct ReportOrder {
    std::string field;
    bool descending = false;
};

// A report, labels or a letter: records selected, ordered and laid out on pages.
// Texts hold {field} places, and {title}, {date}, {page}, {pages} in headers and footers.
struct Report {
    enum Kind { list, labels, letter } kind = list;
    std::string name;
    std::string title;                  // UTF-8; a list's title
    std::vector<ReportColumn> columns;  // a list's columns
    std::vector<ReportOrder> order;     // empty: as stored (by id)
    std::string selectfield;            // empty: every record
    std::string selectprefix;           // ... else those whose value starts so (any case)
    std::string group;                  // a list's group field; empty: none
    std::vector<std::string> sums;      // money, computed or digits fields summed per group and in all
    std::string header = "{title}  {date}";
    std::string footer = "Page {page} of {pages}";
    int length = 66;                 // lines a page
    std::vector<std::string> lines;  // a label's lines
    int across = 1;                  // labels side by side
    int labelwidth = 0;              // characters a label; 0: 80 across the page
    int labelheight = 0;             // lines a label, its gap below included; 0: its lines and one
    std::string letterfile;          // a letter's text file, as written
    std::string text;                // ... and its text, UTF-8
    std::string letterproblem;       // why the text could not be read; empty when it was
    int line = 0;                    // where it was defined
};

struct Page {
    int number = 0;
    std::string designfile;  // as written, relative to the form file; empty when inline
    std::string design;      // the design's text
    int designline = 0;      // the form file's line of the design's first line, when inline
    tesk::ScreenImage image{};
};

struct Form {
    std::string table;
    std::string title;
    int codepage = 0;         // the PC's code page it runs in, its designs' codes; 0: the clerk's (437's codes)
    bool pageline = false;    // named by the form's own codepage line, not by its designs
    bool advance = false;     // a full field moves on to the next by itself
    std::vector<Page> pages;  // page 1, then page 2 if there is one
    std::vector<Field> fields;
    std::vector<ListColumn> list;  // empty: no list line (the searched fields are listed)
    int listline = 0;
    std::vector<FixedColumn> columns;  // a fixed-width text's columns; empty: no columns line
    int columnsline = 0;
    std::vector<Report> reports;  // reports, labels and letters, in the file's order
};

struct FormError {
    std::string file;
    int line = 0, column = 0;  // from 1; column in characters
    std::string message;
};

// Reads the form file at path (designs by file name relative to it); false with every
// error found, in order, when the form is bad.
bool readform(const std::string& path, Form& form, std::vector<FormError>& errors);
// The same over text already read; dir is where designs named by file are looked for.
bool parseform(const std::string& text, const std::string& filename, const std::string& dir, Form& form,
               std::vector<FormError>& errors);
// A form file that reads back as the same form.
std::string writeform(const Form& form);

// Where a lookup field's form file is: as written, relative to the form file's folder.
std::string lookuppath(const std::string& formpath, const Field& f);

// Fixed-width columns written "NAME FIRST-LAST, NAME FIRST-LAST ..." (commas optional),
// the places counted in characters from 1: empty when good, otherwise why not. The
// names are checked against a form by checkcolumns: empty, or the first unknown name's why.
std::string parsecolumns(const std::string& text, std::vector<FixedColumn>& columns);
std::string checkcolumns(const Form& form, const std::vector<FixedColumn>& columns);

// "FILE:LINE:COLUMN: message".
std::string describe(const FormError& e);

// The one width a kind allows, or 0 for any.
int fixedwidth(Kind k);

// The places a report's text names: "{field}" and the page's own ({title} ...), in order.
std::vector<std::string> placesin(const std::string& text);

// Field counts a form may have.
constexpr int maxfields = 100;

}  // namespace cardfile

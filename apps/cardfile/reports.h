// Reports, labels and letters from a form's definitions: the records selected and
// ordered by the engine, laid out on pages of text, then written as text, CSV or PDF,
// or handed page by page to the screen's preview and the PC's printer.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "formfile.h"
#include "store.h"

namespace cardfile {

// A page as laid out: its lines, UTF-8, no longer than the report's width.
struct ReportPage {
    int number = 0, pages = 0;  // from 1; pages: the report's count
    std::vector<std::string> lines;
};

// The report of that name in the form, or null.
const Report* findreport(const Form& form, const std::string& name);
// A report's width in characters: its columns', its labels', or a letter's 80.
int reportwidth(const Report& r);

// Lays the report out, reading the store twice: once to count the pages ({pages} in the
// footer), then to hand each page to f as it is done. Memory stays that of a page,
// whatever the number of records. today is the date in headers and letters.
void layout(const Form& form, const Report& r, Store& store, std::time_t today,
            const std::function<void(const ReportPage&)>& f);

// Writes the report to path by its extension: .pdf, .csv (a row a record, then a row per
// group and the total, marked in the first column), else text (UTF-8, pages between
// form feeds); "-" is text on standard output. False with why.
bool writereport(const Form& form, const Report& r, Store& store, const std::string& path, std::time_t today,
                 std::string& why, int& pages);

// The command line's --report: the report written, a line on standard output to say so.
int reportaction(const std::string& name, const std::string& to, const Form& form, Store& store);

}  // namespace cardfile

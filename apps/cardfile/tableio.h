// Records brought over from older systems and taken back to them: dBase tables and
// fixed-width text, through the same rules as a CSV file.
#pragma once

#include <string>
#include <vector>

#include "csvio.h"
#include "formfile.h"
#include "store.h"

namespace cardfile {

// A form file for a dBase table: a field for each column it can hold, laid out on its
// pages with a label beside each. Its text, or empty with why; what it holds said in
// summary (the fields, pages and the table's code page).
std::string makeform(const std::string& dbf, int codepage, std::string& why, std::string& summary);

// The field names a table's columns become, in order, made valid and unique; "" for
// a column no field holds.
std::vector<std::string> fieldnames(const std::vector<struct DbfColumn>& columns);

// A dBase table's live records added, all or none (as importcsv); deleted: how many
// were marked deleted and skipped. codepage: its text's page, 0 for the one it names.
long importdbf(const std::string& path, const Form& form, Store& store, int codepage, std::vector<CsvProblem>& problems,
               long& repeats, long& deleted, const CellCheck& check, bool* rebuilt = nullptr);
// Lines of fixed-width text added, each cut at the columns' places, all or none.
long importfixed(const std::string& path, const std::vector<FixedColumn>& columns, const Form& form, Store& store,
                 std::vector<CsvProblem>& problems, long& repeats, const CellCheck& check, bool* rebuilt = nullptr);

// Every record written to a dBase III table (a .dbt beside it for notes): in code page
// codepage when given (a character it lacks refuses the export), else in the form's page
// or 437, or in UTF-8, with a .cpg saying so, when that page lacks a character stored.
// written: the page it was written in (65001 for UTF-8).
bool exportdbf(const std::string& path, const Form& form, Store& store, int codepage, std::string& why, long& rows,
               int& written);

}  // namespace cardfile

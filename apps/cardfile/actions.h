// What cardfile does besides the clerk's screen, each to its end: the exit status
// returned, what was done said on standard output and what went wrong on standard error.
#pragma once

#include <string>
#include <vector>

#include "csvio.h"
#include "formfile.h"
#include "store.h"

namespace cardfile {

// "1 record", "2 records"; many given when the plural is not an s more.
std::string counted(long n, const std::string& one, const std::string& many = "");

// The form file read well: what it holds.
int checkaction(const std::string& formpath, const Form& form);
// Every page of the database checked, without opening it for the form.
int checkdbaction(const std::string& dbpath);
// A server's table for the form checked: its columns and types, every value held to
// its field's rule, the folded copies and the indexes.
int checkserveraction(const std::string& db, const Form& form);
// What an import reads besides CSV: a dBase table by its extension, in its own code page
// unless one is given; fixed-width text when columns are given.
struct ImportFrom {
    int dbfcodepage = 0;
    std::vector<FixedColumn> columns;
};
// The file's rows added as new records, all or none: a CSV file, a dBase table (.dbf)
// or fixed-width text.
// check: what the import asks of a cell besides its field's rule (a lookup's values).
int importaction(const std::string& file, const Form& form, Store& store, const std::string& dbpath,
                 const CellCheck& check, const ImportFrom& from = {});
// Every record written to a CSV file, or a dBase table when its name ends in .dbf.
int exportaction(const std::string& file, const Form& form, Store& store, int dbfcodepage = 0);
// A form file written for a dBase table, never over a file there.
int makeformaction(const std::string& dbf, const std::string& formpath, int codepage);

// Whether the file's name ends in .dbf, in any case.
bool isdbf(const std::string& path);

}  // namespace cardfile

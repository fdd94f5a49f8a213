// What cardfile does besides the clerk's screen, each to its end: the exit status
// returned, what was done said on standard output and what went wrong on standard error.
#pragma once

#include <string>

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
// The CSV file's rows added as new records, all or none.
// check: what the import asks of a cell besides its field's rule (a lookup's values).
int importaction(const std::string& csv, const Form& form, Store& store, const std::string& dbpath,
                 const CellCheck& check);
// Every record written to a CSV file.
int exportaction(const std::string& csv, const Form& form, Store& store);

}  // namespace cardfile

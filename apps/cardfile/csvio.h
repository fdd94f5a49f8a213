// CSV files in and out: RFC 4180, UTF-8, a header row of field names.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formfile.h"
#include "store.h"

namespace cardfile {

struct CsvProblem {
    long line = 0;  // where the row starts, from 1
    std::string reason;
};

// Adds every row as a new record in one transaction; with any bad row nothing is
// added and every bad row is in problems. Returns the rows added, and in repeats how
// many of them were the same as a record stored before.
// A value a field's own rule cannot judge (a lookup's, which another form's database
// holds): empty when it is allowed, otherwise why not; it may spell value as it is kept.
using CellCheck = std::function<std::string(size_t field, std::string& value)>;
// rebuilt, when given: whether the store built its indexes once after the load.
long importcsv(const std::string& path, const Form& form, Store& store, std::vector<CsvProblem>& problems,
               long& repeats, const CellCheck& check = {}, bool* rebuilt = nullptr);
// An import from a file of another kind: its rows given as CSV would give them (each
// cell as a CSV file writes it), held to the same rules, all or nothing.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Where each cell goes: a field's index, or -1 for a column left out.
    virtual void columns(std::vector<int> fields) = 0;
    // The header's names, mapped to fields as a CSV header's are.
    virtual void header(const std::vector<std::string>& names, long line) = 0;
    virtual void row(std::vector<std::string>& cells, long line) = 0;
    virtual void problem(long line, std::string why) = 0;
};
// Adds the rows feed gives as one transaction, as importcsv does; expected: about how
// many. A StoreError or DbfError thrown by feed goes to the caller, nothing added.
long importrows(const Form& form, Store& store, std::vector<CsvProblem>& problems, long& repeats,
                const CellCheck& check, long expected, const std::function<void(RowSink&)>& feed,
                bool* rebuilt = nullptr);

// Writes every record; false with why when the file cannot be written.
bool exportcsv(const std::string& path, const Form& form, Store& store, std::string& why, long& rows);

}  // namespace cardfile

// What the two engines share and the program above them does not see: the names they
// give tables and columns, the fold's bookkeeping, and each engine's opening.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store.h"

namespace cardfile {

// For the engines, which keep the same tables: "name" with any " doubled, an identifier
// SQL cannot mistake for anything else; and the column of a searched field's folded copy.
std::string ident(const std::string& name);
std::string keyname(const Column& c);

// Which fold made a table's folded copies, kept by the engines in a table of their own
// (foldtable, a row per form's table); a table without a row was folded by the first.
constexpr int foldnumber = 2;
constexpr const char* foldtable = "cardfile_fold";

// A load of at least this many rows builds the indexes once after it where it may,
// rather than keeping them up row by row; a smaller one gains nothing by it.
constexpr long bigload = 1000;

// The SQLite file at path, created when missing (unless it cannot be written), its
// table made or extended for the columns. Throws StoreError with a message for the
// clerk when the file is not a database, is damaged or cannot be opened.
std::unique_ptr<Store> opensqlite(const std::string& path, const std::string& table,
                                  const std::vector<Column>& columns);

// The PostgreSQL database conninfo names, through libpq (its environment honoured).
std::unique_ptr<Store> openpostgres(const std::string& conninfo, const std::string& table,
                                    const std::vector<Column>& columns);

}  // namespace cardfile

// What the two SQL engines write alike, each with its own placeholders: the select list,
// the insert, the ranges of a search's criteria, a position held to a prefix's range, and
// the folded key a searched value is stored with.
#pragma once

#include <string>
#include <vector>

#include "store.h"

namespace cardfile {

// A statement's placeholders in order: SQLite's "?", or PostgreSQL's "$1", "$2" ...
// numbered from first.
class Marks {
public:
    static Marks question() { return Marks(0); }
    static Marks numbered(int first) { return Marks(first); }
    std::string next() { return n_ ? "$" + std::to_string(n_++) : "?"; }
    // The number the next one takes (numbered marks).
    int number() const { return n_; }

private:
    explicit Marks(int first) : n_(first) {}
    int n_;
};

// SELECT id, version and each column (NULL for one the table lacks) FROM the table.
std::string selectlist(const std::string& table, const std::vector<Column>& columns, const std::vector<bool>& present);

// INSERT INTO the table: version 1, each column and a searched one's folded key.
std::string insertsql(const std::string& table, const std::vector<Column>& columns, Marks& marks);

// " AND KEY >= MARK AND KEY < MARK" for each criterion after the first (its prefix and the
// prefix's upper bound are bound there, in that order).
std::string otherranges(const std::vector<Criterion>& criteria, const std::vector<Column>& columns, Marks& marks);

// A search's position held to the first criterion's range (prefix up to its upper bound top),
// so that the seek stays inside it.
Position heldto(Position at, const std::string& prefix, const std::string& top, bool backward);

// What a searched value is stored with beside it: text folded, nothing else.
Value keyof(const Value& v);

}  // namespace cardfile

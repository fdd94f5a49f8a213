// What the two SQL engines do alike: the text of the statements over a form's table, each
// engine giving only how it spells a few things (Dialect); a search's position held to a
// prefix's range; and the folded key a searched value is stored with.
#pragma once

#include <string>
#include <vector>

#include "store.h"

namespace cardfile {

// How an engine spells what the statements share.
struct Dialect {
    char mark;            // before a value's number: '?' as in ?1, '$' as in $1
    const char* integer;  // a field's column, as a number
    const char* text;     // and as text
    const char* bytes;    // after text to be compared byte by byte ("" where all text is)
    const char* same;     // a guard's comparison, which takes NULL as a value
    const char* id;       // the id column: the primary key that numbers new rows
    const char* keyed;    // after a folded copy in its index ("" where the row's id ends every entry)
};

// The statements over one form's table, as one engine writes them. present is which of
// the form's columns the table has, as the engine last learned it (a field it lacks reads
// as NULL); both are the engine's own, and outlive this.
class TableSql {
public:
    TableSql(const Dialect& d, const std::string& table, const std::vector<Column>& columns,
             const std::vector<bool>& present)
        : d_(d), table_(table), columns_(columns), present_(present) {}

    // The nth value's place in a statement; n moves on past it. Two in one chain of +
    // could be numbered in either order: the places go in by append, one after another.
    std::string mark(int& n) const;

    // Whether the table has every criterion's field (one it lacks holds nothing to find).
    bool has(const std::vector<Criterion>& criteria) const;

    // The table's id, version and every column (or those marked in read; NULL for one
    // the table lacks), then also (a search's key), as a statement's start.
    std::string select(const std::vector<bool>& read = {}, const std::string& also = "") const;
    // The criteria from the one at `from` on, each held to its prefix's range (values: its
    // prefix and the prefix's upper bound), each after " AND ".
    std::string within(const std::vector<Criterion>& criteria, size_t from, int& n) const;
    // Browsing: the records after an id, or before it, by id (values: the id, how many).
    std::string browse(bool backward) const;
    std::string load() const;  // the record of an id
    std::string each() const;  // every record, by id
    // The first of each folded value from a prefix's on, and its value (values: the
    // folded prefix, how many).
    std::string values(size_t column) const;
    // For a report: the records that meet the criteria (values: each one's two bounds),
    // those columns marked in read, in the keys' order and then the id's.
    std::string sorted(const std::vector<Criterion>& criteria, const std::vector<SortKey>& keys,
                       const std::vector<bool>& read) const;

    // What a new row is given, in this order: its version, then each column, a searched
    // one followed by its folded copy.
    std::string inserted() const;
    std::string insert() const;  // a new row (values: as inserted names them, from the first column)
    // A change of the columns marked in which (values from the first'th: each as inserted
    // has them, the id, and then each one's value as the clerk loaded it), guarded by them.
    std::string update(const std::vector<bool>& which, int first = 1) const;
    // A record removed unless changed since (values from the first'th: the id, the version).
    std::string remove(int first = 1) const;
    // id, version and every column, as a change returns the row.
    std::string returned() const;

    // The table made, and grown by a column and by a searched field's folded copy.
    std::string create() const;
    std::string addcolumn(const Column& c) const;
    std::string addkey(const Column& c) const;
    // A newly searched field's folded copies filled in: the rows with a value (id and
    // value), and a copy put in (values: the copy, the id).
    std::string unfolded(const Column& c) const;
    std::string putkey(const Column& c) const;
    std::string indexname(const Column& c) const;
    std::string makeindex(const Column& c) const;
    std::string dropindex(const Column& c) const;

private:
    // A criterion's folded copy from its prefix up to the prefix's upper bound.
    std::string range(const Criterion& c, int& n) const;

    const Dialect d_;
    const std::string& table_;
    const std::vector<Column>& columns_;
    const std::vector<bool>& present_;
};

// A search's position held to the first criterion's range (prefix up to its upper bound top),
// so that the seek stays inside it.
Position heldto(Position at, const std::string& prefix, const std::string& top, bool backward);

// What a searched value is stored with beside it: text folded, nothing else.
Value keyof(const Value& v);

}  // namespace cardfile

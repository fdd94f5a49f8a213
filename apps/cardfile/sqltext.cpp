/*
 * Builds the SQL text for one card table and runs none of it. Each parameter marker takes its
 * number from a counter that helpers receive by reference, so the order in which pieces are
 * appended is the order in which callers must bind values. The row-reading queries share one
 * select list, and searched columns carry a second, folded key column that ranges and sorting use.
 * Two free functions at the end prepare values for those keys: one clamps a paging position, the
 * other folds text.
 */
#include "sqltext.h"

#include <climits>

#include "engine.h"
#include "fold.h"

namespace cardfile {

std::string TableSql::mark(int& n) const { return d_.mark + std::to_string(n++); }

// A false result means some criterion names a column the table lacks; range() doesn't check this
// itself and would name the missing column.
bool TableSql::has(const std::vector<Criterion>& criteria) const {
    for (const Criterion& c : criteria)
        if (!present_[c.column]) return false;
    return true;
}

std::string TableSql::select(const std::vector<bool>& read, const std::string& also) const {
    std::string sql = "SELECT id, version";
    // Absent or unread columns become NULL rather than being dropped, so column i is at result
    // position i + 2 in every query. An empty read list means all columns.
    for (size_t i = 0; i < columns_.size(); i++)
        sql += present_[i] && (read.empty() || read[i]) ? ", " + ident(columns_[i].name) : ", NULL";
    return sql + also + " FROM " + ident(table_);
}

// Half-open: binds the lower bound first, then the exclusive upper bound.
std::string TableSql::range(const Criterion& c, int& n) const {
    const std::string k = ident(keyname(columns_[c.column]));
    std::string sql = k + " >= ";
    return sql.append(mark(n)).append(" AND ").append(k).append(" < ").append(mark(n));
}

// Every term starts with AND, so the text must follow an existing condition. Criteria before from
// are left out, and numbering continues from n.
std::string TableSql::within(const std::vector<Criterion>& criteria, size_t from, int& n) const {
    std::string sql;
    for (size_t i = from; i < criteria.size(); i++) sql += " AND " + range(criteria[i], n);
    return sql;
}

std::string TableSql::browse(bool backward) const {
    int n = 1;
    std::string sql = select();
    // The strict comparison leaves out the boundary id itself. Backward pages arrive in descending
    // id order.
    sql.append(backward ? " WHERE id < " : " WHERE id > ").append(mark(n));
    sql.append(backward ? " ORDER BY id DESC LIMIT " : " ORDER BY id LIMIT ").append(mark(n));
    return sql;
}

std::string TableSql::load() const {
    int n = 1;
    return select() + " WHERE id = " + mark(n);
}

std::string TableSql::each() const { return select() + " ORDER BY id"; }

std::string TableSql::values(size_t column) const {
    const std::string k = ident(keyname(columns_[column]));
    int n = 1;
    // Spellings that fold to one key form a single group, and min() picks one of them to show.
    std::string sql = "SELECT " + k + ", min(" + ident(columns_[column].name) + ") FROM " + ident(table_);
    sql.append(" WHERE ").append(k).append(" >= ").append(mark(n)).append(" AND ").append(k).append(" <> ''");
    return sql.append(" GROUP BY ").append(k).append(" ORDER BY ").append(k).append(" LIMIT ").append(mark(n));
}

std::string TableSql::sorted(const std::vector<Criterion>& criteria, const std::vector<SortKey>& keys,
                             const std::vector<bool>& read) const {
    int n = 1;
    std::string sql = select(read);
    for (size_t i = 0; i < criteria.size(); i++) sql += (i ? " AND " : " WHERE ") + range(criteria[i], n);
    sql += " ORDER BY ";
    for (const SortKey& k : keys) {
        if (!present_[k.column]) continue;
        const Column& c = columns_[k.column];
        sql +=
            ident(c.searched ? keyname(c) : c.name) + (c.integer ? "" : d_.bytes) + (k.descending ? " DESC, " : ", ");
    }
    // The closing id breaks ties, and keeps the clause valid when every sort key was skipped.
    return sql + "id";
}

std::string TableSql::inserted() const {
    std::string sql = "version";
    for (const Column& c : columns_) {
        sql += ", " + ident(c.name);
        if (c.searched) sql += ", " + ident(keyname(c));
    }
    return sql;
}

// Markers must follow the column order of inserted(): with a searched column A and then a plain B,
// bind A, A's key, B as 1, 2, 3.
std::string TableSql::insert() const {
    int n = 1;
    std::string sql = "INSERT INTO " + ident(table_) + " (" + inserted() + ") VALUES (1";
    for (const Column& c : columns_) {
        sql.append(", ").append(mark(n));
        if (c.searched) sql.append(", ").append(mark(n));
    }
    return sql + ")";
}

std::string TableSql::update(const std::vector<bool>& which, int first) const {
    int n = first;
    std::string sql = "UPDATE " + ident(table_) + " SET version = version + 1";
    for (size_t i = 0; i < columns_.size(); i++) {
        if (!which[i]) continue;
        sql.append(", ").append(ident(columns_[i].name)).append(" = ").append(mark(n));
        if (columns_[i].searched) sql.append(", ").append(ident(keyname(columns_[i]))).append(" = ").append(mark(n));
    }
    sql.append(" WHERE id = ").append(mark(n));
    // The old values are bound last, so a row changed meanwhile in a chosen column matches
    // nothing. For one searched column and first = 1: new value 1, key 2, id 3, old value 4.
    for (size_t i = 0; i < columns_.size(); i++)
        if (which[i]) sql.append(" AND ").append(ident(columns_[i].name)).append(d_.same).append(mark(n));
    return sql;
}

// A row whose version has moved on is not deleted.
std::string TableSql::remove(int first) const {
    int n = first;
    std::string sql = "DELETE FROM " + ident(table_) + " WHERE id = ";
    return sql.append(mark(n)).append(" AND version = ").append(mark(n));
}

std::string TableSql::returned() const {
    std::string sql = "id, version";
    for (const Column& c : columns_) sql += ", " + ident(c.name);
    return sql;
}

// Creates just id and version; the rest come from addcolumn() and addkey().
std::string TableSql::create() const {
    return "CREATE TABLE IF NOT EXISTS " + ident(table_) + " (id " + d_.id + ", version " + d_.integer +
           " NOT NULL DEFAULT 1)";
}

std::string TableSql::addcolumn(const Column& c) const {
    return "ALTER TABLE " + ident(table_) + " ADD COLUMN " + ident(c.name) + " " + (c.integer ? d_.integer : d_.text);
}

std::string TableSql::addkey(const Column& c) const {
    return "ALTER TABLE " + ident(table_) + " ADD COLUMN " + ident(keyname(c)) + " " + d_.text + d_.bytes;
}

std::string TableSql::unfolded(const Column& c) const {
    return "SELECT id, " + ident(c.name) + " FROM " + ident(table_) + " WHERE " + ident(c.name) + " IS NOT NULL";
}

// Leaves version alone, so filling in a key doesn't make a version held for remove() stale.
std::string TableSql::putkey(const Column& c) const {
    int n = 1;
    std::string sql = "UPDATE " + ident(table_) + " SET " + ident(keyname(c)) + " = ";
    return sql.append(mark(n)).append(" WHERE id = ").append(mark(n));
}

// dropindex() gives no table, so the prefix keeps equal column names in two tables apart.
std::string TableSql::indexname(const Column& c) const { return table_ + "__" + c.name; }

std::string TableSql::makeindex(const Column& c) const {
    return "CREATE INDEX IF NOT EXISTS " + ident(indexname(c)) + " ON " + ident(table_) + " (" + ident(keyname(c)) +
           d_.keyed + ")";
}

std::string TableSql::dropindex(const Column& c) const { return "DROP INDEX IF EXISTS " + ident(indexname(c)); }

// Clamps a position to the keys from prefix to top, choosing the id by direction. With prefix "ab"
// and top "ac", key "b" becomes {"ac", 0} backward but {"ac", INT64_MAX} forward, past every id
// under that key.
Position heldto(Position at, const std::string& prefix, const std::string& top, bool backward) {
    if (at.key < prefix) at = {prefix, backward ? INT64_MIN : 0};
    if (at.key > top) at = {top, backward ? 0 : INT64_MAX};
    return at;
}

// Anything but text yields an empty value, not a folded key.
Value keyof(const Value& v) {
    if (const auto* t = std::get_if<std::string>(&v)) return fold(*t);
    return std::monostate{};
}

}  // namespace cardfile

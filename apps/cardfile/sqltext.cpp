#include "sqltext.h"

#include <climits>

#include "engine.h"
#include "fold.h"

namespace cardfile {

std::string selectlist(const std::string& table, const std::vector<Column>& columns, const std::vector<bool>& present) {
    std::string sql = "SELECT id, version";
    for (size_t i = 0; i < columns.size(); i++) sql += present[i] ? ", " + ident(columns[i].name) : ", NULL";
    return sql + " FROM " + ident(table);
}

std::string insertsql(const std::string& table, const std::vector<Column>& columns, Marks& marks) {
    std::string sql = "INSERT INTO " + ident(table) + " (version", values = "1";
    for (const Column& c : columns) {
        sql += ", " + ident(c.name);
        values += ", " + marks.next();
        if (c.searched) {
            sql += ", " + ident(keyname(c));
            values += ", " + marks.next();
        }
    }
    return sql + ") VALUES (" + values + ")";
}

std::string otherranges(const std::vector<Criterion>& criteria, const std::vector<Column>& columns, Marks& marks) {
    std::string sql;
    for (size_t i = 1; i < criteria.size(); i++) {
        const std::string k = ident(keyname(columns[criteria[i].column]));
        sql.append(" AND ").append(k).append(" >= ").append(marks.next());
        sql.append(" AND ").append(k).append(" < ").append(marks.next());
    }
    return sql;
}

Position heldto(Position at, const std::string& prefix, const std::string& top, bool backward) {
    if (at.key < prefix) at = {prefix, backward ? INT64_MIN : 0};
    if (at.key > top) at = {top, backward ? 0 : INT64_MAX};
    return at;
}

Value keyof(const Value& v) {
    if (const auto* t = std::get_if<std::string>(&v)) return fold(*t);
    return std::monostate{};
}

}  // namespace cardfile

// Which engine a --db names, and how a connection string may be shown.
#include "store.h"

#include "engine.h"

namespace cardfile {

namespace {

bool startswith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool isuri(const std::string& db) { return startswith(db, "postgresql://") || startswith(db, "postgres://"); }

// A URI without the password of its user part and without any password=... parameter.
std::string shownuri(std::string u) {
    const size_t from = u.find("://") + 3;
    const size_t end = std::min(u.find_first_of("/?", from), u.size());
    const size_t at = u.rfind('@', end - 1);
    if (at != std::string::npos && at >= from) {
        const size_t colon = u.find(':', from);
        if (colon < at) u.erase(colon, at - colon);
    }
    const size_t q = u.find('?');
    if (q == std::string::npos) return u;
    std::string out(u, 0, q);
    char sep = '?';
    for (size_t i = q + 1; i <= u.size();) {
        const size_t amp = std::min(u.find('&', i), u.size());
        if (amp > i && u.compare(i, 9, "password=") != 0) {
            out += sep;
            out.append(u, i, amp - i);
            sep = '&';
        }
        i = amp + 1;
    }
    return out;
}

// key=value words without password=..., a value quoted '...' with \ escapes or bare.
std::string shownwords(const std::string& w) {
    std::string out;
    size_t i = 0;
    while (i < w.size()) {
        while (i < w.size() && w[i] == ' ') i++;
        const size_t start = i;
        while (i < w.size() && w[i] != '=' && w[i] != ' ') i++;
        const std::string key = w.substr(start, i - start);
        while (i < w.size() && w[i] == ' ') i++;
        if (i < w.size() && w[i] == '=') {
            i++;
            while (i < w.size() && w[i] == ' ') i++;
            if (i < w.size() && w[i] == '\'') {
                for (i++; i < w.size() && w[i] != '\''; i++)
                    if (w[i] == '\\') i++;
                i++;
            } else {
                while (i < w.size() && w[i] != ' ') i++;
            }
        }
        if (key != "password" && i > start) {
            if (!out.empty()) out += ' ';
            out.append(w, start, std::min(i, w.size()) - start);
        }
    }
    return out;
}

}  // namespace

std::string ident(const std::string& name) {
    std::string q = "\"";
    for (const char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

std::string keyname(const Column& c) { return c.name + "__key"; }

std::string withoutpassword(const std::string& db) {
    if (isuri(db)) return shownuri(db);
    if (startswith(db, "postgresql:")) return "postgresql:" + shownwords(db.substr(11));
    return db;
}

std::unique_ptr<Store> openstore(const std::string& db, const std::string& table, const std::vector<Column>& columns) {
    if (isuri(db)) return openpostgres(db, table, columns);
    if (startswith(db, "postgresql:")) return openpostgres(db.substr(11), table, columns);
    return opensqlite(db, table, columns);
}

}  // namespace cardfile

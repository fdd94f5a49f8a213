// Which engine a --db names, and how a connection string may be shown.
#include "store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine.h"

#include <sys/random.h>

#include <cerrno>

namespace cardfile {

namespace {

bool startswith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool isuri(const std::string& db) { return startswith(db, "postgresql://") || startswith(db, "postgres://"); }

// The keys libpq keeps secret (those it would show as "*": password, sslpassword).
bool secretkey(const std::string& key) {
    // The list is asked of libpq once, on the first call, and kept for the life of the program, so
    // a secret key that a newer libpq adds is left out without a change here.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        if (PQconninfoOption* all = PQconndefaults()) {
            for (const PQconninfoOption* o = all; o->keyword; o++)
                if (o->dispchar && std::string(o->dispchar) == "*") k.emplace_back(o->keyword);
            PQconninfoFree(all);
        }
        // PQconndefaults gives null when it cannot build its list. The two names then stand in, as
        // an empty list would let a password be shown.
        if (k.empty()) k = {"password", "sslpassword"};
        return k;
    }();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// %XX as libpq decodes a URI's keys; a bad escape is kept as it stands.
std::string decoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // Both digits must lie inside the string before they are read. "%70assword" comes out as
        // "password", so a key cannot hide its name behind an escape, while "50%" keeps its
        // percent sign.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit((unsigned char)s[i + 1]) &&
            std::isxdigit((unsigned char)s[i + 2])) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A URI without the password of its user part and without any parameter whose key,
// decoded, is a secret one.
std::string shownuri(const std::string& u) {
    // u must hold "://", as isuri makes sure: from is where the user part or the host begins.
    const size_t from = u.find("://") + 3;
    const size_t end = std::min(u.find_first_of("/?", from), u.size());
    std::string out = u.substr(0, end);
    // The last @ before the path ends the user part, so a password with a bare @ in it goes whole.
    const size_t at = out.rfind('@');
    if (at != std::string::npos && at >= from) {
        const size_t colon = out.find(':', from);
        if (colon < at) out.erase(colon, at - colon);
    }
    const size_t q = u.find('?', end);
    out.append(u, end, std::min(q, u.size()) - end);
    if (q == std::string::npos) return out;
    char sep = '?';
    // The last word has no & after it: amp is then the size, and i = amp + 1 ends the loop. sep
    // turns to & only once a word is kept, so dropping the first leaves no stray mark.
    for (size_t i = q + 1; i <= u.size();) {
        const size_t amp = std::min(u.find('&', i), u.size());
        const std::string word = u.substr(i, amp - i);
        if (!word.empty() && !secretkey(decoded(word.substr(0, word.find('='))))) {
            out += sep;
            out += word;
            sep = '&';
        }
        i = amp + 1;
    }
    return out;
}

// key=value words as libpq reads them, again without the secret ones; words it cannot
// read are shown as nothing at all, as they might hold one.
std::string shownwords(const std::string& w) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(w.c_str(), &error);
    PQfreemem(error);
    if (!options) return "";
    std::string out;
    for (const PQconninfoOption* o = options; o->keyword; o++) {
        // libpq lists every key it knows here, and those the words did not give have no value.
        if (!o->val || secretkey(o->keyword)) continue;
        const std::string v = o->val;
        if (!out.empty()) out += ' ';
        out += std::string(o->keyword) + '=';
        // An empty value, or one with a blank, quote or backslash, is quoted so that the result
        // still reads as key=value words: o'hara is shown as 'o\'hara'.
        if (!v.empty() && v.find_first_of(" '\\\t\n") == std::string::npos) {
            out += v;
            continue;
        }
        out += '\'';
        for (const char c : v) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
        out += '\'';
    }
    PQconninfoFree(options);
    return out;
}

}  // namespace

// A quote inside the name is doubled, as SQL asks: a"b becomes "a""b", and the name cannot end
// early.
std::string ident(const std::string& name) {
    std::string q = "\"";
    for (const char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

// Brings a row already saved as done to the values now wanted. Every column is marked and guarded
// by done.values, so the update goes in only if nobody has changed the row since. Otherwise the
// clerk is told its number.
Record typedover(Store& store, const Record& done, const std::vector<Value>& values, const char* lost) {
    if (done.values == values) return done;
    Record again{done.id, done.version, values};
    if (store.update(again, std::vector<bool>(values.size(), true), done.values, nullptr) != Outcome::done)
        throw StoreError("it was saved as record " + std::to_string(done.id) + " before " + lost +
                         ", and changed by someone since; look at it again");
    return again;
}

// pending must hold a change, as it is read without a test. While the outcome stays unknown
// pending is kept, so a later call can ask again, until tooold gives it up.
std::optional<Record> settled(std::optional<Unclear>& pending, Learned l, const Record& found, Unclear::Kind kind,
                              int64_t id, const char* stillunknown) {
    if (l == Learned::unknown && tooold(*pending)) {
        // Its token may be gone: said once, and the store goes on.
        pending.reset();
        throw StoreUnknown(forgotten);
    }
    if (l == Learned::unknown) throw StoreUnknown(stillunknown);
    Unclear u = std::move(*pending);
    pending.reset();
    // The saved result answers this call only if it is the same kind of change to the same id.
    // Otherwise nothing is returned, and pending is empty either way.
    if (l != Learned::saved || u.kind != kind || u.id != id) return std::nullopt;
    u.result.id = found.id;
    u.result.version = found.version;
    return u.result;
}

// Only an unknown outcome is put in pending, for settled to take up later. A saved one takes its
// id and version from the row found.
Record committed(std::optional<Unclear>& pending, Unclear& u, Learned l, const Record& found,
                 const std::string& notsaved, const std::string& unknown) {
    switch (l) {
    case Learned::saved:
        u.result.id = found.id;
        u.result.version = found.version;
        return u.result;
    case Learned::notsaved: throw StoreError(notsaved);
    case Learned::unknown: break;
    }
    pending = u;
    throw StoreUnknown(unknown);
}

std::string keyname(const Column& c) { return c.name + "__key"; }

Token newtoken() {
    Token t;
    size_t got = 0;
    while (got < sizeof t.bytes) {
        // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from got until the token is full.
        const ssize_t n = ::getrandom(t.bytes + got, sizeof t.bytes - got, 0);
        if (n > 0) got += size_t(n);
        else if (errno != EINTR) throw StoreError("no random numbers from the system for the save's token");
    }
    return t;
}

std::string Token::hex() const {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (const unsigned char b : bytes) h.append({digits[b >> 4], digits[b & 15]});
    return h;
}

const char* const unknownoutcome =
    "the connection was lost as the change was committed, and whether it went in cannot be learned until the "
    "database server is back; do the same again then (it is looked up first and never made twice)";

const char* const forgotten =
    "an earlier change was left unknown for longer than its token is kept, and whether it went in can no longer be "
    "learned; look for it before doing it again";

const char* const notmade = "the connection to the database server was lost before the change was made; do it again";

std::string withoutpassword(const std::string& db) {
    // A URI also starts with "postgresql:", so it must be tried first, here and in openstore. The
    // 11 characters cut below are that prefix, which libpq's words do not have.
    if (isuri(db)) return shownuri(db);
    if (startswith(db, "postgresql:")) return "postgresql:" + shownwords(db.substr(11));
    return db;
}

bool isserver(const std::string& db) { return isuri(db) || startswith(db, "postgresql:"); }

std::unique_ptr<Store> openstore(const std::string& db, const std::string& table, const std::vector<Column>& columns) {
    if (isuri(db)) return openpostgres(db, table, columns);
    if (startswith(db, "postgresql:")) return openpostgres(db.substr(11), table, columns);
    return opensqlite(db, table, columns);
}

}  // namespace cardfile

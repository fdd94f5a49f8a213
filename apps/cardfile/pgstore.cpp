// The PostgreSQL engine, through libpq: the same table as the SQLite file's (a folded
// copy of each searched column, in byte order, indexed with the id), every statement
// prepared with its values bound, and a notice with every save to the clerks that have
// that record on the screen (a channel a record). Behind a pooler in transaction mode no
// session state is kept: statements go unnamed, and notices come by cardfile-relay.
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "engine.h"
#include "fold.h"
#include "relay.h"
#include "sqltext.h"
#include "store.h"

#include <tesk/text/cp437.h>

namespace cardfile {

namespace {

// libpq's messages run over lines and start with the severity; the clerk gets one line.
std::string oneline(const char* message) {
    // "ERROR:  no\n\tyes\n" becomes "no; yes": the newline adds "; ", the tab adds nothing after
    // that blank, and the separator left at the end is trimmed.
    std::string m = message ? message : "";
    for (const char* lead : {"FATAL:  ", "ERROR:  "})
        for (size_t at; (at = m.find(lead)) != std::string::npos;) m.erase(at, std::strlen(lead));
    std::string out;
    for (const char c : m) {
        if (c == '\n' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += out.back() == ';' ? " " : "; ";
        } else {
            out += c;
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
    return out;
}

// A server refusing a connection for want of a slot (SQLSTATE 53300) is there, and says
// so; its words are all a failed connection leaves.
constexpr const char* nomoreroom = "the database server has no room for another clerk";
bool full(PGconn* c) {
    const char* m = PQerrorMessage(c);
    for (const char* words : {"too many clients already", "remaining connection slots are reserved",
                              "too many connections for role", "too many connections for database"})
        if (std::strstr(m, words)) return true;
    return false;
}

// What a failed statement means to the clerk, by its SQLSTATE.
std::string failure(const PGresult* r, PGconn* c) {
    if (PQstatus(c) == CONNECTION_BAD) return "the connection to the database server was lost";
    const char* code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string what = primary ? primary : oneline(PQerrorMessage(c));
    const std::string s = code ? code : "";
    if (s == "57014") return "the database server took too long (the statement was stopped)";
    if (s == "55P03") return "the record is locked by another program; try again";
    if (s == "40001" || s == "40P01") return "the database was busy with another clerk's change; try again";
    if (s == "53100") return "the database server's disk is full";
    if (s == "53300") return nomoreroom;
    if (s == "25006") return "the database can only be read";
    if (s == "42501") return "the database refuses: " + what;
    if (s == "57P01" || s == "57P02") return "the database server is shutting down; try again in a moment";
    if (s == "57P03") return "the database server is starting up or shutting down; try again in a moment";
    if (s.rfind("57P", 0) == 0 || s.rfind("08", 0) == 0) return "the connection to the database server was lost";
    return what;
}

// The least text after every text that starts with the prefix, in valid UTF-8 (the
// server takes nothing else): the upper bound of the prefix's range, its last character
// one code point on.
std::string prefixbound(const std::string& prefix) {
    std::u32string cs;
    for (size_t i = 0; i < prefix.size();) cs.push_back(tesk::getutf8(prefix, i));
    while (!cs.empty() && cs.back() >= 0x10FFFF) cs.pop_back();
    std::string out;
    if (cs.empty()) {
        for (int i = 0; i < 8; i++) tesk::pututf8(out, 0x10FFFF);
        return out;
    }
    cs.back() = cs.back() == 0xD7FF ? 0xE000 : cs.back() + 1;
    for (const char32_t c : cs) tesk::pututf8(out, c);
    return out;
}

// Values go as text, each its own parameter.
struct Params {
    // text and null run side by side, one entry a parameter; a null keeps an empty text so that
    // the numbers stay in step.
    std::vector<std::string> text;
    std::vector<bool> null;
    Params& add(const Value& v) {
        if (const auto* n = std::get_if<int64_t>(&v)) text.push_back(std::to_string(*n)), null.push_back(false);
        else if (const auto* t = std::get_if<std::string>(&v)) text.push_back(*t), null.push_back(false);
        else text.emplace_back(), null.push_back(true);
        return *this;
    }
    Params& add(int64_t n) { return add(Value(n)); }
    Params& add(const std::string& t) { return add(Value(t)); }
    // The pointers lead into text, so the Params must outlive the call they are passed to and gain
    // no more values in between.
    std::vector<const char*> pointers() const {
        std::vector<const char*> p;
        for (size_t i = 0; i < text.size(); i++) p.push_back(null[i] ? nullptr : text[i].c_str());
        return p;
    }
};

// Owns one PGresult and clears it once. It can be moved but not copied, since two owners would
// clear the same result twice.
class Result {
public:
    explicit Result(PGresult* r = nullptr) : r_(r) {}
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result& operator=(Result&& o) noexcept {
        // The old result goes to o and is cleared when o is destroyed.
        std::swap(r_, o.r_);
        return *this;
    }
    ~Result() { PQclear(r_); }
    PGresult* get() const { return r_; }
    int rows() const { return PQntuples(r_); }
    bool null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), size_t(PQgetlength(r_, row, col)));
    }
    // Results come in text form. A NULL reads as an empty string and so as 0; where that matters,
    // ask null() first.
    int64_t integer(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }

private:
    PGresult* r_;
};

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

void quiet(void*, const char*) {}  // "already exists, skipping" and the like are for nobody

class PgStore final : public Store {
public:
    PgStore(const std::string& conninfo, const std::string& table, const std::vector<Column>& columns)
        : conninfo_(conninfo), table_(table), columns_(columns) {
        // A record's channel is this and its id, within the 63 bytes the server keeps.
        channel_ = ("cardfile " + table_).substr(0, 63 - 21) + " ";
        if (const char* r = std::getenv("CARDFILE_RELAY"); r && *r) relay_ = std::make_unique<RelayLink>(r);
        connect();
        try {
            Result ro = query("SELECT current_setting('transaction_read_only')");
            readonly_ = ro.text(0, 0) == "on";
            if (readonly_)
                why_ = standby_ ? "this server is a standby: saves need the primary"
                                : "the server takes no changes: it is set to read only";
            roles();
            learn();
        } catch (...) {
            PQfinish(c_);
            c_ = nullptr;
            throw;
        }
    }
    ~PgStore() override { PQfinish(c_); }

    bool readonly() const override { return readonly_; }
    std::string readonlywhy() const override { return why_; }
    std::string liveoff() const override {
        if (relay_ && relay_->fd() < 0) return "cardfile-relay does not answer on " + relay_->path();
        return liveoff_;
    }

    // Only the record on the screen is listened for, so a save wakes only the clerks
    // that show it.
    void showing(int64_t id) override {
        if (id == showing_) return;
        const int64_t was = showing_;
        showing_ = id;
        if (relay_) {
            relay_->want(id ? channel(id) : "");
            return;
        }
        if (!listens_ || PQstatus(c_) != CONNECTION_OK) return;
        std::string sql;
        if (was) sql += "UNLISTEN " + ident(channel(was)) + ";";
        if (id) sql += "LISTEN " + ident(channel(id));
        try {
            exec(sql);
        } catch (const StoreError&) {
            // Listened for again once the connection is back.
        }
    }
    bool hastable() override { return exists(); }

    void refold() override {
        if (readonly_ || !exists_ || tablefold() >= foldnumber) return;
        schemafirst();
    }

    // Searches, the list and exports from a standby, where one is named; saves, and the
    // loads that check them, on this one.
    void readfrom(const std::string& conninfo) {
        try {
            reader_ = std::make_unique<PgStore>(conninfo, table_, columns_);
        } catch (const StoreError& e) {
            throw StoreError("the server to read from (CARDFILE_READ_DB): " + std::string(e.what()));
        }
    }

    std::optional<Record> next(const std::vector<Criterion>& criteria, Position& at) override {
        if (reader_) return reader_->next(criteria, at);
        if (!exists()) return std::nullopt;
        for (const Criterion& c : criteria)
            if (!present_[c.column]) return std::nullopt;
        std::string key = "next";
        for (const Criterion& c : criteria) key += "_" + std::to_string(c.column);
        Params p;
        if (criteria.empty()) {
            p.add(at.id);
        } else {
            if (at.key.empty() && at.id == 0) at.key = criteria[0].prefix;
            p.add(at.key).add(at.id).add(prefixbound(criteria[0].prefix));
            for (size_t i = 1; i < criteria.size(); i++) p.add(criteria[i].prefix).add(prefixbound(criteria[i].prefix));
        }
        Result r = run(
            key, [&] { return searchsql(criteria); }, p);
        if (r.rows() == 0) return std::nullopt;
        Record rec = row(r, 0);
        at.id = rec.id;
        if (!criteria.empty()) at.key = r.text(0, 2 + int(columns_.size()));
        return rec;
    }

    std::vector<Match> page(const std::vector<Criterion>& criteria, const Position& from, size_t count,
                            bool backward) override {
        if (reader_) return reader_->page(criteria, from, count, backward);
        std::vector<Match> out;
        if (!exists()) return out;
        for (const Criterion& c : criteria)
            if (!present_[c.column]) return out;
        std::string key = backward ? "before" : "after";
        for (const Criterion& c : criteria) key += "_" + std::to_string(c.column);
        Params p;
        if (criteria.empty()) {
            p.add(from.id);
        } else {
            // Held to the first criterion's range; the end of all matches is past its top.
            const std::string& prefix = criteria[0].prefix;
            const std::string top = prefixbound(prefix);
            const Position at = heldto(from, prefix, top, backward);
            p.add(at.key).add(at.id).add(prefix).add(top);
            for (size_t i = 1; i < criteria.size(); i++) p.add(criteria[i].prefix).add(prefixbound(criteria[i].prefix));
        }
        p.add(int64_t(count));
        Result r = run(
            key, [&] { return pagesql(criteria, backward); }, p);
        for (int i = 0; i < r.rows(); i++) {
            Match m{row(r, i), {}};
            m.at.id = m.record.id;
            if (!criteria.empty()) m.at.key = r.text(i, 2 + int(columns_.size()));
            out.push_back(std::move(m));
        }
        return out;
    }

    std::vector<std::string> values(size_t column, const std::string& prefix, size_t count) override {
        if (reader_) return reader_->values(column, prefix, count);
        std::vector<std::string> out;
        if (!exists()) return out;
        if (column >= columns_.size() || !columns_[column].searched || !present_[column]) return out;
        const std::string k = ident(keyname(columns_[column]));
        Result r = run(
            "values_" + std::to_string(column),
            [&] {
                return "SELECT " + k + ", min(" + ident(columns_[column].name) + ") FROM " + ident(table_) + " WHERE " +
                       k + " >= $1 AND " + k + " <> '' GROUP BY " + k + " ORDER BY " + k + " LIMIT $2";
            },
            Params().add(fold(prefix)).add(int64_t(count)));
        out.reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); i++) out.push_back(r.text(i, 1));
        return out;
    }

    std::optional<Record> load(int64_t id) override {
        if (!exists()) return std::nullopt;
        Result r = run(
            "load", [&] { return selectlist() + " WHERE id = $1"; }, Params().add(id));
        if (r.rows() == 0) return std::nullopt;
        return row(r, 0);
    }

    Record insert(const std::vector<Value>& values) override {
        refuseifreadonly();
        schemafirst();
        // A save whose outcome was left unknown is not made again: the one that went in
        // stands, and what was typed since is saved over it.
        if (auto done = settle(Unclear::adding, 0)) return typedover(*this, *done, values, "the connection was lost");
        Params p;
        for (size_t i = 0; i < columns_.size(); i++) {
            p.add(values[i]);
            if (columns_[i].searched) p.add(keyof(values[i]));
        }
        return *write(Unclear::adding, values, 0, [&] {
            Result res = run(
                "insert", [&] { return insertsql(); }, p);
            return std::optional<Record>(Record{res.integer(0, 0), 1, values});
        });
    }

    Outcome update(Record& record, const std::vector<bool>& which, const std::vector<Value>& was,
                   std::vector<size_t>* clashes) override {
        refuseifreadonly();
        schemafirst();
        if (auto done = settle(Unclear::changing, record.id)) {
            // It went in: what is left to save goes on from its version.
            const bool same = done->values == record.values;
            record.version = done->version;
            if (same) return Outcome::done;
        }
        std::string key = "update";
        for (size_t i = 0; i < which.size(); i++) key += which[i] ? '1' : '0';
        Params p;
        p.add(channel_);
        for (size_t i = 0; i < columns_.size(); i++) {
            if (!which[i]) continue;
            p.add(record.values[i]);
            if (columns_[i].searched) p.add(keyof(record.values[i]));
        }
        p.add(record.id);
        for (size_t i = 0; i < columns_.size(); i++)
            if (which[i]) p.add(was[i]);
        // A guard that failed on a value since put back is tried again.
        for (int tries = 0;; tries++) {
            const std::optional<Record> r = write(Unclear::changing, record.values, record.id, [&] {
                Result res = run(
                    key, [&] { return updatesql(which); }, p);
                std::optional<Record> now;
                if (res.rows() == 1) now = row(res, 0);
                return now;
            });
            if (r) {
                record = *r;
                return Outcome::done;
            }
            const std::optional<Record> now = load(record.id);
            if (!now) return Outcome::gone;
            std::vector<size_t> differ;
            for (size_t i = 0; i < columns_.size(); i++)
                if (which[i] && now->values[i] != was[i]) differ.push_back(i);
            if (differ.empty() && tries < 3) continue;
            if (clashes) *clashes = std::move(differ);
            return Outcome::changed;
        }
    }

    Outcome remove(const Record& record) override {
        refuseifreadonly();
        schemafirst();
        if (settle(Unclear::removing, record.id)) return Outcome::done;
        const std::optional<Record> r = write(Unclear::removing, {}, record.id, [&] {
            Result res = run(
                "remove",
                [&] {
                    return "WITH d AS (DELETE FROM " + ident(table_) +
                           " WHERE id = $2 AND version = $3 RETURNING id) SELECT pg_notify($1 || id::text, id::text || "
                           "' 0') FROM d";
                },
                Params().add(channel_).add(record.id).add(record.version));
            std::optional<Record> done;
            if (res.rows() == 1) done = Record{record.id, 0, {}};
            return done;
        });
        if (r) return Outcome::done;
        return load(record.id) ? Outcome::changed : Outcome::gone;
    }

    // Rows go to the server through COPY, a buffer at a time.
    class PgBatch final : public Batch {
    public:
        PgBatch(PgStore& s, long expected) : s_(s) {
            s_.ensure();
            s_.exec("BEGIN");
            begun_ = s_.begun();
            try {
                s_.waitturn();
                // Dropping the indexes takes the table's strongest lock, which stops every
                // clerk's search and save until the import ends: so only on an empty table
                // that nobody holds a lock on now, and only by the table's owner, who alone
                // may drop and make them. Otherwise they are kept up row by row.
                Result n = s_.query("SELECT EXISTS (SELECT 1 FROM " + ident(s_.table_) +
                                        "), pg_has_role(relowner, 'USAGE') FROM pg_class WHERE oid = "
                                        "to_regclass(quote_ident($1))",
                                    Params().add(s_.table_));
                rebuild_ = expected >= bigload && n.text(0, 0) == "f" && n.text(0, 1) == "t" && s_.lockedatonce();
                if (rebuild_) s_.dropindexes();
                std::string sql = "COPY " + ident(s_.table_) + " (version";
                for (const Column& c : s_.columns_) {
                    sql += ", " + ident(c.name);
                    if (c.searched) sql += ", " + ident(keyname(c));
                }
                Result r(PQexec(s_.c_, (sql + ") FROM STDIN").c_str()));
                if (PQresultStatus(r.get()) != PGRES_COPY_IN) throw StoreError(failure(r.get(), s_.c_));
                copying_ = true;
            } catch (...) {
                abandon();
                throw;
            }
        }
        ~PgBatch() override { abandon(); }
        void add(const std::vector<Value>& values) override {
            buf_ += '1';
            for (size_t i = 0; i < s_.columns_.size(); i++) {
                cell(values[i]);
                if (s_.columns_[i].searched) cell(keyof(values[i]));
            }
            buf_ += '\n';
            rows_++;
            if (buf_.size() >= (1 << 16)) flush();
        }
        bool rebuilt() const override { return rebuild_; }
        void commit() override {
            flush();
            copying_ = false;
            if (PQputCopyEnd(s_.c_, nullptr) != 1) throw StoreError(failure(nullptr, s_.c_));
            Result r(PQgetResult(s_.c_));
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) throw StoreError(failure(r.get(), s_.c_));
            while (PGresult* more = PQgetResult(s_.c_)) PQclear(more);
            if (rebuild_) s_.makeindexes();
            done_ = true;
            begun_.result = Record{0, rows_, {}};
            s_.commit(begun_);
        }

    private:
        // COPY's text form: backslash escapes, \N for nothing.
        void cell(const Value& v) {
            buf_ += '\t';
            if (const auto* n = std::get_if<int64_t>(&v)) {
                buf_ += std::to_string(*n);
            } else if (const auto* t = std::get_if<std::string>(&v)) {
                // A bare tab or newline in a value would start a new cell or row. The doubled
                // backslash also keeps a text of \N apart from the mark for no value.
                for (const char c : *t) {
                    switch (c) {
                    case '\\': buf_ += "\\\\"; break;
                    case '\n': buf_ += "\\n"; break;
                    case '\r': buf_ += "\\r"; break;
                    case '\t': buf_ += "\\t"; break;
                    default: buf_ += c;
                    }
                }
            } else {
                // No value differs from an empty text, which is written as nothing between two
                // tabs.
                buf_ += "\\N";
            }
        }
        void flush() {
            if (buf_.empty()) return;
            if (PQputCopyData(s_.c_, buf_.data(), int(buf_.size())) != 1) throw StoreError(failure(nullptr, s_.c_));
            buf_.clear();
        }
        // Runs its work once at most and does nothing after a commit; it is called by the
        // destructor and by a constructor that fails.
        void abandon() {
            if (done_) return;
            done_ = true;
            if (copying_) {
                // A message in place of the null makes the server fail the COPY and discard its
                // rows. The results must be read off before ROLLBACK can be sent.
                PQputCopyEnd(s_.c_, "abandoned");
                while (PGresult* r = PQgetResult(s_.c_)) PQclear(r);
            }
            if (PQstatus(s_.c_) == CONNECTION_OK) PQclear(PQexec(s_.c_, "ROLLBACK"));
        }

        PgStore& s_;
        Unclear begun_;
        std::string buf_;
        int64_t rows_ = 0;
        bool rebuild_ = false, copying_ = false, done_ = false;
    };
    std::unique_ptr<Batch> batch(long expected) override {
        refuseifreadonly();
        schemafirst();
        settle(Unclear::importing, 0);
        return std::make_unique<PgBatch>(*this, expected);
    }

    // Streamed by COPY in its text form, a row at a time as it arrives: one statement, so
    // one snapshot, in the memory of a row whatever the table's size, and none of a
    // cursor's round trips. f may not call the store while the rows stream.
    void each(const std::function<void(const Record&)>& f) override {
        if (reader_) return reader_->each(f);
        if (!exists()) return;
        ensure();
        Result start(PQexec(c_, ("COPY (" + selectlist() + " ORDER BY id) TO STDOUT").c_str()));
        if (PQresultStatus(start.get()) != PGRES_COPY_OUT) throw StoreError(failure(start.get(), c_));
        Record rec;
        rec.values.resize(columns_.size());
        std::exception_ptr failed;
        for (;;) {
            char* line = nullptr;
            const int n = PQgetCopyData(c_, &line, 0);
            if (n < 0) break;
            if (!failed) {
                try {
                    copiedrow(line, size_t(n), rec);
                    f(rec);
                } catch (...) {
                    // The stream is read to its end all the same, so the connection is fit
                    // for the next statement.
                    failed = std::current_exception();
                }
            }
            PQfreemem(line);
        }
        Result end(PQgetResult(c_));
        while (PGresult* more = PQgetResult(c_)) PQclear(more);
        if (failed) std::rethrow_exception(failed);
        if (PQresultStatus(end.get()) != PGRES_COMMAND_OK) throw StoreError(failure(end.get(), c_));
    }

    // A row of COPY's text form (tabs between fields, \N for nothing, backslash escapes)
    // read into rec, whose strings keep their room from row to row.
    void copiedrow(const char* p, size_t n, Record& rec) const {
        const char* end = p + n;
        if (end > p && end[-1] == '\n') end--;
        std::string cell;
        auto next = [&](bool& null) {
            cell.clear();
            null = false;
            if (end - p >= 2 && p[0] == '\\' && p[1] == 'N' && (end - p == 2 || p[2] == '\t')) {
                null = true;
                p += 2;
            } else {
                for (; p < end && *p != '\t'; p++) {
                    if (*p != '\\' || p + 1 == end) {
                        cell += *p;
                        continue;
                    }
                    switch (*++p) {
                    case 'n': cell += '\n'; break;
                    case 'r': cell += '\r'; break;
                    case 't': cell += '\t'; break;
                    case 'b': cell += '\b'; break;
                    case 'f': cell += '\f'; break;
                    case 'v': cell += '\v'; break;
                    default: cell += *p;
                    }
                }
            }
            if (p < end) p++;  // the tab
        };
        bool null = false;
        next(null);
        rec.id = std::strtoll(cell.c_str(), nullptr, 10);
        next(null);
        rec.version = std::strtoll(cell.c_str(), nullptr, 10);
        for (size_t c = 0; c < columns_.size(); c++) {
            next(null);
            Value& v = rec.values[c];
            if (null) v = std::monostate{};
            else if (columns_[c].integer) v = int64_t(std::strtoll(cell.c_str(), nullptr, 10));
            else if (auto* t = std::get_if<std::string>(&v)) t->assign(cell);
            else v = cell;
        }
    }

    // What --check-db asks of the server beyond the table's shape, which opening checked:
    // each searched field's index there, valid and over its folded copy and the id; the
    // copies made by today's fold and each as that fold makes it from its value.
    std::string audit() override {
        if (!exists()) return "";
        std::vector<std::string> wrong;
        for (size_t i = 0; i < columns_.size(); i++) {
            const Column& c = columns_[i];
            if (!c.searched) continue;
            if (!present_[i]) {
                wrong.push_back(c.name + " has no column or no folded copy yet (the next change makes it)");
                continue;
            }
            Result r = query(
                "SELECT i.indisvalid AND i.indisready, i.indrelid = to_regclass(quote_ident($2)) AND i.indnkeyatts = 2 "
                "AND i.indkey[0] = (SELECT attnum FROM pg_attribute WHERE attrelid = i.indrelid AND attname = $3) AND "
                "i.indkey[1] = (SELECT attnum FROM pg_attribute WHERE attrelid = i.indrelid AND attname = 'id') FROM "
                "pg_index i WHERE i.indexrelid = to_regclass(quote_ident($1))",
                Params().add(indexname(c)).add(table_).add(keyname(c)));
            if (r.rows() == 0) wrong.push_back("the index " + indexname(c) + " is missing");
            else if (r.text(0, 1) != "t")
                wrong.push_back("the index " + indexname(c) + " is not over " + keyname(c) + " and id");
            else if (r.text(0, 0) != "t") wrong.push_back("the index " + indexname(c) + " is not valid (REINDEX it)");
        }
        if (tablefold() < foldnumber)
            wrong.push_back("its folded copies were made by an earlier fold (a clerk's program makes them again)");
        std::string select = "SELECT id";
        for (size_t i = 0; i < columns_.size(); i++)
            if (columns_[i].searched && present_[i])
                select += ", " + ident(columns_[i].name) + ", " + ident(keyname(columns_[i]));
        // Copies of an earlier fold all differ from today's: said once above.
        if (select == "SELECT id" || tablefold() < foldnumber) return join(wrong);
        ensure();
        exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        try {
            exec("DECLARE keys NO SCROLL CURSOR FOR " + select + " FROM " + ident(table_) + " ORDER BY id");
            long bad = 0;
            for (;;) {
                Result r = query("FETCH 2000 FROM keys");
                if (r.rows() == 0) break;
                for (int row = 0; row < r.rows(); row++) {
                    int col = 1;
                    for (size_t i = 0; i < columns_.size(); i++) {
                        if (!columns_[i].searched || !present_[i]) continue;
                        const bool none = r.null(row, col);
                        const Value want = none || columns_[i].integer ? Value() : keyof(Value(r.text(row, col)));
                        const Value have = r.null(row, col + 1) ? Value() : Value(r.text(row, col + 1));
                        if (want != have && bad++ < 5)
                            wrong.push_back("record " + r.text(row, 0) + ": " + keyname(columns_[i]) +
                                            " is not the folded " + columns_[i].name);
                        col += 2;
                    }
                }
            }
            if (bad > 5) wrong.push_back("and " + std::to_string(bad - 5) + " more folded copies");
            exec("COMMIT");
        } catch (...) {
            if (PQstatus(c_) == CONNECTION_OK) PQclear(PQexec(c_, "ROLLBACK"));
            throw;
        }
        return join(wrong);
    }

    // Through a cursor in one snapshot, as each is; the server sorts (in byte order, as
    // the folded copies are compared everywhere), spilling to disk past its work memory.
    void sorted(const std::vector<Criterion>& criteria, const std::vector<SortKey>& keys, const std::vector<bool>& read,
                const std::function<void(const Record&)>& f) override {
        if (reader_) return reader_->sorted(criteria, keys, read, f);
        if (!exists()) return;
        for (const Criterion& c : criteria)
            if (!present_[c.column]) return;
        ensure();
        std::string sql = selectlist(read);
        Params p;
        for (size_t i = 0; i < criteria.size(); i++) {
            const std::string k = ident(keyname(columns_[criteria[i].column]));
            const std::string n = std::to_string(p.text.size() + 1), m = std::to_string(p.text.size() + 2);
            sql.append(i ? " AND " : " WHERE ").append(k).append(" >= $").append(n);
            sql.append(" AND ").append(k).append(" < $").append(m);
            p.add(criteria[i].prefix).add(prefixbound(criteria[i].prefix));
        }
        sql += " ORDER BY ";
        for (const SortKey& k : keys) {
            if (!present_[k.column]) continue;
            const Column& c = columns_[k.column];
            sql += ident(c.searched ? keyname(c) : c.name) + (c.integer ? "" : " COLLATE \"C\"") +
                   (k.descending ? " DESC, " : ", ");
        }
        exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        try {
            query("DECLARE ordered NO SCROLL CURSOR FOR " + sql + "id", p);
            for (;;) {
                Result r = query("FETCH 2000 FROM ordered");
                for (int i = 0; i < r.rows(); i++) f(row(r, i));
                if (r.rows() == 0) break;
            }
            exec("COMMIT");
        } catch (...) {
            if (PQstatus(c_) == CONNECTION_OK) PQclear(PQexec(c_, "ROLLBACK"));
            throw;
        }
    }

    // The connection's descriptor, or the relay's; -1 while either is lost, or when
    // nothing is heard at all (see liveoff).
    int watchfd() override {
        if (relay_) return PQstatus(c_) == CONNECTION_OK ? relay_->fd() : -1;
        if (!listens_) return -1;
        return PQstatus(c_) == CONNECTION_OK ? PQsocket(c_) : -1;
    }

    bool reconnect(std::string& why) override {
        why.clear();
        if (relay_ && relay_->fd() < 0) {
            why = "cardfile-relay does not answer on " + relay_->path();
            return false;
        }
        try {
            ensure();
            return true;
        } catch (const StoreError& e) {
            why = e.what();
            return false;
        }
    }

    // An edit marked by a shared advisory lock on the record, which the server lets go
    // with the session however it ends, and the session's application_name, which says
    // since when; the login role names the clerk.
    std::vector<Editor> editing(int64_t id) override {
        try {
            // Through a pooler in transaction mode a session's lock would stay with a
            // server connection that others then use: nobody is told there.
            if (pooled_ || PQstatus(c_) != CONNECTION_OK) return {};
            if (editing_ != 0) {
                query(
                    "SELECT pg_advisory_unlock_shared($1, $2), set_config('application_name', $3, false), "
                    "pg_notify($4, $5)",
                    Params()
                        .add(int64_t(editkey()))
                        .add(int64_t(editkey(editing_)))
                        .add(appname_)
                        .add(channel(editing_))
                        .add(std::to_string(editing_) + " editing"));
                editing_ = 0;
            }
            if (id == 0) return {};
            query(
                "SELECT pg_advisory_lock_shared($1, $2), set_config('application_name', $3, false), "
                "pg_notify($4, $5)",
                Params()
                    .add(int64_t(editkey()))
                    .add(int64_t(editkey(id)))
                    .add(appname_.substr(0, 40) + " editing " + std::to_string(std::time(nullptr)))
                    .add(channel(id))
                    .add(std::to_string(id) + " editing"));
            editing_ = id;
            return editors(id);
        } catch (const StoreError&) {
            return {};  // only a courtesy: the edit goes on without it
        }
    }

    std::vector<Editor> editors(int64_t id) override {
        std::vector<Editor> out;
        if (PQstatus(c_) != CONNECTION_OK) return out;
        try {
            Result r = query(
                "SELECT a.usename, a.application_name FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                "WHERE l.locktype = 'advisory' AND l.classid = $1::bigint::oid AND l.objid = $2::bigint::oid AND "
                "l.objsubid = 2 AND l.granted AND l.database = (SELECT oid FROM pg_database WHERE datname = "
                "current_database()) AND l.pid <> pg_backend_pid() ORDER BY a.application_name",
                Params().add(int64_t(editkey())).add(int64_t(editkey(id))));
            for (int i = 0; i < r.rows(); i++) {
                const std::string app = r.text(i, 1);
                const size_t at = app.rfind(" editing ");
                out.push_back(
                    {r.text(i, 0), at == std::string::npos ? 0 : std::strtoll(app.c_str() + at + 9, nullptr, 10)});
            }
        } catch (const StoreError&) {}
        return out;
    }

    Changes changes() override {
        Changes out;
        auto heard = [&](const char* relname, int pid, const char* extra) {
            char* end = nullptr;
            const int64_t id = std::strtoll(extra, &end, 10);
            if (id <= 0 || relname != channel(id)) return;
            // "id editing": a clerk's edit began or ended, told to itself as well.
            if (std::strcmp(end, " editing") == 0) out.editing.push_back(id);
            else if (pid != PQbackendPID(c_)) out.ids.push_back(id);
        };
        if (relay_) {
            bool lost = false;
            for (const RelayLink::Notice& n : relay_->take(lost)) heard(n.channel.c_str(), n.pid, n.payload.c_str());
            out.all = lost;
        }
        if (PQstatus(c_) == CONNECTION_OK && PQconsumeInput(c_) == 1) {
            while (PGnotify* n = PQnotifies(c_)) {
                heard(n->relname, n->be_pid, n->extra);
                PQfreemem(n);
            }
        }
        out.all = out.all || lost_;
        lost_ = false;
        return out;
    }

private:
    // The advisory lock's two keys: the table's (a hash, as the server keeps the key in
    // an oid) and the record's, both positive 31-bit numbers.
    uint32_t editkey() const {
        uint32_t h = 2166136261u;
        for (const char c : "cardfile edit " + table_) h = (h ^ uint8_t(c)) * 16777619u;
        return h & 0x7FFFFFFF;
    }
    static uint32_t editkey(int64_t id) { return uint32_t(id % 0x7FFFFFFF); }

    void connect() {
        // Settings of our own go first, so that the connection string's own win.
        std::vector<const char*> keys, values;
        auto set = [&](const char* k, const char* v) {
            keys.push_back(k);
            values.push_back(v);
        };
        set("application_name", "cardfile");
        if (!std::getenv("PGCONNECT_TIMEOUT")) set("connect_timeout", "10");
        set("keepalives_idle", "30");
        set("keepalives_interval", "10");
        set("keepalives_count", "3");
        set("tcp_user_timeout", "20000");
        set("dbname", conninfo_.c_str());
        // At the start, not by a statement, so that the first statement is the one
        // whose wait is bounded.
        set("client_encoding", "UTF8");
        set(nullptr, nullptr);
        c_ = PQconnectdbParams(keys.data(), values.data(), 1);
        if (!c_) throw StoreError("cannot connect to the database server: out of memory");
        if (PQstatus(c_) != CONNECTION_OK) {
            std::string why = full(c_) ? std::string(nomoreroom) : pooler(oneline(PQerrorMessage(c_)));
            if (PQconnectionNeedsPassword(c_)) why += "; " + passwordfile();
            PQfinish(c_);
            c_ = nullptr;
            throw StoreError("cannot connect to the database server: " + why);
        }
        try {
            session();
        } catch (...) {
            PQfinish(c_);
            c_ = nullptr;
            throw;
        }
    }

    // Where libpq looked for the password it did not find, and why it found none there.
    std::string passwordfile() const {
        std::string path;
        if (PQconninfoOption* all = PQconninfo(c_)) {
            for (const PQconninfoOption* o = all; o->keyword; o++)
                if (std::strcmp(o->keyword, "passfile") == 0 && o->val) path = o->val;
            PQconninfoFree(all);
        }
        if (path.empty()) return "no password was given, and there is no password file";
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return "no password was given, and the password file " + path + " is missing";
        if (!S_ISREG(st.st_mode)) return "the password file " + path + " is not a plain file";
        if (st.st_mode & (S_IRWXG | S_IRWXO))
            return "the password file " + path + " is not read: others may read it (chmod 600 " + path + ")";
        auto part = [](const char* v) { return std::string(v && *v ? v : "*"); };
        return "the password file " + path + " has no line for " + part(PQhost(c_)) + ":" + part(PQport(c_)) + ":" +
               part(PQdb(c_)) + ":" + part(PQuser(c_));
    }

    // A pooler that has no room said plainly.
    static std::string pooler(const std::string& why) {
        if (why.find("max_client_conn") != std::string::npos || why.find("query_wait_timeout") != std::string::npos ||
            why.find("pooler error") != std::string::npos)
            return "the pooler is full: no connection came free for this clerk (" + why + "); try again later";
        return why;
    }

    // The first answer waited for no longer than the connection's own time limit: a
    // pooler with every server connection taken keeps a new clerk queued, silent.
    Result first(const char* sql) {
        int seconds = 10;
        if (PQconninfoOption* all = PQconninfo(c_)) {
            for (const PQconninfoOption* o = all; o->keyword; o++)
                if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val && std::atoi(o->val) > 0)
                    seconds = std::max(2, std::atoi(o->val));
            PQconninfoFree(all);
        }
        if (PQsendQuery(c_, sql) != 1) throw StoreError(pooler(oneline(PQerrorMessage(c_))));
        const int fd = PQsocket(c_);
        for (int waited = 0; PQisBusy(c_);) {
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, 100);
            if (n > 0 && PQconsumeInput(c_) != 1) break;
            if (n == 0 && ++waited >= seconds * 10) {
                // Cut, so that the next attempt starts afresh.
                ::shutdown(fd, SHUT_RDWR);
                PQconsumeInput(c_);
                while (PGresult* more = PQgetResult(c_)) PQclear(more);
                throw StoreError("no answer from the database server within " + std::to_string(seconds) +
                                 " s: a pooler's connections all taken, or a server too busy; try again later");
            }
        }
        Result r(PQgetResult(c_));
        while (PGresult* more = PQgetResult(c_)) PQclear(more);
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) throw StoreError(pooler(failure(r.get(), c_)));
        return r;
    }

    std::string channel(int64_t id) const { return channel_ + std::to_string(id); }

    // What every connection needs, the first and each one after a loss.
    void session() {
        PQsetNoticeProcessor(c_, quiet, nullptr);
        statements_.clear();
        const char* app = PQparameterStatus(c_, "application_name");
        appname_ = app ? app : "cardfile";
        editing_ = 0;  // an edit's lock went with the session before
        // Behind a pooler the backend's process is not the one libpq was told of.
        Result who = first("SELECT pg_backend_pid(), pg_is_in_recovery()");
        pooled_ = who.integer(0, 0) != PQbackendPID(c_);
        standby_ = who.text(0, 1) == "t";
        // A clerk waits on another's lock or a slow statement for a bounded time, unless
        // the office has set its own; through a pooler, settings would stay with the
        // server connection for whoever has it next, so the office sets them on the role.
        if (!pooled_)
            exec(
                "SELECT set_config('lock_timeout', '5s', false) WHERE current_setting('lock_timeout') = '0';"
                "SELECT set_config('statement_timeout', '30s', false) WHERE current_setting('statement_timeout') = "
                "'0'");
        // A pooler in transaction mode hands the LISTEN's connection to other clerks;
        // a standby refuses it.
        listens_ = !relay_ && !pooled_ && !standby_;
        liveoff_.clear();
        if (!relay_ && pooled_)
            liveoff_ =
                "the connection goes through a pooler, which may lose LISTEN (run cardfile-relay and name its "
                "socket in CARDFILE_RELAY)";
        else if (!relay_ && standby_)
            liveoff_ =
                "this server is a standby, which hears no saves (run cardfile-relay on the primary and name "
                "its socket in CARDFILE_RELAY)";
        if (listens_ && showing_) exec("LISTEN " + ident(channel(showing_)));
        backendstart_ =
            query("SELECT backend_start::text FROM pg_stat_activity WHERE pid = pg_backend_pid()").text(0, 0);
    }

    // Connected, or a StoreError; after a loss, what was prepared is prepared again and
    // whoever watches is told that notices may have been missed.
    void ensure() {
        if (PQstatus(c_) == CONNECTION_OK) return;
        PQreset(c_);
        if (PQstatus(c_) != CONNECTION_OK) {
            if (full(c_)) throw StoreError(nomoreroom);
            throw StoreError("the database server cannot be reached; try again in a moment");
        }
        session();
        lost_ = true;
    }

    // For statements without values, several at once if need be. Neither this nor query()
    // reconnects, so a transaction cannot quietly carry on over a new connection.
    void exec(const std::string& sql) {
        Result r(PQexec(c_, sql.c_str()));
        const ExecStatusType s = PQresultStatus(r.get());
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw StoreError(failure(r.get(), c_));
    }
    // Values travel apart from the SQL, so they need no quoting; the server works out their types
    // from where they stand.
    Result query(const std::string& sql, const Params& p = {}) {
        const std::vector<const char*> v = p.pointers();
        Result r(PQexecParams(c_, sql.c_str(), int(v.size()), nullptr, v.data(), nullptr, nullptr, 0));
        const ExecStatusType s = PQresultStatus(r.get());
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw StoreError(failure(r.get(), c_));
        return r;
    }

    // A statement prepared once per connection under its key's name.
    template <typename Sql>
    Result run(const std::string& name, const Sql& sql, const Params& p) {
        if (!intransaction_) ensure();
        // Through a pooler the next statement may go to another server connection,
        // which has none of this one's prepared statements.
        if (pooled_) return query(sql(), p);
        if (!statements_.count(name)) {
            const std::string text = sql();
            Result r(PQprepare(c_, name.c_str(), text.c_str(), 0, nullptr));
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) throw StoreError(failure(r.get(), c_));
            statements_[name] = true;
        }
        const std::vector<const char*> v = p.pointers();
        Result r(PQexecPrepared(c_, name.c_str(), int(v.size()), v.data(), nullptr, nullptr, 0));
        const ExecStatusType s = PQresultStatus(r.get());
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw StoreError(failure(r.get(), c_));
        return r;
    }

    // A change as one transaction: begun, made by f (nothing when it matched no row,
    // which is rolled back), then committed with its token.
    template <typename F>
    std::optional<Record> write(Unclear::Kind kind, const std::vector<Value>& values, int64_t id, const F& f) {
        ensure();
        exec("BEGIN");
        Unclear u = begun();
        u.kind = kind;
        u.id = id;
        u.values = values;
        intransaction_ = true;
        std::optional<Record> done;
        try {
            done = f();
        } catch (...) {
            intransaction_ = false;
            if (PQstatus(c_) == CONNECTION_OK) PQclear(PQexec(c_, "ROLLBACK"));
            throw;
        }
        intransaction_ = false;
        if (!done) {
            exec("ROLLBACK");
            return done;
        }
        u.result = *done;
        return commit(u);
    }

    // The transaction just begun, as it would be looked for should its commit go unanswered.
    Unclear begun() {
        Unclear u;
        u.token = newtoken();
        u.pid = PQbackendPID(c_);
        u.start = backendstart_;
        return u;
    }

    // The token written and the transaction committed, in one round trip; when the
    // answer is lost, the outcome learned before anything is said.
    Record commit(Unclear& u) {
        const std::string sql = "INSERT INTO " + ident(tokentable) + " (token, id, version) VALUES (decode('" +
                                u.token.hex() + "', 'hex'), " + std::to_string(u.result.id) + ", " +
                                std::to_string(u.result.version) + "); COMMIT";
        Result r(PQexec(c_, sql.c_str()));
        if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) {
            prune();
            return u.result;
        }
        if (PQstatus(c_) == CONNECTION_OK) {
            // Refused by the server, which said so: nothing went in.
            const std::string why = failure(r.get(), c_);
            PQclear(PQexec(c_, "ROLLBACK"));
            throw StoreError(why);
        }
        Record found;
        switch (outcome(u, found)) {
        case Learned::saved:
            u.result.id = found.id;
            u.result.version = found.version;
            return u.result;
        case Learned::notsaved: throw StoreError(notmade);
        case Learned::unknown: break;
        }
        pending_ = u;
        throw StoreUnknown(unknownoutcome);
    }

    // Whether a change whose commit went unanswered is in: its old backend ended (its
    // transaction over, whichever way), then its token looked for, or claimed when it is
    // not there so that nothing still on its way can land. Tried again while the server
    // is away, for resolveseconds; unknown after that.
    Learned outcome(const Unclear& u, Record& found) {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::seconds(resolveseconds);
        if (tooold(u)) return Learned::unknown;
        for (;;) {
            try {
                ensure();
                const Params who = Params().add(int64_t(u.pid)).add(u.start);
                query(
                    "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = $1 AND backend_start = "
                    "$2::timestamptz",
                    who);
                while (query("SELECT 1 FROM pg_stat_activity WHERE pid = $1 AND backend_start = $2::timestamptz", who)
                           .rows() > 0) {
                    if (clock::now() > deadline) return Learned::unknown;
                    ::usleep(10000);
                }
                const Params token = Params().add(u.token.hex());
                if (query("INSERT INTO " + ident(tokentable) +
                              " (token, id, version) VALUES (decode($1, 'hex'), 0, -1) ON CONFLICT (token) DO "
                              "NOTHING RETURNING 1",
                          token)
                        .rows() == 1)
                    return Learned::notsaved;
                Result r =
                    query("SELECT id, version FROM " + ident(tokentable) + " WHERE token = decode($1, 'hex')", token);
                if (r.rows() == 0 || r.integer(0, 1) < 0) return Learned::notsaved;
                found.id = r.integer(0, 0);
                found.version = r.integer(0, 1);
                return Learned::saved;
            } catch (const StoreError&) {
                if (clock::now() > deadline) return Learned::unknown;
                ::usleep(200000);
            }
        }
    }

    // A change left unknown, learned before the next: its result when it went in and
    // this is the same change again (the same kind, the same record), else nothing.
    std::optional<Record> settle(Unclear::Kind kind, int64_t id) {
        if (!pending_) return std::nullopt;
        Record found;
        const Learned l = outcome(*pending_, found);
        if (l == Learned::unknown && tooold(*pending_)) {
            // Its token may be gone: said once, and the store goes on.
            pending_.reset();
            throw StoreUnknown(forgotten);
        }
        if (l == Learned::unknown) throw StoreUnknown(unknownoutcome);
        Unclear u = std::move(*pending_);
        pending_.reset();
        if (l != Learned::saved || u.kind != kind || u.id != id) return std::nullopt;
        u.result.id = found.id;
        u.result.version = found.version;
        return u.result;
    }

    // Tokens past their time deleted now and then, by whoever may.
    void prune() {
        if (writes_++ % 1000 != 0) return;
        Result r(PQexecParams(c_,
                              ("DELETE FROM " + ident(tokentable) + " WHERE made < now() - make_interval(secs => " +
                               std::to_string(tokenkeep) + ")")
                                  .c_str(),
                              0, nullptr, nullptr, nullptr, nullptr, 0));
    }

    void refuseifreadonly() const {
        if (readonly_)
            throw StoreError("the database can only be read: nothing can be changed" +
                             (why_.empty() ? "" : "; " + why_));
    }

    std::vector<std::string> tablecolumns() {
        Result r = query(
            "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(quote_ident($1)) AND attnum > 0 AND NOT "
            "attisdropped",
            Params().add(table_));
        std::vector<std::string> names;
        names.reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); i++) names.push_back(r.text(i, 0));
        return names;
    }
    static bool has(const std::vector<std::string>& names, const std::string& n) {
        for (const std::string& m : names)
            if (m == n) return true;
        return false;
    }
    bool indexed() {
        for (const Column& c : columns_)
            if (c.searched &&
                query("SELECT to_regclass(quote_ident($1)) IS NULL", Params().add(indexname(c))).text(0, 0) == "t")
                return false;
        return true;
    }
    bool complete(const std::vector<std::string>& names) {
        if (names.empty()) return false;
        for (const Column& c : columns_)
            if (!has(names, c.name) || (c.searched && !has(names, keyname(c)))) return false;
        return indexed() && tablefold() >= foldnumber &&
               query("SELECT to_regclass(quote_ident($1)) IS NOT NULL", Params().add(std::string(tokentable)))
                       .text(0, 0) == "t";
    }

    // Which fold made the table's copies: the first for a table made before they were
    // told apart.
    int tablefold() {
        // Gives "no" without the fold table, "yes" when it may be read, and NULL, read here as an
        // empty text, when it may not.
        const std::string there = query(
                                      "SELECT CASE WHEN t IS NULL THEN 'no' WHEN has_table_privilege(t, 'SELECT') "
                                      "THEN 'yes' END FROM to_regclass(quote_ident($1)) t",
                                      Params().add(std::string(foldtable)))
                                      .text(0, 0);
        if (there == "no") return 1;
        // Kept from this clerk: whoever made it, with the rights to, refolded too.
        if (there != "yes") return foldnumber;
        Result r = query("SELECT fold FROM " + ident(foldtable) + " WHERE tbl = $1", Params().add(table_));
        // A table without an entry counts as fold 1.
        return r.rows() ? int(r.integer(0, 0)) : 1;
    }

    // The table as the form wants it, made or grown under a lock that every clerk's
    // program takes first, so that two opening at once make each column once.
    void makeschema() {
        if (complete(tablecolumns())) return;
        exec("BEGIN");
        try {
            // Made and grown as the database's owner, so that every clerk of that group
            // may use and grow them, whoever came first.
            if (maker_ != user_) exec("SET LOCAL ROLE " + ident(maker_));
            query("SELECT pg_advisory_xact_lock(hashtext($1))", Params().add("cardfile " + table_));
            exec("CREATE TABLE IF NOT EXISTS " + ident(table_) +
                 " (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, version bigint NOT NULL DEFAULT 1)");
            const std::vector<std::string> names = tablecolumns();
            for (const Column& c : columns_) {
                if (!has(names, c.name))
                    exec("ALTER TABLE " + ident(table_) + " ADD COLUMN " + ident(c.name) +
                         (c.integer ? " bigint" : " text"));
                if (c.searched && !has(names, keyname(c))) {
                    exec("ALTER TABLE " + ident(table_) + " ADD COLUMN " + ident(keyname(c)) + " text COLLATE \"C\"");
                    // A field searched only from now on: its folded copy filled in once.
                    Result r = query("SELECT id, " + ident(c.name) + " FROM " + ident(table_) + " WHERE " +
                                     ident(c.name) + " IS NOT NULL");
                    for (int i = 0; i < r.rows(); i++)
                        query("UPDATE " + ident(table_) + " SET " + ident(keyname(c)) + " = $1 WHERE id = $2",
                              Params().add(fold(r.text(i, 1))).add(r.integer(i, 0)));
                }
            }
            if (tablefold() < foldnumber) {
                // Copies made by an earlier fold made again, their indexes after them.
                dropindexes();
                refoldall();
                // One table for every form's: made once, whichever form comes first.
                query("SELECT pg_advisory_xact_lock(hashtext($1))", Params().add(std::string("cardfile fold")));
                exec("CREATE TABLE IF NOT EXISTS " + ident(foldtable) +
                     " (tbl text PRIMARY KEY, fold integer NOT NULL)");
                query("INSERT INTO " + ident(foldtable) +
                          " VALUES ($1, $2) ON CONFLICT (tbl) DO UPDATE SET fold = excluded.fold",
                      Params().add(table_).add(int64_t(foldnumber)));
            }
            makeindexes();
            // Every table's tokens in one, which any clerk may add to and look in: a
            // token is random, so nobody finds another's.
            query("SELECT pg_advisory_xact_lock(hashtext($1))", Params().add(std::string(tokentable)));
            if (query("SELECT to_regclass(quote_ident($1)) IS NULL", Params().add(std::string(tokentable)))
                    .text(0, 0) == "t") {
                exec(
                    "CREATE TABLE " + ident(tokentable) +
                    " (token bytea PRIMARY KEY, id bigint NOT NULL, version bigint NOT NULL, made timestamptz NOT NULL "
                    "DEFAULT now())");
                exec("GRANT SELECT, INSERT ON " + ident(tokentable) + " TO PUBLIC");
            }
            exec("COMMIT");
        } catch (...) {
            if (PQstatus(c_) == CONNECTION_OK) PQclear(PQexec(c_, "ROLLBACK"));
            throw;
        }
    }

    // Every folded copy made again: each row written once, the rows sent as arrays of
    // ids and keys a few thousand at a time, as a statement a row would cost a round
    // trip and a new version of the row for each column.
    void refoldall() {
        std::vector<const Column*> searched;
        std::string select = "SELECT id", set, arrays = "$1::bigint[]", names = "id";
        for (const Column& c : columns_) {
            if (!c.searched) continue;
            searched.push_back(&c);
            const std::string n = std::to_string(searched.size());
            select += ", " + ident(c.name);
            if (!set.empty()) set += ", ";
            set += ident(keyname(c)) + " = v.k" + n;
            arrays += ", $" + std::to_string(searched.size() + 1) + "::text[]";
            names += ", k" + n;
        }
        if (searched.empty()) return;
        Result r = query(select + " FROM " + ident(table_));
        const std::string sql = "UPDATE " + ident(table_) + " t SET " + set + " FROM unnest(" + arrays + ") AS v(" +
                                names + ") WHERE t.id = v.id";
        constexpr int chunk = 5000;
        for (int from = 0; from < r.rows(); from += chunk) {
            const int to = std::min(r.rows(), from + chunk);
            Params p;
            std::string ids = "{";
            for (int i = from; i < to; i++) {
                if (i > from) ids += ',';
                ids += std::to_string(r.integer(i, 0));
            }
            p.add(ids + "}");
            for (size_t k = 0; k < searched.size(); k++) {
                std::string keys = "{";
                for (int i = from; i < to; i++) {
                    if (i > from) keys += ',';
                    if (r.null(i, int(k) + 1)) {
                        keys += "NULL";
                        continue;
                    }
                    // An array element quoted, its quotes and backslashes escaped.
                    keys += '"';
                    for (const char ch : fold(r.text(i, int(k) + 1))) {
                        if (ch == '"' || ch == '\\') keys += '\\';
                        keys += ch;
                    }
                    keys += '"';
                }
                p.add(keys + "}");
            }
            query(sql, p);
        }
    }

    // One batch into a table at a time, by a lock of the transaction's: the next waits,
    // told once a second, rather than being refused.
    // Up to 15 minutes, as on SQLite: an import that takes longer is stuck, not slow.
    void waitturn() {
        const Params key = Params().add("cardfile import " + table_);
        constexpr int limit = 15 * 60 * 10;  // tries, a tenth of a second apart
        for (int tries = 0; tries < limit; tries++) {
            if (query("SELECT pg_try_advisory_xact_lock(hashtext($1))", key).text(0, 0) == "t") return;
            ::usleep(100 * 1000);
            if (waiting_ && (tries + 1) % 10 == 0) waiting_((tries + 1) / 10);
        }
        throw StoreError("another import into " + table_ + " has gone on for 15 minutes; try again when it ends");
    }

    // The table's strongest lock if it is free now, without waiting for it.
    bool lockedatonce() {
        exec("SAVEPOINT fastload");
        Result r(PQexec(c_, ("LOCK TABLE " + ident(table_) + " IN ACCESS EXCLUSIVE MODE NOWAIT").c_str()));
        if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) {
            exec("RELEASE SAVEPOINT fastload");
            return true;
        }
        exec("ROLLBACK TO SAVEPOINT fastload");
        return false;
    }

    std::string indexname(const Column& c) const { return table_ + "__" + c.name; }
    // The id after the key matches the order of the searches, so a page is read straight from the
    // index and equal keys have a fixed order.
    void makeindexes() {
        for (const Column& c : columns_)
            if (c.searched)
                exec("CREATE INDEX IF NOT EXISTS " + ident(indexname(c)) + " ON " + ident(table_) + " (" +
                     ident(keyname(c)) + ", id)");
    }
    void dropindexes() {
        for (const Column& c : columns_)
            if (c.searched) exec("DROP INDEX IF EXISTS " + ident(indexname(c)));
    }

    // Which columns the table has now. It is made or grown by the first change, so that
    // a search or an export leaves the database as it found it.
    // Whether the table is there, looked for again while it is not: another clerk's
    // program may have made it since this one opened.
    bool exists() {
        if (!exists_) learn();
        return exists_;
    }

    // Who this clerk is and as whom tables are made: the database's owner when the
    // clerk is a member of it (a group role for the office's clerks), else the clerk.
    void roles() {
        Result r = query(
            "SELECT current_user, o.rolname, pg_has_role(d.datdba, 'MEMBER') FROM pg_database d JOIN pg_roles o ON "
            "o.oid = d.datdba WHERE d.datname = current_database()");
        user_ = r.text(0, 0);
        maker_ = r.text(0, 2) == "t" ? r.text(0, 1) : user_;
        dbowner_ = r.text(0, 1);
    }

    void readonlyfor(const std::string& why) {
        if (!readonly_) why_ = why;
        readonly_ = true;
    }

    // The table of the form's name, when there is one, is ours: an id that is its
    // primary key and numbers new rows, a version, every column the form shares with it
    // of the form's type, the folded copies collated byte by byte. Another program's is
    // refused before anything is read or written.
    void verify() {
        Result r = query(
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), coalesce(co.collname, ''), EXISTS (SELECT FROM "
            "pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary AND i.indnkeyatts = 1 AND i.indkey[0] = "
            "a.attnum), "
            "a.attidentity <> '' OR a.atthasdef FROM pg_attribute a LEFT JOIN pg_collation co ON co.oid = "
            "a.attcollation WHERE a.attrelid = to_regclass(quote_ident($1)) AND a.attnum > 0 AND NOT a.attisdropped",
            Params().add(table_));
        struct Info {
            std::string type, collation;
            bool key = false, numbered = false;
        };
        std::map<std::string, Info> info;
        for (int i = 0; i < r.rows(); i++)
            info[r.text(i, 0)] = {r.text(i, 1), r.text(i, 2), r.text(i, 3) == "t", r.text(i, 4) == "t"};
        if (info.empty()) return;
        const std::string lead = "the table " + table_ + " is not cardfile's (left as it is): ";
        const auto want = [&](const std::string& name, const std::string& type) {
            const auto found = info.find(name);
            if (found == info.end() || found->second.type == type) return;
            throw StoreError(lead + name + " is " + found->second.type + " where the form keeps " + type);
        };
        const auto id = info.find("id");
        if (id == info.end() || id->second.type != "bigint" || !id->second.key || !id->second.numbered)
            throw StoreError(lead + "it has no id bigint primary key that numbers new rows");
        if (!info.count("version")) throw StoreError(lead + "it has no version column");
        want("version", "bigint");
        for (const Column& c : columns_) {
            want(c.name, c.integer ? "bigint" : "text");
            if (!c.searched) continue;
            want(keyname(c), "text");
            const auto k = info.find(keyname(c));
            if (k != info.end() && k->second.collation != "C" && k->second.collation != "POSIX")
                throw StoreError(lead + keyname(c) + " is collated by " +
                                 (k->second.collation.empty() ? "nothing" : k->second.collation) +
                                 " where the form keeps C (byte by byte)");
        }
    }

    void learn() {
        const std::vector<std::string> names = tablecolumns();
        if (!names.empty() && !verified_) {
            verify();
            verified_ = true;
        }
        // No table, and none may be made here: as a file that cannot be written.
        if (names.empty() && !readonly_ &&
            query("SELECT has_schema_privilege($1, current_schema(), 'CREATE')", Params().add(maker_)).text(0, 0) !=
                "t")
            readonlyfor("the role " + user_ + " may not make tables in the database (it is not a member of " +
                        dbowner_ + ", its owner)");
        if (names.empty() && readonly_)
            throw StoreError("the database has no table " + table_ + " and cannot be written: " + why_);
        present_.clear();
        for (const Column& c : columns_)
            present_.push_back(has(names, c.name) && (!c.searched || has(names, keyname(c))));
        schemamade_ = complete(names);
        exists_ = !names.empty();
        if (!exists_) return;
        // A clerk who may read the table but not change it browses only; one who may
        // not read it is told so now rather than at the first search.
        Result r = query(
            "SELECT has_table_privilege(t, 'SELECT'), has_table_privilege(t, 'INSERT'), has_table_privilege(t, "
            "'UPDATE'), has_table_privilege(t, 'DELETE'), pg_has_role($2, c.relowner, 'USAGE'), "
            "pg_get_userbyid(c.relowner) FROM to_regclass(quote_ident($1)) t JOIN pg_class c ON c.oid = t",
            Params().add(table_).add(maker_));
        const std::string owner = r.text(0, 5);
        if (r.text(0, 0) != "t")
            throw StoreError("the role " + user_ + " may not read the table " + table_ + " (owned by " + owner + ")");
        std::vector<std::string> lacking;
        const char* rights[] = {"add", "change", "delete"};
        for (int i = 0; i < 3; i++)
            if (r.text(0, 1 + i) != "t") lacking.emplace_back(rights[i]);
        std::string lacks;
        for (size_t i = 0; i < lacking.size(); i++)
            lacks += (i == 0 ? "" : i + 1 == lacking.size() ? " or " : ", ") + lacking[i];
        if (!lacks.empty())
            readonlyfor("the role " + user_ + " may not " + lacks + " records in the table " + table_ + " (owned by " +
                        owner + ")");
        // A table the form has outgrown is grown by its owner, or a member of its owner.
        bool grows = false;
        for (const Column& c : columns_)
            if (!has(names, c.name) || (c.searched && !has(names, keyname(c)))) grows = true;
        if (grows && r.text(0, 4) != "t")
            readonlyfor("the role " + user_ + " may not add the form's new fields to the table " + table_ +
                        " (owned by " + owner + ")");
    }

    // Before the first change: the table as the form wants it, and what was prepared
    // over the old one prepared again.
    void schemafirst() {
        if (schemamade_) return;
        ensure();
        makeschema();
        learn();
        exec("DEALLOCATE ALL");
        statements_.clear();
    }

    // Every column, or those marked in read.
    std::string selectlist(const std::vector<bool>& read = {}) const {
        std::string sql = "SELECT id, version";
        for (size_t i = 0; i < columns_.size(); i++)
            sql += present_[i] && (read.empty() || read[i]) ? ", " + ident(columns_[i].name) : ", NULL";
        return sql + " FROM " + ident(table_);
    }

    std::string searchsql(const std::vector<Criterion>& criteria) const {
        std::string sql = selectlist();
        if (criteria.empty()) return sql + " WHERE id > $1 ORDER BY id LIMIT 1";
        const std::string first = ident(keyname(columns_[criteria[0].column]));
        sql.insert(sql.find(" FROM "), ", " + first);
        // Comparing the pair takes equal keys by id, so records with the same name are neither
        // repeated nor passed over. No lower bound is needed, as next() starts at the prefix and
        // moves only upward.
        sql.append(" WHERE (").append(first).append(", id) > ($1, $2) AND ").append(first).append(" < $3");
        // The second criterion takes $4 and $5, the third $6 and $7, as next() adds them.
        int n = 4;
        for (size_t i = 1; i < criteria.size(); i++, n += 2) {
            const std::string k = ident(keyname(columns_[criteria[i].column]));
            sql.append(" AND ").append(k).append(" >= $" + std::to_string(n));
            sql.append(" AND ").append(k).append(" < $" + std::to_string(n + 1));
        }
        return sql + " ORDER BY " + first + ", id LIMIT 1";
    }

    std::string pagesql(const std::vector<Criterion>& criteria, bool backward) const {
        std::string sql = selectlist();
        // Backward turns both the comparison and the sorting round, so that LIMIT keeps the
        // matches nearest the start and not the first ones of the whole list.
        const char* cmp = backward ? " < " : " > ";
        const char* dir = backward ? " DESC" : "";
        if (criteria.empty()) return sql + " WHERE id" + cmp + "$1 ORDER BY id" + dir + " LIMIT $2";
        const std::string first = ident(keyname(columns_[criteria[0].column]));
        sql.insert(sql.find(" FROM "), ", " + first);
        sql.append(" WHERE (").append(first).append(", id)").append(cmp).append("($1, $2) AND ");
        // Both bounds are needed here, since a backward read would otherwise run on below the
        // prefix.
        sql.append(first).append(" >= $3 AND ").append(first).append(" < $4");
        int n = 5;
        for (size_t i = 1; i < criteria.size(); i++, n += 2) {
            const std::string k = ident(keyname(columns_[criteria[i].column]));
            sql.append(" AND ").append(k).append(" >= $" + std::to_string(n));
            sql.append(" AND ").append(k).append(" < $" + std::to_string(n + 1));
        }
        // Key and id must be sorted the same way, or the pairs compared above would not follow the
        // order of the rows.
        return sql + " ORDER BY " + first + dir + ", id" + dir + " LIMIT $" + std::to_string(n);
    }

    std::string insertsql() const {
        // A searched name and a plain phone give VALUES (1, $1, $2, $3), with the name's key as
        // $2.
        std::string sql = "INSERT INTO " + ident(table_) + " (version", marks = "1";
        int n = 1;
        for (const Column& c : columns_) {
            sql += ", " + ident(c.name);
            marks += ", $" + std::to_string(n++);
            if (c.searched) {
                sql += ", " + ident(keyname(c));
                marks += ", $" + std::to_string(n++);
            }
        }
        return sql + ") VALUES (" + marks + ") RETURNING id";
    }

    // Only the changed columns, each guarded by its value as the clerk loaded it; the
    // row comes back whole, with what others saved in the other columns.
    std::string updatesql(const std::vector<bool>& which) const {
        std::string sql = "WITH u AS (UPDATE " + ident(table_) + " SET version = version + 1";
        int n = 2;
        for (size_t i = 0; i < columns_.size(); i++) {
            if (!which[i]) continue;
            sql += ", " + ident(columns_[i].name) + " = $" + std::to_string(n++);
            if (columns_[i].searched) sql += ", " + ident(keyname(columns_[i])) + " = $" + std::to_string(n++);
        }
        sql += " WHERE id = $" + std::to_string(n++);
        for (size_t i = 0; i < columns_.size(); i++)
            if (which[i]) sql += " AND " + ident(columns_[i].name) + " IS NOT DISTINCT FROM $" + std::to_string(n++);
        sql += " RETURNING *) SELECT id, version";
        for (const Column& c : columns_) sql += ", " + ident(c.name);
        return sql + ", pg_notify($1 || id::text, id::text || ' ' || version::text) FROM u";
    }

    // Reads the layout selectlist() sets out: id, version, then the columns in order. Whether a
    // value becomes a number or text follows from the column's own setting.
    Record row(const Result& r, int i) const {
        Record rec;
        rec.id = r.integer(i, 0);
        rec.version = r.integer(i, 1);
        for (size_t c = 0; c < columns_.size(); c++) {
            const int col = 2 + int(c);
            if (r.null(i, col)) rec.values.emplace_back(std::monostate{});
            else if (columns_[c].integer) rec.values.emplace_back(r.integer(i, col));
            else rec.values.emplace_back(r.text(i, col));
        }
        return rec;
    }

    PGconn* c_ = nullptr;
    std::string conninfo_, table_, channel_;
    std::string user_, maker_, dbowner_, why_;  // the clerk, as whom tables are made, the database's owner
    std::vector<Column> columns_;
    std::vector<bool> present_;
    std::string appname_ = "cardfile";  // as the session started, put back when an edit ends
    int64_t editing_ = 0;
    bool readonly_ = false, lost_ = false, intransaction_ = false, schemamade_ = false, exists_ = false,
         verified_ = false;
    bool pooled_ = false, standby_ = false, listens_ = false;
    int64_t showing_ = 0;
    std::string liveoff_;
    std::unique_ptr<RelayLink> relay_;
    std::unique_ptr<PgStore> reader_;
    std::map<std::string, bool> statements_;
    std::string backendstart_;
    std::optional<Unclear> pending_;
    long writes_ = 0;
};

}  // namespace

std::unique_ptr<Store> openpostgres(const std::string& conninfo, const std::string& table,
                                    const std::vector<Column>& columns) {
    auto s = std::make_unique<PgStore>(conninfo, table, columns);
    if (const char* reads = std::getenv("CARDFILE_READ_DB"); reads && *reads) s->readfrom(reads);
    return s;
}

}  // namespace cardfile

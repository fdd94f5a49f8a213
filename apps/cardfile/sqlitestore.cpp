// The SQLite engine: one table per form, a folded copy of each searched column with an
// index over it and the id, every statement prepared with its values bound.
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>

#include "engine.h"
#include "fold.h"
#include "sqltext.h"
#include "store.h"

#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace cardfile {

namespace {

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (const int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s_, nullptr); rc != SQLITE_OK)
            throw StoreError(failure(db, rc));
    }
    Statement(Statement&& o) noexcept : db_(o.db_), s_(o.s_) { o.s_ = nullptr; }
    Statement& operator=(Statement&& o) noexcept {
        std::swap(db_, o.db_);
        std::swap(s_, o.s_);
        return *this;
    }
    ~Statement() { sqlite3_finalize(s_); }
    explicit operator bool() const { return s_ != nullptr; }

    Statement& reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        next_ = 1;
        return *this;
    }
    Statement& bind(const Value& v) { return bind(v, SQLITE_TRANSIENT); }
    // Text bound where it lies, not copied: it must outlive the step, up to the reset
    // that clears it.
    Statement& bindinplace(const Value& v) { return bind(v, SQLITE_STATIC); }
    Statement& bind(int64_t n) { return bind(Value(n)); }
    Statement& bind(const std::string& t) { return bind(Value(t)); }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(failure(db_, rc));
    }
    int64_t integer(int i) const { return sqlite3_column_int64(s_, i); }
    Value value(int i) const {
        switch (sqlite3_column_type(s_, i)) {
        case SQLITE_NULL: return std::monostate{};
        case SQLITE_INTEGER: return sqlite3_column_int64(s_, i);
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
            return std::string(p, size_t(sqlite3_column_bytes(s_, i)));
        }
        }
    }
    std::string text(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        return p ? std::string(p, size_t(sqlite3_column_bytes(s_, i))) : std::string();
    }

    static std::string failure(sqlite3* db, int rc) {
        // The system's reason, when the library kept none, is still in errno.
        const int sys = sqlite3_system_errno(db) ? sqlite3_system_errno(db) : errno;
        switch (rc & 0xFF) {
        case SQLITE_FULL: return "the disk is full";
        case SQLITE_READONLY: return "the database can only be read";
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "the database is busy (another program holds it)";
        case SQLITE_CORRUPT: return "the database is damaged";
        case SQLITE_NOTADB: return "the file is not a database";
        case SQLITE_IOERR:
            // Past the file-size limit (ulimit -f) or the quota, as the system says.
            if (sys == EFBIG || sys == ENOSPC || sys == EDQUOT) return "the disk is full";
            return std::string("the disk could not be written or read (") + sqlite3_errmsg(db) + ")";
        default: return sqlite3_errmsg(db);
        }
    }

private:
    Statement& bind(const Value& v, sqlite3_destructor_type keep) {
        const int i = next_++;
        if (const auto* n = std::get_if<int64_t>(&v)) sqlite3_bind_int64(s_, i, *n);
        else if (const auto* t = std::get_if<std::string>(&v))
            sqlite3_bind_text(s_, i, t->data(), int(t->size()), keep);
        else sqlite3_bind_null(s_, i);
        return *this;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* s_ = nullptr;
    int next_ = 1;
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// How SQLite spells what the engines' statements share.
constexpr Dialect dialect{.mark = '?',
                          .integer = "INTEGER",
                          .text = "TEXT",
                          .bytes = "",
                          .same = " IS ",
                          .id = "INTEGER PRIMARY KEY",
                          .keyed = ""};

constexpr const char* edittable = "cardfile_editing";
constexpr int64_t markbeat = 10;   // seconds between the keeping alive of a clerk's mark
constexpr int64_t marklasts = 45;  // and how long one from another machine counts without it

// When the process pid started, in the system's ticks since boot: with the pid, a name
// for one process that a later one given the same pid does not share.
std::string processstart(long pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return "";
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // After the command's closing parenthesis, the start is the 20th field.
    const char* p = std::strrchr(buf, ')');
    for (int field = 2; p && field < 22; field++) p = std::strchr(p + 1, ' ');
    if (!p) return "";
    return std::string(p + 1, std::strcspn(p + 1, " "));
}

// A FIFO, a device or a directory is no database: opening it could wait for a writer
// forever, so it is refused before SQLite opens it. "" for a file or nothing there.
std::string notafile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    const char* what = S_ISFIFO(st.st_mode)   ? "a FIFO"
                       : S_ISDIR(st.st_mode)  ? "a directory"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return path + " is not a database file (it is " + what + "; left as it is)";
}

class SqliteStore final : public Store {
public:
    // Rolled back unless committed, so that an error leaves the file as it was.
    class Transaction {
    public:
        explicit Transaction(SqliteStore& s) : s_(s) {
            if (!s_.wal_) {
                s_.towal();
                s_.wal_ = true;
            }
            s_.exec("BEGIN IMMEDIATE");
        }
        ~Transaction() {
            if (!open_) return;
            sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
            // Never out of a destructor, which may run while an error unwinds: a statement
            // that cannot be made again fails, with its reason, where it is next used.
            try {
                s_.undoschema();
            } catch (const StoreError&) {}
        }
        void commit() {
            s_.exec("COMMIT");
            open_ = false;
            s_.schemamade_ = false;
        }
        // A clerk's change: committed with its token, its outcome learned when the
        // commit fails (which may have left it in the log, to come back at the next
        // opening).
        Record commit(Unclear u) {
            s_.writetoken(u);
            const int rc = sqlite3_exec(s_.db_, "COMMIT", nullptr, nullptr, nullptr);
            open_ = false;
            s_.schemamade_ = false;
            if (rc == SQLITE_OK) return u.result;
            return s_.unclear(u, Statement::failure(s_.db_, rc));
        }
        void rollback() {
            s_.exec("ROLLBACK");
            open_ = false;
            s_.undoschema();
        }

    private:
        SqliteStore& s_;
        bool open_ = true;
    };

    SqliteStore(const std::string& path, const std::string& table, const std::vector<Column>& columns)
        : path_(path), table_(table), columns_(columns) {
        if (const std::string why = notafile(path); !why.empty()) throw StoreError(why);
        const bool fresh = !exists(path);
        int rc = SQLITE_CANTOPEN;
        if (fresh || ::access(path.c_str(), W_OK) == 0)
            rc = open(path, SQLITE_OPEN_READWRITE | (fresh ? SQLITE_OPEN_CREATE : 0));
        if (rc != SQLITE_OK) {
            if (fresh) throw StoreError("cannot create " + path + ": " + std::string(sqlite3_errstr(rc)));
            readonly_ = true;
            rc = open("file:" + uri(path) + "?mode=ro", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            if (rc != SQLITE_OK) throw StoreError("cannot open " + path + ": " + std::string(sqlite3_errstr(rc)));
        }
        sqlite3_busy_timeout(db_, 5000);
        try {
            try {
                check(path);
                // Nothing is changed in a table that is not ours, not even the journal.
                verify(path);
            } catch (const StoreError&) {
                // A logged database in a directory we cannot write has no side files to
                // read through; as nobody can be writing it, it is read as it stands.
                if (!readonly_) throw;
                if (open("file:" + uri(path) + "?mode=ro&immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI) !=
                    SQLITE_OK)
                    throw;
                check(path);
            }
            if (!readonly_) {
                // Write-ahead logging: a new file starts with it; an existing one is switched
                // by its first change, so that only reading it writes nothing. Its side files
                // need a directory we may write.
                try {
                    // Larger pages for a new file: fewer of them to split and write as an
                    // import builds its tables and indexes; the size is fixed once it has any.
                    if (fresh) {
                        exec("PRAGMA page_size = 16384");
                        towal();
                    }
                    Statement mode(db_, "PRAGMA journal_mode");
                    wal_ = mode.step() && sqlite3_stricmp(mode.text(0).c_str(), "wal") == 0;
                    const size_t slash = path.rfind('/');
                    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
                    if (!wal_ && ::access(dir.c_str(), W_OK) != 0) throw StoreError("the directory cannot be written");
                } catch (const StoreError&) {
                    if (fresh) throw;
                    reopenreadonly(path);
                }
            }
            if (!readonly_) exec("PRAGMA synchronous=FULL");
            learn();
        } catch (...) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw;
        }
    }
    ~SqliteStore() override {
        editing(0);
        pages_.clear();
        values_.clear();
        insert_ = Statement();
        byid_ = Statement();
        tokenput_ = Statement();
        sqlite3_close_v2(db_);
    }

    bool readonly() const override { return readonly_; }
    bool hastable() override { return tablethere(); }

    // An edit marked by a row in a table of the file, naming the process that made it: a
    // row whose process has ended (or, from another machine, that has not been kept
    // alive for a while) is nobody's.
    std::vector<Editor> editing(int64_t id) override {
        if (readonly_ || (id == 0 && editing_ == 0)) return {};
        try {
            Transaction t(*this);
            exec(std::string("CREATE TABLE IF NOT EXISTS ") + edittable +
                 " (tbl TEXT, id INTEGER, clerk TEXT, since INTEGER, host TEXT, pid INTEGER, started TEXT, beat "
                 "INTEGER, mark INTEGER)");
            {
                Statement d(db_, std::string("DELETE FROM ") + edittable + " WHERE mark = ?");
                d.bind(mark_);
                d.step();
            }
            for (const int64_t gone : deadmarks()) {
                Statement d(db_, std::string("DELETE FROM ") + edittable + " WHERE rowid = ?");
                d.bind(gone);
                d.step();
            }
            if (id != 0) {
                Statement a(db_, std::string("INSERT INTO ") + edittable + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
                const int64_t now = std::time(nullptr);
                a.bind(table_).bind(id).bind(me().clerk).bind(now).bind(me().host).bind(int64_t(me().pid));
                a.bind(me().started).bind(now).bind(mark_);
                a.step();
                beat_ = now;
            }
            t.commit();
            editing_ = id;
        } catch (const StoreError&) {
            editing_ = 0;
            return {};  // only a courtesy: the edit goes on without it
        }
        return id ? editors(id) : std::vector<Editor>{};
    }

    std::vector<Editor> editors(int64_t id) override {
        std::vector<Editor> out;
        try {
            const int64_t now = std::time(nullptr);
            if (editing_ != 0 && now - beat_ >= markbeat) {
                Transaction t(*this);
                Statement u(db_, std::string("UPDATE ") + edittable + " SET beat = ? WHERE mark = ?");
                u.bind(now).bind(mark_);
                u.step();
                t.commit();
                beat_ = now;
            }
            if (!marktable()) return out;
            Statement q(db_, std::string("SELECT clerk, since, host, pid, started, beat FROM ") + edittable +
                                 " WHERE tbl = ? AND id = ? AND mark IS NOT ? ORDER BY since");
            q.bind(table_).bind(id).bind(mark_);
            while (q.step())
                if (alive(q.text(2), q.integer(3), q.text(4), q.integer(5), now))
                    out.push_back({q.text(0), q.integer(1)});
        } catch (const StoreError&) {}
        return out;
    }

    void refold() override {
        if (readonly_ || !table_exists_ || tablefold() >= foldnumber) return;
        Transaction t(*this);
        makeschema();
        t.commit();
    }

    // Every page of the file read and checked: what opening leaves out, as it grows with
    // the file.
    static std::string fullcheck(const std::string& path) {
        if (!exists(path)) return "cannot open " + path + ": no such file";
        if (std::string why = notafile(path); !why.empty()) return why;
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(("file:" + uri(path) + "?mode=ro").c_str(), &db,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        std::string found;
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            try {
                Statement s(db, "PRAGMA integrity_check");
                while (s.step())
                    if (s.text(0) != "ok" && found.size() < 2000) found += (found.empty() ? "" : "; ") + s.text(0);
                if (!found.empty()) found = path + " is damaged: " + found;
            } catch (const StoreError& e) {
                rc = sqlite3_extended_errcode(db) & 0xFF;
                found = rc == SQLITE_NOTADB    ? path + " is not a database file"
                        : rc == SQLITE_CORRUPT ? path + " is damaged"
                                               : path + ": " + e.what();
            }
        } else {
            found = "cannot open " + path + ": " + std::string(sqlite3_errstr(rc));
        }
        sqlite3_close_v2(db);
        return found;
    }

    std::optional<Record> next(const std::vector<Criterion>& criteria, Position& at) override {
        std::vector<Match> one = page(criteria, at, 1, false);
        if (one.empty()) return std::nullopt;
        at = one[0].at;
        return std::move(one[0].record);
    }

    std::vector<Match> page(const std::vector<Criterion>& criteria, const Position& from, size_t count,
                            bool backward) override {
        std::vector<Match> out;
        if (!tablethere()) return out;
        // A field the file lacks (read-only, made before the field) holds nothing to find.
        if (!sql_.has(criteria)) return out;
        std::string key = backward ? "<" : ">";
        for (const Criterion& c : criteria) key += std::to_string(c.column) + ",";
        auto found = pages_.find(key);
        if (found == pages_.end()) found = pages_.emplace(key, Statement(db_, pagesql(criteria, backward))).first;
        Statement& s = found->second.reset();
        if (criteria.empty()) {
            s.bind(from.id);
        } else {
            // Held to the first criterion's range, so that the seek stays inside it.
            const std::string& prefix = criteria[0].prefix;
            const std::string top = prefixbound(prefix);
            const Position at = heldto(from, prefix, top, backward);
            // The rest of the position's key, then the keys beyond it up to the range's end.
            auto others = [&] {
                for (size_t i = 1; i < criteria.size(); i++)
                    s.bind(criteria[i].prefix).bind(prefixbound(criteria[i].prefix));
            };
            s.bind(at.key).bind(at.id);
            others();
            s.bind(int64_t(count)).bind(at.key).bind(backward ? prefix : top);
            others();
            s.bind(int64_t(count));
        }
        s.bind(int64_t(count));
        while (s.step()) {
            Match m{row(s), {}};
            m.at.id = m.record.id;
            if (!criteria.empty()) m.at.key = s.text(2 + int(columns_.size()));
            out.push_back(std::move(m));
        }
        s.reset();
        return out;
    }

    std::vector<std::string> values(size_t column, const std::string& prefix, size_t count) override {
        std::vector<std::string> out;
        if (!tablethere() || column >= columns_.size() || !columns_[column].searched || !present_[column]) return out;
        auto found = values_.find(column);
        // The first of each folded value: one step of the index per value.
        if (found == values_.end()) found = values_.emplace(column, Statement(db_, sql_.values(column))).first;
        Statement& s = found->second.reset();
        s.bind(fold(prefix)).bind(int64_t(count));
        while (s.step()) out.push_back(s.text(1));
        s.reset();
        return out;
    }

    std::optional<Record> load(int64_t id) override {
        if (!tablethere()) return std::nullopt;
        if (!byid_) byid_ = Statement(db_, sql_.load());
        byid_.reset().bind(id);
        if (!byid_.step()) return std::nullopt;
        Record r = row(byid_);
        byid_.reset();
        return r;
    }

    Record insert(const std::vector<Value>& values) override {
        refuseifreadonly();
        // A save whose outcome was left unknown is not made again: the one that went in
        // stands, and what was typed since is saved over it.
        if (auto done = settle(Unclear::adding, 0)) return typedover(*this, *done, values, "the disk failed");
        Transaction t(*this);
        makeschema();
        const Record r{add(values), 1, values};
        return t.commit(change(Unclear::adding, r));
    }

    Outcome update(Record& record, const std::vector<bool>& which, const std::vector<Value>& was,
                   std::vector<size_t>* clashes) override {
        refuseifreadonly();
        if (auto done = settle(Unclear::changing, record.id)) {
            // It went in: what is left to save goes on from its version.
            const bool same = done->values == record.values;
            record.version = done->version;
            if (same) return Outcome::done;
        }
        // Only the changed columns, each guarded by its value as the clerk loaded it; the
        // row comes back whole, with what others saved in the other columns.
        Transaction t(*this);
        makeschema();
        Statement s(db_, sql_.update(which) + " RETURNING " + sql_.returned());
        for (size_t i = 0; i < columns_.size(); i++) {
            if (!which[i]) continue;
            s.bind(record.values[i]);
            if (columns_[i].searched) s.bind(keyof(record.values[i]));
        }
        s.bind(record.id);
        for (size_t i = 0; i < columns_.size(); i++)
            if (which[i]) s.bind(was[i]);
        if (!s.step()) {
            s.reset();
            // Read in the same transaction, the one writer's: the row the guard saw.
            const std::optional<Record> now = load(record.id);
            t.rollback();
            if (!now) return Outcome::gone;
            if (clashes) {
                clashes->clear();
                for (size_t i = 0; i < columns_.size(); i++)
                    if (which[i] && now->values[i] != was[i]) clashes->push_back(i);
            }
            return Outcome::changed;
        }
        const Record now = row(s);
        s.step();
        s.reset();
        record = t.commit(change(Unclear::changing, now));
        return Outcome::done;
    }

    Outcome remove(const Record& record) override {
        refuseifreadonly();
        if (settle(Unclear::removing, record.id)) return Outcome::done;
        Transaction t(*this);
        makeschema();
        Statement s(db_, sql_.remove());
        s.bind(record.id).bind(record.version);
        s.step();
        if (sqlite3_changes(db_) == 1) {
            s = Statement();
            t.commit(change(Unclear::removing, {record.id, 0, {}}));
            return Outcome::done;
        }
        t.rollback();
        return load(record.id) ? Outcome::changed : Outcome::gone;
    }

    // SQLite has one writer at a time: a batch waits for the one before it, however long
    // that takes (up to a limit, saying so once a second), where a clerk's save waits
    // five seconds. Readers go on in the write-ahead log's snapshot all along.
    class Patience {
    public:
        explicit Patience(SqliteStore& s) : s_(s) { sqlite3_busy_handler(s_.db_, wait, this); }
        ~Patience() { sqlite3_busy_timeout(s_.db_, 5000); }
        Patience(const Patience&) = delete;
        Patience& operator=(const Patience&) = delete;

    private:
        static int wait(void* p, int tries) {
            auto* self = static_cast<Patience*>(p);
            constexpr int step = 20, limit = 15 * 60 * 1000;  // ms
            if (tries * step >= limit) return 0;
            ::usleep(step * 1000);
            if (self->s_.waiting_ && (tries + 1) * step % 1000 == 0) self->s_.waiting_((tries + 1) * step / 1000);
            return 1;
        }
        SqliteStore& s_;
    };

    class SqliteBatch final : public Batch {
    public:
        // A small page cache while it lasts: the load goes in the indexes' order anyway,
        // and a large one held 300 MB through a million records for no gain in speed.
        // A load larger than the table builds the indexes afresh once it is in, which
        // is quicker than keeping them up row by row; still within the transaction,
        // which readers do not see until it commits.
        SqliteBatch(SqliteStore& s, long expected) : s_(s), patience_(s), t_(s) {
            s_.makeschema();
            s_.exec("PRAGMA cache_size = -512");
            {
                Statement n(s_.db_, "SELECT count(*) FROM " + ident(s_.table_));
                n.step();
                rebuild_ = expected >= bigload && expected > n.integer(0);
            }
            if (rebuild_) s_.dropindexes();
        }
        ~SqliteBatch() override { sqlite3_exec(s_.db_, "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr); }
        void add(const std::vector<Value>& values) override {
            s_.add(values);
            rows_++;
        }
        void commit() override {
            if (rebuild_) s_.makeindexes();
            t_.commit(s_.change(Unclear::importing, {0, rows_, {}}));
        }
        bool rebuilt() const override { return rebuild_; }

    private:
        SqliteStore& s_;
        Patience patience_;
        Transaction t_;
        int64_t rows_ = 0;
        bool rebuild_ = false;
    };
    std::unique_ptr<Batch> batch(long expected) override {
        refuseifreadonly();
        settle(Unclear::importing, 0);
        return std::make_unique<SqliteBatch>(*this, expected);
    }

    void each(const std::function<void(const Record&)>& f) override {
        if (!tablethere()) return;
        Statement s(db_, sql_.each());
        while (s.step()) f(row(s));
    }

    // One statement read to its end is one snapshot; SQLite sorts a large set through
    // temporary files, not in memory.
    void sorted(const std::vector<Criterion>& criteria, const std::vector<SortKey>& keys, const std::vector<bool>& read,
                const std::function<void(const Record&)>& f) override {
        if (!tablethere()) return;
        if (!sql_.has(criteria)) return;
        Statement s(db_, sql_.sorted(criteria, keys, read));
        for (const Criterion& c : criteria) s.bind(c.prefix).bind(prefixbound(c.prefix));
        while (s.step()) f(row(s));
    }

private:
    Unclear change(Unclear::Kind kind, const Record& result) {
        Unclear u;
        u.kind = kind;
        u.token = newtoken();
        u.id = kind == Unclear::adding ? 0 : result.id;
        u.values = result.values;
        u.result = result;
        return u;
    }

    // The token in the change's transaction, the table for them made by the first
    // change; now and then those past their time deleted in it.
    void writetoken(const Unclear& u) {
        if (!tokenput_) {
            exec(std::string("CREATE TABLE IF NOT EXISTS ") + ident(tokentable) +
                 " (token TEXT PRIMARY KEY, id INTEGER NOT NULL, version INTEGER NOT NULL, made INTEGER NOT NULL) "
                 "WITHOUT ROWID");
            tokenput_ =
                Statement(db_, std::string("INSERT INTO ") + ident(tokentable) + " VALUES (?, ?, ?, unixepoch())");
        }
        tokenput_.reset().bind(u.token.hex()).bind(u.result.id).bind(u.result.version);
        tokenput_.step();
        tokenput_.reset();
        if (writes_++ % 1000 == 0) {
            Statement old(db_, std::string("DELETE FROM ") + ident(tokentable) + " WHERE made < unixepoch() - ?");
            old.bind(int64_t(tokenkeep));
            old.step();
        }
    }

    // A commit that failed: the connection closed and the file opened again, whatever
    // the failure left in the log read or dropped as the next opening would, then the
    // token looked for. Missing, it is claimed, which also writes over any of the
    // failed commit's frames, so that a crash cannot bring them back.
    Record unclear(Unclear& u, const std::string& why) {
        Record found;
        const Learned l = outcome(u, found);
        return committed(pending_, u, l, found, why,
                         "the disk failed as the change was committed (" + why +
                             "), and whether it went in cannot be learned now; do the same again (it is looked up "
                             "first and never made twice)");
    }

    Learned outcome(const Unclear& u, Record& found) {
        if (tooold(u)) return Learned::unknown;
        for (int tries = 0; tries < 3; tries++) {
            if (tries > 0) sqlite3_sleep(200);
            try {
                reopen();
                exec("BEGIN IMMEDIATE");
                exec(std::string("CREATE TABLE IF NOT EXISTS ") + ident(tokentable) +
                     " (token TEXT PRIMARY KEY, id INTEGER NOT NULL, version INTEGER NOT NULL, made INTEGER NOT NULL) "
                     "WITHOUT ROWID");
                {
                    Statement s(db_, std::string("SELECT id, version FROM ") + ident(tokentable) + " WHERE token = ?");
                    s.bind(u.token.hex());
                    if (s.step() && s.integer(1) >= 0) {
                        found.id = s.integer(0);
                        found.version = s.integer(1);
                        s = Statement();
                        exec("ROLLBACK");
                        return Learned::saved;
                    }
                }
                {
                    Statement s(db_, std::string("INSERT OR IGNORE INTO ") + ident(tokentable) +
                                         " VALUES (?, 0, -1, unixepoch())");
                    s.bind(u.token.hex());
                    s.step();
                }
                if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return Learned::notsaved;
            } catch (const StoreError&) {
                if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        return Learned::unknown;
    }

    // The connection closed and the file opened again as at the start.
    void reopen() {
        pages_.clear();
        values_.clear();
        insert_ = Statement();
        byid_ = Statement();
        tokenput_ = Statement();
        if (const int rc = open(path_, SQLITE_OPEN_READWRITE); rc != SQLITE_OK)
            throw StoreError("cannot open " + path_ + ": " + std::string(sqlite3_errstr(rc)));
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA synchronous=FULL");
        relearn();
    }

    // A change left unknown, learned before the next: its result when it went in and
    // this is the same change again (the same kind, the same record), else nothing.
    std::optional<Record> settle(Unclear::Kind kind, int64_t id) {
        if (!pending_) return std::nullopt;
        Record found;
        const Learned l = outcome(*pending_, found);
        return settled(pending_, l, found, kind, id,
                       "the disk failed as an earlier change was committed, and whether it went in cannot be "
                       "learned yet; try again");
    }

    int open(const std::string& name, int flags) {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        // One connection used by one thread: no locking inside the library.
        const int rc = sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
        } else {
            sqlite3_extended_result_codes(db_, 1);
            sqlite3_create_function(db_, "cardfile_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldsql,
                                    nullptr, nullptr);
        }
        return rc;
    }

    static std::string uri(const std::string& path) {
        std::string u;
        for (const char c : path) {
            if (c == '%' || c == '?' || c == '#') {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", unsigned(uint8_t(c)));
                u += buf;
            } else {
                u += c;
            }
        }
        return u;
    }

    void reopenreadonly(const std::string& path) {
        readonly_ = true;
        int rc = open("file:" + uri(path) + "?mode=ro", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        if (rc == SQLITE_OK) sqlite3_busy_timeout(db_, 5000);
        if (rc != SQLITE_OK) throw StoreError("cannot open " + path + ": " + std::string(sqlite3_errstr(rc)));
    }

    // Nothing is written before the file has shown that it is a database: its header and
    // its schema read, which costs the same at any size. Damage further in is found by
    // the statement that meets it, or by fullcheck().
    void check(const std::string& path) {
        try {
            Statement s(db_, "SELECT count(*) FROM sqlite_schema");
            s.step();
        } catch (const StoreError& e) {
            throw StoreError(described(path, e));
        }
    }

    std::string described(const std::string& path, const StoreError& e) {
        const int rc = sqlite3_extended_errcode(db_) & 0xFF;
        if (rc == SQLITE_NOTADB) return path + " is not a database file (left as it is)";
        if (rc == SQLITE_CORRUPT) return path + " is damaged (left as it is)";
        return path + ": " + e.what();
    }

    // The table of the form's name, when there is one, is ours: its id the row's, a
    // version, and every column the form shares with it of the form's type. A table of
    // another program's is refused before anything is written.
    struct Me {
        std::string clerk, host, started;
        pid_t pid = 0;
    };
    // Made again in a forked child, which is another process.
    static const Me& me() {
        static Me mine;
        if (mine.pid == ::getpid()) return mine;
        mine = [] {
            Me m;
            m.pid = ::getpid();
            if (const char* u = std::getenv("USER"); u && *u) m.clerk = u;
            else if (const passwd* pw = ::getpwuid(::getuid())) m.clerk = pw->pw_name;
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            m.host = host;
            m.started = processstart(m.pid);
            return m;
        }();
        return mine;
    }
    static bool alive(const std::string& host, int64_t pid, const std::string& started, int64_t beat, int64_t now) {
        if (host != me().host) return now - beat < marklasts;
        return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM) && processstart(long(pid)) == started;
    }
    bool marktable() {
        Statement s(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        s.bind(std::string(edittable));
        return s.step();
    }
    std::vector<int64_t> deadmarks() {
        std::vector<int64_t> out;
        const int64_t now = std::time(nullptr);
        Statement q(db_, std::string("SELECT rowid, host, pid, started, beat FROM ") + edittable);
        while (q.step())
            if (!alive(q.text(1), q.integer(2), q.text(3), q.integer(4), now)) out.push_back(q.integer(0));
        return out;
    }

    void verify(const std::string& path) {
        struct Info {
            std::string type;
            bool key = false;
        };
        std::map<std::string, Info> info;
        {
            Statement s(db_, "SELECT name, upper(type), pk FROM pragma_table_info(?)");
            s.bind(table_);
            while (s.step()) {
                std::string name = s.text(0);
                for (char& c : name) c = char(std::tolower(uint8_t(c)));
                info[name] = {s.text(1), s.integer(2) == 1};
            }
        }
        if (info.empty()) return;
        const std::string lead = "the table " + table_ + " in " + path + " is not cardfile's (left as it is): ";
        const auto want = [&](const std::string& name, const std::string& type) {
            std::string low = name;
            for (char& c : low) c = char(std::tolower(uint8_t(c)));
            const auto found = info.find(low);
            if (found == info.end() || found->second.type == type) return;
            throw StoreError(lead + name + " is " + (found->second.type.empty() ? "untyped" : found->second.type) +
                             " where the form keeps " + type);
        };
        const auto id = info.find("id");
        if (id == info.end() || id->second.type != "INTEGER" || !id->second.key)
            throw StoreError(lead + "it has no id INTEGER PRIMARY KEY");
        if (!info.count("version")) throw StoreError(lead + "it has no version column");
        want("version", "INTEGER");
        for (const Column& c : columns_) {
            want(c.name, c.integer ? dialect.integer : dialect.text);
            if (c.searched) want(keyname(c), dialect.text);
        }
    }

    // The switch to write-ahead logging is refused at once, without the busy wait, while
    // another connection is switching it or has the file open (two clerks starting on a
    // new file): tried again for as long as that wait would be.
    void towal() {
        for (int tries = 0;; tries++) {
            const int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) return;
            if ((rc & 0xFF) != SQLITE_BUSY || tries == 500) throw StoreError(Statement::failure(db_, rc));
            sqlite3_sleep(10);
        }
    }

    void exec(const std::string& sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            sqlite3_free(err);
            throw StoreError(Statement::failure(db_, rc));
        }
    }

    std::vector<std::string> tablecolumns() {
        std::vector<std::string> names;
        Statement s(db_, "SELECT name FROM pragma_table_info(?)");
        s.bind(table_);
        while (s.step()) names.push_back(s.text(0));
        return names;
    }

    bool has(const std::vector<std::string>& names, const std::string& n) {
        for (const std::string& m : names)
            if (sqlite3_stricmp(m.c_str(), n.c_str()) == 0) return true;
        return false;
    }

    // The table as the form wants it: made when missing, a column added for every new
    // field, nothing ever dropped. Done inside the transaction of the first change, so
    // that a refused change leaves the schema as it was too.
    void makeschema() {
        if (!schemawanted_) return;
        schemamade_ = true;
        exec(sql_.create());
        const std::vector<std::string> names = tablecolumns();
        for (const Column& c : columns_) {
            if (!has(names, c.name)) exec(sql_.addcolumn(c));
            if (!c.searched) continue;
            if (!has(names, keyname(c))) {
                exec(sql_.addkey(c));
                // A field searched only from now on: its folded copy filled in once.
                Statement get(db_, sql_.unfolded(c));
                Statement put(db_, sql_.putkey(c));
                while (get.step()) {
                    put.reset().bind(keyof(get.value(1))).bind(get.integer(0));
                    put.step();
                }
            }
        }
        if (tablefold() < foldnumber) {
            // Copies made by an earlier fold made again, their indexes after them.
            dropindexes();
            for (const Column& c : columns_)
                if (c.searched)
                    exec("UPDATE " + ident(table_) + " SET " + ident(keyname(c)) + " = cardfile_fold(" + ident(c.name) +
                         ")");
            exec("CREATE TABLE IF NOT EXISTS " + ident(foldtable) + " (tbl TEXT PRIMARY KEY, fold INTEGER NOT NULL)");
            Statement mark(db_, "INSERT OR REPLACE INTO " + ident(foldtable) + " VALUES (?, ?)");
            mark.bind(table_).bind(int64_t(foldnumber));
            mark.step();
        }
        makeindexes();
        relearn();
    }

    // Which fold made the table's copies: the first for a table made before they were
    // told apart.
    int tablefold() {
        Statement there(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?");
        there.bind(std::string(foldtable));
        if (!there.step() || there.integer(0) == 0) return 1;
        Statement s(db_, "SELECT fold FROM " + ident(foldtable) + " WHERE tbl = ?");
        s.bind(table_);
        return s.step() ? int(s.integer(0)) : 1;
    }

    static void foldsql(sqlite3_context* cx, int, sqlite3_value** v) {
        if (sqlite3_value_type(v[0]) != SQLITE_TEXT) {
            sqlite3_result_null(cx);
            return;
        }
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
        const std::string f = fold(std::string(p, size_t(sqlite3_value_bytes(v[0]))));
        sqlite3_result_text(cx, f.data(), int(f.size()), SQLITE_TRANSIENT);
    }

    // A schema change rolled back: the columns are as the file has them again.
    void undoschema() {
        if (!schemamade_) return;
        schemamade_ = false;
        relearn();
    }

    // Statements name the columns the file has: made again after the columns change.
    void relearn() {
        pages_.clear();
        values_.clear();
        insert_ = Statement();
        byid_ = Statement();
        learn();
    }

    // The rowid ends every index entry already, so (key) sorts as (key, id) would, in
    // half the space; files made with (key, id) search the same.
    void makeindexes() {
        for (const Column& c : columns_)
            if (c.searched) exec(sql_.makeindex(c));
    }

    void dropindexes() {
        for (const Column& c : columns_)
            if (c.searched) exec(sql_.dropindex(c));
        // Statements prepared over the old indexes are prepared again when next used.
    }

    // Whether the table is there, looked for again while it is not: another program
    // may have made it since this one opened.
    bool tablethere() {
        if (!table_exists_) learn();
        return table_exists_;
    }

    // Which columns the file has: an older file, or one that cannot be written, may lack
    // what the form added.
    void learn() {
        const std::vector<std::string> names = tablecolumns();
        if (names.empty() && readonly_)
            throw StoreError("the database has no table " + table_ + " and cannot be written");
        table_exists_ = !names.empty();
        present_.clear();
        schemawanted_ = !table_exists_;
        for (const Column& c : columns_) {
            present_.push_back(has(names, c.name) && (!c.searched || has(names, keyname(c))));
            if (!present_.back()) schemawanted_ = true;
        }
        if (schemawanted_ || !table_exists_) return;
        if (tablefold() < foldnumber) {
            schemawanted_ = true;
            return;
        }
        std::vector<std::string> indexes;
        Statement s(db_, "SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?");
        s.bind(table_);
        while (s.step()) indexes.push_back(s.text(0));
        for (const Column& c : columns_)
            if (c.searched && !has(indexes, sql_.indexname(c))) schemawanted_ = true;
    }

    void refuseifreadonly() const {
        if (readonly_) throw StoreError("the database can only be read: nothing can be changed");
    }

    // Two seeks in the first criterion's index: the rest of the position's own key in id
    // order, then the keys after it. A row value (key, id) > (?, ?) would have the index
    // seek to the key alone and walk every record of that key before the position.
    std::string pagesql(const std::vector<Criterion>& criteria, bool backward) const {
        if (criteria.empty()) return sql_.browse(backward);
        const char* op = backward ? " < " : " > ";
        const char* order = backward ? " DESC" : "";
        const std::string first = ident(keyname(columns_[criteria[0].column]));
        const std::string select = sql_.select({}, ", " + first + " AS listkey");
        int n = 1;
        std::string same = select + " WHERE " + first + " = ";
        same.append(sql_.mark(n)).append(" AND id").append(op).append(sql_.mark(n));
        same.append(sql_.within(criteria, 1, n)).append(" ORDER BY id").append(order).append(" LIMIT ");
        same.append(sql_.mark(n));
        std::string beyond = select + " WHERE " + first + op;
        beyond.append(sql_.mark(n)).append(" AND ").append(first).append(backward ? " >= " : " < ");
        beyond.append(sql_.mark(n)).append(sql_.within(criteria, 1, n));
        beyond.append(" ORDER BY ").append(first).append(order).append(", id").append(order).append(" LIMIT ");
        beyond.append(sql_.mark(n));
        return "SELECT * FROM (" + same + ") UNION ALL SELECT * FROM (" + beyond + ") ORDER BY listkey" + order +
               ", id" + order + " LIMIT " + sql_.mark(n);
    }

    // The least text greater than every text starting with the prefix: the upper bound of
    // the prefix's range, byte by byte.
    static std::string prefixbound(std::string p) {
        while (!p.empty() && uint8_t(p.back()) == 0xFF) p.pop_back();
        if (p.empty()) return std::string(1, char(0xFF));  // past all UTF-8
        p.back() = char(uint8_t(p.back()) + 1);
        return p;
    }

    Record row(const Statement& s) {
        Record r;
        r.id = s.integer(0);
        r.version = s.integer(1);
        for (size_t i = 0; i < columns_.size(); i++) r.values.push_back(s.value(2 + int(i)));
        return r;
    }

    // The new row's id: a batch wants no copy of what it just wrote.
    int64_t add(const std::vector<Value>& values) {
        if (!insert_) insert_ = Statement(db_, sql_.insert());
        insert_.reset();
        keys_.resize(columns_.size());
        for (size_t i = 0; i < columns_.size(); i++) {
            insert_.bindinplace(values[i]);
            if (!columns_[i].searched) continue;
            keys_[i] = keyof(values[i]);
            insert_.bindinplace(keys_[i]);
        }
        insert_.step();
        insert_.reset();
        return sqlite3_last_insert_rowid(db_);
    }

    sqlite3* db_ = nullptr;
    std::string path_, table_;
    std::vector<Column> columns_;
    std::vector<bool> present_;
    const TableSql sql_{dialect, table_, columns_, present_};
    bool readonly_ = false;
    bool wal_ = false;
    int64_t editing_ = 0, beat_ = 0;  // the record this clerk's mark names, and when it was kept alive
    // This store's marks among the process's (a program may open more than one).
    const int64_t mark_ = int64_t(std::random_device{}()) << 31 ^ int64_t(std::random_device{}());
    bool table_exists_ = false;
    bool schemawanted_ = false;  // the table lacks what the form wants
    bool schemamade_ = false;    // made within the open transaction
    std::map<std::string, Statement> pages_;
    std::map<size_t, Statement> values_;
    Statement insert_, byid_, tokenput_;
    std::optional<Unclear> pending_;
    long writes_ = 0;
    std::vector<Value> keys_;  // the folded copies of the row being added
};

}  // namespace

std::string checksqlite(const std::string& path) { return SqliteStore::fullcheck(path); }

std::unique_ptr<Store> opensqlite(const std::string& path, const std::string& table,
                                  const std::vector<Column>& columns) {
    return std::make_unique<SqliteStore>(path, table, columns);
}

}  // namespace cardfile

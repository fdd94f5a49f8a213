// Where records are kept: one small interface, so that an engine other than the
// SQLite file (a server shared by an office) can stand behind the same program.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "value.h"

namespace cardfile {

struct Column {
    std::string name;
    bool integer = false;
    bool searched = false;
};

struct Record {
    int64_t id = 0;
    int64_t version = 0;
    std::vector<Value> values;  // one per column, in the columns' order
};

// A searched column and the folded prefix its folded value must start with.
struct Criterion {
    size_t column = 0;
    std::string prefix;
};

// Where a search has got to: matches come in the order of the first criterion's
// folded value, then of id.
struct Position {
    std::string key;
    int64_t id = 0;
    // Past every match: where a list's End pages back from.
    static Position end() { return {std::string(1, char(0xFF)), INT64_MAX}; }
};

// A match as a list pages through them: the record and where it stands.
struct Match {
    Record record;
    Position at;
};

enum class Outcome { done, changed, gone };

// What the engine could not do, in words for the clerk.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;
    // Edits are refused (StoreError) when the database can only be read.
    virtual bool readonly() const = 0;

    // The next match after the position, which moves to it; nothing at the end.
    virtual std::optional<Record> next(const std::vector<Criterion>& criteria, Position& at) = 0;
    // Up to count matches after the position in next's order, or before it, nearest
    // first, when backward; the position itself is left alone. Only a page is read.
    virtual std::vector<Match> page(const std::vector<Criterion>& criteria, const Position& from, size_t count,
                                    bool backward) = 0;
    // Up to count distinct values of a searched column whose folded text is at or after
    // the folded prefix, in folded order (blank values left out).
    virtual std::vector<std::string> values(size_t column, const std::string& prefix, size_t count) = 0;
    virtual std::optional<Record> load(int64_t id) = 0;
    // Each save is one transaction; a record's version goes up by one with each.
    virtual Record insert(const std::vector<Value>& values) = 0;
    // Writes the columns marked in which when the record is still at version (or at
    // any version when force); gone when it has been deleted.
    virtual Outcome update(Record& record, const std::vector<bool>& which, bool force) = 0;
    virtual Outcome remove(const Record& record) = 0;

    // Many inserts as one transaction: add() them, then commit() or nothing at all.
    // expected: about how many, so that an engine may prepare for a large load. A batch
    // lives no longer than the store that made it.
    class Batch {
    public:
        virtual ~Batch() = default;
        virtual void add(const std::vector<Value>& values) = 0;
        virtual void commit() = 0;
    };
    virtual std::unique_ptr<Batch> batch(long expected) = 0;
    // Every record in id order, none held beyond the call.
    virtual void each(const std::function<void(const Record&)>& f) = 0;

    // What other programs change, where an engine is shared: a descriptor that becomes
    // readable when there is news (-1: none, or not now, as while the server is away),
    // and the records saved or deleted by others since last asked; all of them when
    // news may have been missed, as after a lost connection.
    struct Changes {
        std::vector<int64_t> ids;
        bool all = false;
    };
    // The folded copies made again when an earlier fold made them, once, in a
    // transaction; nothing when the database can only be read.
    virtual void refold() = 0;

    virtual int watchfd() { return -1; }
    virtual Changes changes() { return {}; }
};

// The engine that db names: a PostgreSQL connection string (a postgresql:// or
// postgres:// URI, or "postgresql:" and libpq's key=value words) or else a SQLite
// file. Throws StoreError as the engines do.
std::unique_ptr<Store> openstore(const std::string& db, const std::string& table, const std::vector<Column>& columns);
// db as it may be shown: a connection string without its password.
std::string withoutpassword(const std::string& db);

// Every page of the SQLite file at path checked, which opening does not do as it takes
// time that grows with the file: "" when sound, else what is wrong, for the clerk.
std::string checksqlite(const std::string& path);

}  // namespace cardfile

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

// One key of a report's order: a column, a searched one by its folded copy (the order
// the screen's searches have), any other by its value.
struct SortKey {
    size_t column = 0;
    bool descending = false;
};

enum class Outcome { done, changed, gone };

// What the engine could not do, in words for the clerk.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A change whose commit went unanswered and whose outcome could not be learned (the
// database away for longer than the engine waits): neither "saved" nor "not saved" may
// be said. The next change through the same store learns it first; doing the same
// change again then is made once whichever way it went. Any other StoreError from a
// change means the change was not made.
struct StoreUnknown : StoreError {
    using StoreError::StoreError;
};

class Store {
public:
    virtual ~Store() = default;
    // Edits are refused (StoreError) when the database can only be read.
    virtual bool readonly() const = 0;
    // Why, in words for the clerk naming who lacks what, where the engine can tell.
    virtual std::string readonlywhy() const { return {}; }
    // Whether the form's table is there yet (made by the first change).
    virtual bool hastable() { return true; }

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
    // A save of one clerk's changes, merged with what others saved meanwhile: the
    // columns marked in which are written from record.values, each only if it still
    // holds its value in was (as the clerk loaded it, one per column), in one statement.
    // Columns not marked are left as they are now, whoever changed them. done: written,
    // and record is the row as it now stands (others' changes in it, the version up by
    // one). changed: someone changed a marked column since; clashes lists each such
    // column, and nothing is written (a save that means to keep its values over theirs
    // passes their values as was). gone: the record was deleted.
    virtual Outcome update(Record& record, const std::vector<bool>& which, const std::vector<Value>& was,
                           std::vector<size_t>* clashes = nullptr) = 0;
    virtual Outcome remove(const Record& record) = 0;

    // Many inserts as one transaction: add() them, then commit() or nothing at all.
    // expected: about how many, so that an engine may prepare for a large load. A batch
    // lives no longer than the store that made it. Batches into one table take their
    // turns, the later waiting for the earlier (told through onwait); one never stops
    // other programs' searches, nor their saves for longer than the engine must.
    class Batch {
    public:
        virtual ~Batch() = default;
        virtual void add(const std::vector<Value>& values) = 0;
        virtual void commit() = 0;
        // Whether the indexes are built once after the load, as on a table nobody is
        // using, rather than kept up row by row.
        virtual bool rebuilt() const = 0;
    };
    virtual std::unique_ptr<Batch> batch(long expected) = 0;
    // Every record in id order, none held beyond the call; f may not call the store.
    virtual void each(const std::function<void(const Record&)>& f) = 0;
    // The criteria's matches in the keys' order, then id's, one snapshot, none held
    // beyond the call: the engine sorts, so that a report of any size takes the same memory.
    // Only the columns marked in read are read (the others come as nothing); empty: all.
    virtual void sorted(const std::vector<Criterion>& criteria, const std::vector<SortKey>& keys,
                        const std::vector<bool>& read, const std::function<void(const Record&)>& f) = 0;

    // What other programs change, where an engine is shared: a descriptor that becomes
    // readable when there is news (-1: none, or not now, as while the server is away),
    // and the records saved or deleted by others since last asked; all of them when
    // news may have been missed, as after a lost connection.
    struct Changes {
        std::vector<int64_t> ids;
        bool all = false;
        std::vector<int64_t> editing;  // records whose editors came or went, this clerk included
    };
    // The folded copies made again when an earlier fold made them, once, in a
    // transaction; nothing when the database can only be read.
    virtual void refold() = 0;

    // The engine's own bookkeeping checked through (each folded copy as the fold makes
    // it, the indexes there and sound): "" when sound, else what is wrong, for the clerk.
    virtual std::string audit() { return {}; }

    // The descriptor while connected; -1 when the connection is lost, until reconnect()
    // (or any other call) makes it again.
    virtual int watchfd() { return -1; }
    virtual Changes changes() { return {}; }
    // The record on the clerk's screen (0: none): the only one whose changes are news.
    virtual void showing(int64_t) {}
    // Why others' saves are not heard, where the engine is shared and they are not.
    virtual std::string liveoff() const { return {}; }
    // One try at connecting again, quick when the server refuses: whether connected now;
    // why not (for the clerk) in why.
    virtual bool reconnect(std::string& why) {
        why.clear();
        return true;
    }

    // Told about once a second, with the seconds waited so far, while a batch waits its
    // turn behind another program's change.
    void onwait(std::function<void(int seconds)> f) { waiting_ = std::move(f); }

    // Who else is editing a record, told, never enforced: nobody is kept out. A mark
    // lasts until this clerk's edit ends, the program ends or dies, or its connection is
    // lost; one left by a program that is gone is never reported.
    struct Editor {
        std::string clerk;
        int64_t since = 0;  // seconds since 1970
    };
    // This clerk edits the record id from now (0: none): the others who edit it too.
    virtual std::vector<Editor> editing(int64_t id) {
        (void)id;
        return {};
    }
    // The others editing the record now; this clerk's own mark kept alive meanwhile.
    virtual std::vector<Editor> editors(int64_t id) {
        (void)id;
        return {};
    }

protected:
    std::function<void(int)> waiting_;
};

// The engine that db names: a PostgreSQL connection string (a postgresql:// or
// postgres:// URI, or "postgresql:" and libpq's key=value words) or else a SQLite
// file. Throws StoreError as the engines do.
std::unique_ptr<Store> openstore(const std::string& db, const std::string& table, const std::vector<Column>& columns);
// Whether db names a server's database rather than a file.
bool isserver(const std::string& db);
// db as it may be shown: a connection string without its password.
std::string withoutpassword(const std::string& db);

// Every page of the SQLite file at path checked, which opening does not do as it takes
// time that grows with the file: "" when sound, else what is wrong, for the clerk.
std::string checksqlite(const std::string& path);

}  // namespace cardfile

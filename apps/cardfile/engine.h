// What the two engines share and the program above them does not see: the names they
// give tables and columns, the fold's bookkeeping, and each engine's opening.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store.h"

namespace cardfile {

// For the engines, which keep the same tables: "name" with any " doubled, an identifier
// SQL cannot mistake for anything else; and the column of a searched field's folded copy.
std::string ident(const std::string& name);
std::string keyname(const Column& c);

// Which fold made a table's folded copies, kept by the engines in a table of their own
// (foldtable, a row per form's table); a table without a row was folded by the first.
constexpr int foldnumber = 2;
constexpr const char* foldtable = "cardfile_fold";

// Every change carries a token of the clerk's process, written in the change's own
// transaction to tokentable (token, the record's id and version after it, when): when
// the answer to a commit is lost, the old transaction is ended first, then the token
// looked for, and the clerk told saved or not saved, never a guess. A token found
// missing is claimed (written with version -1), so that a commit that was still on its
// way can no longer land. Rows are kept tokenkeep seconds: a week, far beyond the
// longest the program waits to learn an outcome, and beyond a weekend with an outcome
// still unknown on a clerk's screen; an older unknown is said to be unknown.
constexpr const char* tokentable = "cardfile_tokens";
constexpr long tokenkeep = 7L * 24 * 3600;
// How long a store goes on trying to learn an unclear outcome before it says that it
// cannot (the server away for longer).
constexpr int resolveseconds = 30;

struct Token {
    unsigned char bytes[16] = {};
    std::string hex() const;
};
// 128 random bits from the system.
Token newtoken();

// A change's transaction as it goes to its commit, as it is looked for should the
// commit's answer be lost: its token, what it was, and on a server the backend that
// runs it (its pid and start, which name one backend even after a restart reuses pids).
struct Unclear {
    enum Kind { adding, changing, removing, importing } kind = adding;
    Token token;
    int64_t id = 0;
    std::vector<Value> values;
    Record result;
    std::chrono::system_clock::time_point made = std::chrono::system_clock::now();
    int pid = 0;
    std::string start;
};
enum class Learned { saved, notsaved, unknown };
// Whether the unclear change is old enough that its token may have been pruned.
inline bool tooold(const Unclear& u) {
    return std::chrono::system_clock::now() - u.made > std::chrono::seconds(tokenkeep - 3600);
}
// What a clerk is told of a save whose outcome cannot be learned yet: the next save of
// the same change learns it first.
extern const char* const unknownoutcome;
// And of one found not to have gone in.
extern const char* const notmade;
// And of one left unknown for longer than its token is kept.
extern const char* const forgotten;

// A change left unknown (pending), its outcome now learned as l (found: the record's id
// and version when it was saved), before the next change, of kind on the record id: what
// it made when it went in and the next is the same change again, else nothing; pending
// is cleared. One still unknown stays pending and is a StoreUnknown saying stillunknown,
// or, once, forgotten when its token may have been pruned.
std::optional<Record> settled(std::optional<Unclear>& pending, Learned l, const Record& found, Unclear::Kind kind,
                              int64_t id, const char* stillunknown);
// A change whose commit went unanswered, its outcome learned at once as l: what it made
// when it went in; a StoreError saying notsaved when it did not; when it cannot be told
// yet, kept as pending and a StoreUnknown saying unknown.
Record committed(std::optional<Unclear>& pending, Unclear& u, Learned l, const Record& found,
                 const std::string& notsaved, const std::string& unknown);

// A load of at least this many rows builds the indexes once after it where it may,
// rather than keeping them up row by row; a smaller one gains nothing by it.
constexpr long bigload = 1000;

// An insert whose outcome was left unknown and that went in after all (done): what was
// typed since saved over it, unless someone changed it meanwhile (StoreError, saying it
// was saved before `lost`).
Record typedover(Store& store, const Record& done, const std::vector<Value>& values, const char* lost);

// The SQLite file at path, created when missing (unless it cannot be written), its
// table made or extended for the columns. Throws StoreError with a message for the
// clerk when the file is not a database, is damaged or cannot be opened.
std::unique_ptr<Store> opensqlite(const std::string& path, const std::string& table,
                                  const std::vector<Column>& columns);

// The PostgreSQL database conninfo names, through libpq (its environment honoured).
std::unique_ptr<Store> openpostgres(const std::string& conninfo, const std::string& table,
                                    const std::vector<Column>& columns);

}  // namespace cardfile

// What every engine behind Store must do, each case run on the SQLite file and on the
// PostgreSQL server that tests/pg/withpg.sh starts (TESK_PG names it). A third engine
// is added to engines() and must pass the same cases.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "apps/cardfile/store.h"

namespace cardfile {
namespace {

namespace fs = std::filesystem;

std::string pgdb() {
    const char* db = std::getenv("TESK_PG");
    return db ? db : "";
}

// SQL run as the owner, to set a case up or look behind the engine's back.
std::string sql(const std::string& text) {
    PGconn* c = PQconnectdb(pgdb().c_str());
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, text.c_str());
    std::string out = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    PQfinish(c);
    if (!ok) ADD_FAILURE() << text;
    return out;
}

const std::vector<Column> cols = {{"name", false, true}, {"city", false, true}, {"cents", true, false}};

class Contract : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        table_ = std::string("t_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : table_)
            if (!std::isalnum(uint8_t(c))) c = '_';
        if (GetParam() == "sqlite") {
            dir_ = fs::temp_directory_path() / ("store-" + std::to_string(::getpid()) + table_);
            fs::create_directories(dir_);
            db_ = (dir_ / "t.db").string();
        } else {
            ASSERT_FALSE(pgdb().empty()) << "TESK_PG names no server: run under tests/pg/withpg.sh";
            db_ = pgdb();
            sql("DROP TABLE IF EXISTS \"" + table_ + "\"");
        }
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::unique_ptr<Store> open(const std::vector<Column>& c = cols) { return openstore(db_, table_, c); }
    bool pg() const { return GetParam() == "postgresql"; }

    std::string table_, db_;
    fs::path dir_;
};

std::vector<Value> v(const char* name, const char* city, int64_t cents) {
    return {std::string(name), std::string(city), cents};
}

// Every match of the criteria, in order, as names.
std::vector<std::string> matches(Store& s, const std::vector<Criterion>& criteria) {
    std::vector<std::string> out;
    Position at;
    while (auto r = s.next(criteria, at)) out.push_back(std::get<std::string>(r->values[0]));
    return out;
}

TEST_P(Contract, ValuesComeBackAsTheyWent) {
    auto s = open();
    // Nothing, the largest and smallest whole numbers, text no engine may mistake for SQL
    // or for its own escapes, and characters beyond ASCII.
    const std::vector<std::vector<Value>> rows = {
        {std::monostate{}, std::monostate{}, std::monostate{}},
        {std::string("O'Brien\"; DROP TABLE x; --"), std::string("back\\slash\ttab\nline\r"), INT64_MAX},
        {std::string("Łukasiewicz 名"), std::string(""), INT64_MIN},
        {std::string("\\N"), std::string("%_*"), int64_t(0)},
    };
    std::vector<int64_t> ids;
    for (const auto& r : rows) {
        const Record rec = s->insert(r);
        EXPECT_EQ(rec.version, 1);
        if (!ids.empty()) {
            EXPECT_GT(rec.id, ids.back());
        }
        ids.push_back(rec.id);
    }
    // Through a batch too (which lives no longer than its store), and again after reopening.
    {
        auto b = s->batch(long(rows.size()));
        for (const auto& r : rows) b->add(r);
        b->commit();
    }
    s = open();
    std::vector<Record> all;
    s->each([&](const Record& r) { all.push_back(r); });
    ASSERT_EQ(all.size(), rows.size() * 2);
    for (size_t i = 0; i < all.size(); i++) {
        EXPECT_EQ(all[i].values, rows[i % rows.size()]) << i;
        if (i) {
            EXPECT_GT(all[i].id, all[i - 1].id);
        }
    }
    EXPECT_EQ(s->load(ids[1])->values, rows[1]);
    EXPECT_FALSE(s->load(ids.back() + 1000));
}

TEST_P(Contract, SearchByFoldedPrefixInOrder) {
    auto s = open();
    for (const auto& r :
         {v("Varne", "Ames", 1), v("van Dyke", "Boone", 2), v("VARNEY", "Ames", 3), v("Värne", "Ames", 4),
          v("varne", "Cedar", 5), v("Abel", "Ames", 6), v("Véra", "Ames", 7), v("V\xF4\x8F\xBF\xBF", "Ames", 8)})
        s->insert(r);
    struct Case {
        std::vector<Criterion> criteria;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        // Folded key order, then id: equal keys in the order they were saved.
        {{{0, "var"}}, {"Varne", "varne", "VARNEY"}},
        {{{0, "va"}}, {"van Dyke", "Varne", "varne", "VARNEY"}},
        {{{0, "v"}, {1, "am"}}, {"Varne", "VARNEY", "Värne", "Véra", "V\xF4\x8F\xBF\xBF"}},
        {{{0, "vä"}}, {"Värne"}},
        {{{0, "vé"}}, {"Véra"}},
        {{{0, "v\xF4\x8F\xBF\xBF"}}, {"V\xF4\x8F\xBF\xBF"}},
        {{{0, "varnez"}}, {}},
        {{{1, "cedar"}, {0, "v"}}, {"varne"}},
        // No criteria: every record in id order.
        {{}, {"Varne", "van Dyke", "VARNEY", "Värne", "varne", "Abel", "Véra", "V\xF4\x8F\xBF\xBF"}},
    };
    for (const Case& c : cases) EXPECT_EQ(matches(*s, c.criteria), c.want) << c.criteria.size();
    // A position goes on from where it was, past records saved meanwhile in front of it.
    Position at;
    ASSERT_EQ(std::get<std::string>(s->next({{0, "var"}}, at)->values[0]), "Varne");
    s->insert(v("Varnaby", "Ames", 9));
    EXPECT_EQ(std::get<std::string>(s->next({{0, "var"}}, at)->values[0]), "varne");
}

// A save writes only what its clerk changed, guarded by what those fields held when
// loaded: another's change to other fields stays, a change to the same field is named.
TEST_P(Contract, EditsMergeByField) {
    auto s = open();
    auto other = open();  // a second clerk
    const Record first = s->insert(v("Able", "Ames", 100));
    Record mine = first, theirs = *other->load(first.id);

    // Only the marked columns are written, the search key follows, the row comes back whole.
    mine.values = v("Baker", "Nowhere", 999);
    ASSERT_EQ(s->update(mine, {true, false, false}, first.values), Outcome::done);
    EXPECT_EQ(mine.version, 2);
    EXPECT_EQ(mine.values, v("Baker", "Ames", 100));
    EXPECT_EQ(s->load(mine.id)->values, v("Baker", "Ames", 100));
    EXPECT_EQ(matches(*s, {{0, "bak"}}), std::vector<std::string>{"Baker"});
    EXPECT_TRUE(matches(*s, {{0, "abl"}}).empty());

    // The other clerk, loaded before that, changed only the city: both changes stay.
    theirs.values = v("Able", "Boone", 100);
    std::vector<size_t> clashes{7};
    ASSERT_EQ(other->update(theirs, {false, true, false}, first.values, &clashes), Outcome::done);
    EXPECT_EQ(theirs.values, v("Baker", "Boone", 100));
    EXPECT_EQ(theirs.version, 3);
    EXPECT_EQ(s->load(mine.id)->values, v("Baker", "Boone", 100));

    // Both changed the name: refused, the name named, and nothing written, not even the
    // cents the same save changed.
    theirs = *other->load(first.id);
    const std::vector<Value> loaded = theirs.values;
    mine.values = v("Cole", "Boone", 100);
    ASSERT_EQ(s->update(mine, {true, false, false}, loaded), Outcome::done);
    theirs.values = v("Dunn", "Boone", 5);
    EXPECT_EQ(other->update(theirs, {true, false, true}, loaded, &clashes), Outcome::changed);
    EXPECT_EQ(clashes, std::vector<size_t>{0});
    EXPECT_EQ(s->load(mine.id)->values, v("Cole", "Boone", 100));
    EXPECT_EQ(other->remove(theirs), Outcome::changed);
    // Kept over theirs: guarded by their value now.
    std::vector<Value> now = s->load(mine.id)->values;
    EXPECT_EQ(other->update(theirs, {true, false, true}, now, &clashes), Outcome::done);
    EXPECT_EQ(s->load(mine.id)->values, v("Dunn", "Boone", 5));

    // Nothing is a value too: a blank field's guard holds while it stays blank.
    Record blank = s->insert({std::monostate{}, std::monostate{}, std::monostate{}});
    const std::vector<Value> none = blank.values;
    blank.values = {std::string("Eve"), std::monostate{}, std::monostate{}};
    ASSERT_EQ(s->update(blank, {true, false, false}, none), Outcome::done);
    Record late = blank;
    late.values = {std::string("Fay"), std::monostate{}, int64_t(1)};
    EXPECT_EQ(other->update(late, {true, false, true}, none, &clashes), Outcome::changed);
    EXPECT_EQ(clashes, std::vector<size_t>{0});

    // Deleted: gone for whoever comes after.
    mine = *s->load(mine.id);
    EXPECT_EQ(s->remove(mine), Outcome::done);
    EXPECT_EQ(other->update(theirs, {true, true, true}, theirs.values), Outcome::gone);
    EXPECT_EQ(other->remove(theirs), Outcome::gone);
    EXPECT_FALSE(s->load(mine.id));
}

// Who else edits a record is told, never enforced, and a mark ends with its clerk's
// edit, program or connection, a crash included.
TEST_P(Contract, ClerksSeeWhoElseEdits) {
    auto a = open();
    auto b = open();
    const Record r = a->insert(v("Able", "Ames", 1));
    const Record q = a->insert(v("Baker", "Ames", 2));
    const int64_t before = std::time(nullptr);
    EXPECT_TRUE(a->editing(r.id).empty());
    const std::vector<Store::Editor> seen = b->editing(r.id);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].clerk.empty());
    EXPECT_GE(seen[0].since, before - 1);
    EXPECT_LE(seen[0].since, std::time(nullptr) + 1);
    EXPECT_EQ(a->editors(r.id).size(), 1u);  // b, as a sees it
    EXPECT_TRUE(b->editors(q.id).empty());
    // Nobody is kept out.
    Record edited = *b->load(r.id);
    const std::vector<Value> was = edited.values;
    edited.values = v("Abel", "Ames", 1);
    EXPECT_EQ(b->update(edited, {true, false, false}, was), Outcome::done);
    // An edit's end, and the end of the program.
    a->editing(0);
    EXPECT_TRUE(b->editors(r.id).empty());
    a->editing(r.id);
    a.reset();
    // The server ends a closed or dead client's session a moment after.
    const auto nobody = [&](int64_t id) {
        for (int tries = 0; tries < 200; tries++) {
            if (b->editors(id).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    EXPECT_TRUE(nobody(r.id));
    // A program killed while it edits leaves no mark anyone is told of.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        auto c = open();
        c->editing(q.id);
        char one = 'x';
        if (::write(ready[1], &one, 1) != 1) ::_exit(2);
        ::pause();
        ::_exit(0);
    }
    char one = 0;
    ASSERT_EQ(::read(ready[0], &one, 1), 1);
    EXPECT_EQ(b->editors(q.id).size(), 1u);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(nobody(q.id));
}

TEST_P(Contract, ABatchIsAllOrNothing) {
    auto s = open();
    s->insert(v("Kept", "Ames", 1));
    {
        auto b = s->batch(3);
        for (int i = 0; i < 3; i++) b->add(v("Dropped", "Ames", i));
    }  // no commit
    EXPECT_EQ(matches(*s, {}), std::vector<std::string>{"Kept"});
    // A large load (its indexes built afresh where the engine may) is searched as well as any.
    auto b = s->batch(5000);
    for (int i = 0; i < 5000; i++) b->add(v(i % 2 ? "Odd" : "Even", "Ames", i));
    b->commit();
    EXPECT_EQ(matches(*s, {{0, "odd"}}).size(), 2500u);
    EXPECT_EQ(matches(*s, {{0, "kep"}}), std::vector<std::string>{"Kept"});
    long n = 0;
    s->each([&](const Record&) { n++; });
    EXPECT_EQ(n, 5001);
}

TEST_P(Contract, ImportsTakeTurnsAndLeaveClerksWorking) {
    auto clerk = open();
    clerk->insert(v("Kept", "Ames", 1));
    auto first = open();
    auto b = first->batch(5000);
    for (int i = 0; i < 5000; i++) b->add(v("First", "Ames", i));
    // A table in use keeps its indexes: dropping them would take the lock every clerk's
    // search waits behind.
    if (pg()) {
        EXPECT_FALSE(b->rebuilt());
    }
    // While the import is open a clerk searches (refused, were the table locked), and on
    // the server saves too; SQLite has one writer at a time.
    EXPECT_EQ(matches(*clerk, {{0, "kep"}}), std::vector<std::string>{"Kept"});
    if (pg()) clerk->insert(v("Saved", "Ames", 2));
    // A second import waits its turn, and says so, rather than being refused.
    std::atomic<int> waited{0};
    std::atomic<bool> failed{false};
    std::thread second([&] {
        try {
            auto s = open();
            s->onwait([&](int) { waited++; });
            auto b2 = s->batch(10);
            for (int i = 0; i < 10; i++) b2->add(v("Second", "Ames", i));
            b2->commit();
        } catch (const StoreError& e) {
            std::printf("second import: %s\n", e.what());
            failed = true;
        }
    });
    for (int i = 0; i < 600 && !waited && !failed; i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(waited, 0) << "the second import was not told it waits";
    b->commit();
    second.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(matches(*clerk, {{0, "first"}}).size(), 5000u);
    EXPECT_EQ(matches(*clerk, {{0, "second"}}).size(), 10u);
}

TEST_P(Contract, AFieldAddedLaterBecomesAColumn) {
    {
        auto s = open({{"name", false, false}, {"city", false, false}});
        s->insert({std::string("Émile"), std::string("Ames")});
    }
    // name searched from now on, and a new field: made at the first change (a search
    // leaves the database as it was), then the old record found by its folded name.
    auto s = open({{"name", false, true}, {"city", false, false}, {"cents", true, false}});
    EXPECT_TRUE(matches(*s, {{0, "émi"}}).empty());
    s->insert({std::string("Zed"), std::string("Ames"), int64_t(1)});
    EXPECT_EQ(matches(*s, {{0, "émi"}}), std::vector<std::string>{"Émile"});
    Position at;
    EXPECT_EQ(s->next({{0, "é"}}, at)->values[2], Value());
}

TEST_P(Contract, ClerksOpeningANewTableAtOnce) {
    // Eight programs making the same table and its columns together: none fails, and
    // each column is made once.
    std::vector<std::thread> clerks;
    std::atomic<int> failed{0};
    for (int i = 0; i < 8; i++)
        clerks.emplace_back([&] {
            try {
                open()->insert(v("Clerk", "Ames", 1));
            } catch (const StoreError& e) {
                std::printf("%s\n", e.what());
                failed++;
            }
        });
    for (auto& t : clerks) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(matches(*open(), {{0, "clerk"}}).size(), 8u);
}

// What a store that can only be read must do; the first fault, or nothing.
std::string readonlyfaults(Store& s, Record r) {
    auto refused = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const StoreError&) {
            return true;
        }
        return false;
    };
    if (!s.readonly()) return "not read-only";
    if (matches(s, {{0, "ab"}}) != std::vector<std::string>{"Able"}) return "not searched";
    if (!refused([&] { s.insert(v("B", "C", 1)); })) return "insert";
    if (!refused([&] { s.update(r, {true, true, true}, r.values); })) return "update";
    if (!refused([&] { s.remove(r); })) return "remove";
    if (!refused([&] { s.batch(1); })) return "batch";
    return "";
}

TEST_P(Contract, ReadOnlyRefusesEveryEdit) {
    const Record r = open()->insert(v("Able", "Ames", 1));
    if (pg()) {
        sql("DROP ROLE IF EXISTS reader; CREATE ROLE reader LOGIN PASSWORD 'reader-secret';"
            "GRANT CONNECT ON DATABASE cards TO reader; GRANT USAGE ON SCHEMA public TO reader;"
            "GRANT SELECT ON \"" +
            table_ + "\" TO reader");
        const std::string reader = db_ + "?user=reader&password=reader-secret";
        EXPECT_EQ(readonlyfaults(*openstore(reader, table_, cols), r), "");
        // A table that is not there and cannot be made.
        EXPECT_THROW(openstore(reader, "nosuch", cols), StoreError);
        sql("DROP OWNED BY reader; DROP ROLE reader");
        return;
    }
    ::chmod(db_.c_str(), 0444);
    ::chmod(dir_.c_str(), 0555);
    if (::geteuid() != 0) {
        EXPECT_EQ(readonlyfaults(*open(), r), "");
    } else {
        // Root writes any file: somebody else is the clerk.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            const std::string why = readonlyfaults(*open(), r);
            if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
            ::_exit(why.empty() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::chmod(dir_.c_str(), 0755);
}

TEST_P(Contract, OthersChangesAreTold) {
    auto s = open();
    auto other = open();
    Record a = s->insert(v("Able", "Ames", 1));
    Record b = s->insert(v("Baker", "Ames", 2));
    if (!pg()) {
        // One file on one machine tells nothing; a program must not depend on it.
        EXPECT_EQ(s->watchfd(), -1);
        EXPECT_TRUE(s->changes().ids.empty());
        return;
    }
    ASSERT_GE(s->watchfd(), 0);
    s->changes();
    // Only the record on the screen is news: b's change does not even wake the program.
    auto readable = [&](int ms) {
        pollfd p{s->watchfd(), POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    };
    auto told = [&] {
        std::vector<int64_t> ids;
        for (int tries = 0; tries < 200 && ids.empty(); tries++)
            if (readable(10))
                for (int64_t id : s->changes().ids) ids.push_back(id);
        return ids;
    };
    s->showing(a.id);
    std::vector<Value> was = b.values;
    b.values = v("Bakers", "Ames", 2);
    ASSERT_EQ(other->update(b, {true, false, false}, was), Outcome::done);
    EXPECT_FALSE(readable(300)) << "woken by a record it does not show";
    EXPECT_TRUE(s->changes().ids.empty());
    was = a.values;
    a.values = v("Abel", "Ames", 1);
    ASSERT_EQ(other->update(a, {true, false, false}, was), Outcome::done);
    EXPECT_EQ(told(), (std::vector<int64_t>{a.id}));
    // The notices come once the other's commits are in; a delete is news too.
    s->showing(b.id);
    b = *other->load(b.id);
    ASSERT_EQ(other->remove(b), Outcome::done);
    EXPECT_EQ(told(), (std::vector<int64_t>{b.id}));
    s->showing(0);
    a = *other->load(a.id);
    was = a.values;
    a.values = v("Abele", "Ames", 1);
    ASSERT_EQ(other->update(a, {true, false, false}, was), Outcome::done);
    EXPECT_FALSE(readable(300)) << "woken with no record on the screen";
    // Its own saves are not news to it.
    Record c = s->insert(v("Cole", "Ames", 3));
    s->showing(c.id);
    const std::vector<Value> cwas = c.values;
    c.values = v("Coles", "Ames", 3);
    s->update(c, {true, false, false}, cwas);
    EXPECT_TRUE(s->changes().ids.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, Contract, testing::Values("sqlite", "postgresql"),
                         [](const auto& engine) { return engine.param; });

}  // namespace
}  // namespace cardfile

// The SQLite engine's work measured on its own connection, reached as every connection
// of the process is (an automatic extension), so that cost is counted, not timed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/cardfile/engine.h"
#include "apps/cardfile/store.h"

namespace cardfile {
namespace {

sqlite3* last = nullptr;  // the connection opened last
long steps = 0;           // virtual-machine instructions run on it, in tens

int counted(void*) {
    steps++;
    return 0;
}

int watch(sqlite3* db, const char**, const void*) {
    last = db;
    sqlite3_progress_handler(db, 10, counted, nullptr);
    return SQLITE_OK;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(watch));
        char tmpl[] = "/tmp/tesk-store-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        sqlite3_reset_auto_extension();
        std::filesystem::remove_all(dir);
    }
    // n records, every one of them with the same state.
    void fill(const std::string& db, long n) {
        auto s = opensqlite(db, "people", columns);
        auto b = s->batch(n);
        for (long i = 0; i < n; i++) b->add({"Name" + std::to_string(i), "TX"});
        b->commit();
    }
    std::filesystem::path dir;
    const std::vector<Column> columns{{"name", false, true}, {"state", false, true}};
};

// Stepping through matches of one key costs the same at its end as at its start.
TEST_F(Engine, TheNextMatchCostsTheSameAtAnyDepth) {
    const std::string db = (dir / "one.db").string();
    const long n = 20000;
    fill(db, n);
    auto s = opensqlite(db, "people", columns);
    const std::vector<Criterion> bystate{{1, "tx"}};
    Position at;
    long early = 0, late = 0, found = 0;
    while (true) {
        const long before = steps;
        const auto r = s->next(bystate, at);
        const long cost = steps - before;
        if (!r) break;
        found++;
        EXPECT_EQ(r->id, found);
        if (found > 10 && found <= 110) early += cost;
        if (found > n - 100) late += cost;
    }
    EXPECT_EQ(found, n);
    EXPECT_LE(late, 2 * early + 20) << "the last hundred took " << late << "0 instructions, the first " << early << "0";
}

// Opening reads the header and the schema, not every page.
TEST_F(Engine, OpeningReadsAFewPagesWhateverTheSize) {
    const std::string db = (dir / "big.db").string();
    fill(db, 20000);
    ASSERT_GT(std::filesystem::file_size(db), 1u << 20);
    auto s = opensqlite(db, "people", columns);
    int misses = 0, high = 0;
    ASSERT_EQ(sqlite3_db_status(last, SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 0), SQLITE_OK);
    EXPECT_LT(misses, 20) << "pages read to open";
    EXPECT_EQ(checksqlite(db), "");
}

}  // namespace
}  // namespace cardfile

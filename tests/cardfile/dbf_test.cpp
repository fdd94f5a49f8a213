// dBase tables that lie about themselves, refused with what is wrong; a table written and
// read back the same.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/cardfile/dbf.h"

namespace {

using namespace cardfile;

// Gives a test its own directory with a well-formed three-column table and memo file, and keeps
// the table's bytes in memory. A test reads that table as it is, or hands an altered copy of the
// bytes to refusal.
class Dbf : public ::testing::Test {
protected:
    void SetUp() override {
        char t[] = "/tmp/dbf_test.XXXXXX";
        ASSERT_NE(::mkdtemp(t), nullptr);
        dir = t;
        DbfWriter w({{"NAME", 'C', 8, 0, true}, {"NOTE", 'M', 10, 0, true}, {"PAID", 'N', 12, 2, true}});
        for (const auto& r : rows) w.measure(r);
        ASSERT_TRUE(w.open(dir + "/t.dbf", 850));
        for (const auto& r : rows) ASSERT_TRUE(w.add(r));
        ASSERT_TRUE(w.commit()) << w.reason();
        table = read("/t.dbf");
    }
    void TearDown() override {
        // rmdir removes an empty directory alone, so a test that creates another file needs its
        // name added here.
        for (const char* f : {"/t.dbf", "/t.dbt", "/l.dbf", "/l.dbt", "/fifo.dbf"}) ::unlink((dir + f).c_str());
        ::rmdir(dir.c_str());
    }
    std::string read(const char* name) const {
        std::string s;
        if (std::FILE* f = std::fopen((dir + name).c_str(), "rb")) {
            char b[512];
            for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, n);
            std::fclose(f);
        }
        return s;
    }
    // What reading the bytes as a table (its memos the good table's) ends in.
    std::string refusal(const std::string& bytes) const {
        std::FILE* f = std::fopen((dir + "/l.dbf").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        const std::string memo = read("/t.dbt");
        f = std::fopen((dir + "/l.dbt").c_str(), "wb");
        std::fwrite(memo.data(), 1, memo.size(), f);
        std::fclose(f);
        // Opening and reading share one try, so a refusal counts whether it comes from the header
        // or from a later record.
        try {
            DbfReader r(dir + "/l.dbf", 0);
            std::vector<std::string> cells;
            long n = 0;
            while (r.next(cells, n)) {}
        } catch (const DbfError& e) {
            return e.reason;
        }
        // An accepted table gives an empty reason, which contains none of the expected phrases, so
        // the caller's check fails.
        return "";
    }
    std::string dir, table;
    std::vector<std::vector<std::string>> rows = {{"Müller", "two\nlines", "12.50"}, {"", "", "-3.00"}};
};

TEST_F(Dbf, ReadsBackWhatItWrote) {
    DbfReader r(dir + "/t.dbf", 0);
    EXPECT_EQ(r.codepage(), 850);
    std::vector<std::string> cells;
    long n = 0;
    for (const auto& want : rows) {
        ASSERT_TRUE(r.next(cells, n));
        EXPECT_EQ(cells, want);
    }
    EXPECT_FALSE(r.next(cells, n));
}

TEST_F(Dbf, LyingHeadersAreRefusedWithWhatIsWrong) {
    auto with = [&](size_t at, std::initializer_list<int> bytes) {
        std::string t = table;
        for (const int b : bytes) t[at++] = char(b);
        return t;
    };
    // The count at offset 4 is little-endian: 0, 0, 0, 0x80 reads 2147483648. A record is 1 flag
    // byte + 8 + 10 + 12 = 31 bytes, against the 7 put at offset 10. In a column's 32 bytes, 11 is
    // the type and 16 the length; byte 32 + 3 * 32 = 128 closes the column list.
    const struct {
        std::string bytes;
        const char* says;
    } cases[] = {
        {with(4, {0, 0, 0, 0x80}), "claims 2147483648 records"},
        {with(10, {7, 0}), "its columns take 31 bytes a record, its header says 7"},
        {table.substr(0, 20), "shorter than a table's header"},
        {table.substr(0, table.size() - 20), "more than its"},
        {with(0, {0x99}), "names no version of one"},
        {with(32 + 16, {0}), "NAME (C) is 0 bytes long"},
        {with(32 + 32 + 11, {'D'}), "NOTE (D) is 10 bytes, not 8"},
        {with(32 + 3 * 32, {' '}), "does not end where its header says"},
    };
    for (const auto& c : cases) EXPECT_NE(refusal(c.bytes).find(c.says), std::string::npos) << refusal(c.bytes);
    // A memo block past the memo file's end.
    std::string t = table;
    // Header and columns take 128 bytes, the closing byte 1, the deletion flag 1 and NAME 8, so
    // NOTE starts at 138. Ten characters replace ten, which keeps the record's length right.
    const size_t first = 32 + 3 * 32 + 1 + 1 + 8;  // the first record's NOTE
    t.replace(first, 10, "      9999");
    EXPECT_NE(refusal(t).find("record 1: NOTE's memo is past the end of the memo file"), std::string::npos)
        << refusal(t);
}

TEST_F(Dbf, AFifoIsRefusedUnopened) {
    // Opening a FIFO with no writer for reading blocks, so a reader that tried it would hang here.
    ASSERT_EQ(::mkfifo((dir + "/fifo.dbf").c_str(), 0600), 0);
    try {
        DbfReader r(dir + "/fifo.dbf", 0);
        FAIL() << "a FIFO read as a table";
    } catch (const DbfError& e) {
        EXPECT_NE(e.reason.find("not a regular file"), std::string::npos) << e.reason;
    }
}

}  // namespace

// dBase tables that lie: a good table with its memo file, written by cardfile's own writer,
// then mutated (header counts and lengths, column descriptors, records, memo blocks, both
// files cut short), or raw bytes as a table. Reading must end in records or in a refusal
// with a reason, never a crash, a read out of bounds or an allocation the files do not
// justify (run it under the sanitizers).
//
// From CTest, bounded: dbf_fuzz 400 1 (runs, seed: a failure repeats).
// With libFuzzer (the asan preset): tests/dbf_libfuzzer -max_len=4096 CORPUS_DIR
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "apps/cardfile/dbf.h"

namespace {

using namespace cardfile;

// A scratch folder of its own, removed at exit (its name in static storage, which outlives
// the exit handlers).
std::string dir() {
    static char t[] = "/tmp/dbf_fuzz.XXXXXX";
    static const bool made = [] {
        if (!::mkdtemp(t)) std::abort();
        std::atexit([] {
            for (const char* f : {"/t.dbf", "/t.dbt", "/good.dbf", "/good.dbt"}) ::unlink((std::string(t) + f).c_str());
            ::rmdir(t);
        });
        return true;
    }();
    (void)made;
    return t;
}

void put(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Every record read, or the refusal; either way with a reason or records, nothing else.
void readall(const std::string& table, const std::string& memo) {
    const std::string t = dir() + "/t.dbf", m = dir() + "/t.dbt";
    put(t, table);
    put(m, memo);
    try {
        DbfReader r(t, 0);
        std::vector<std::string> cells;
        long number = 0, seen = 0;
        while (r.next(cells, number)) {
            if (cells.size() != r.columns().size() || number < 1 || number > r.records()) std::abort();
            seen++;
        }
        if (seen + r.deleted() > r.records()) std::abort();
    } catch (const DbfError& e) {
        if (e.reason.empty()) std::abort();
    }
}

#ifndef TESK_LIBFUZZER
std::string get(const std::string& path) {
    std::string s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char b[4096];
    for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, n);
    std::fclose(f);
    return s;
}

// A good table to mutate: every kind of column the writer makes, memos among them.
void good(std::string& table, std::string& memo) {
    DbfWriter w({{"NAME", 'C', 12, 0, true},
                 {"NOTE", 'M', 10, 0, true},
                 {"PAID", 'N', 12, 2, true},
                 {"BORN", 'D', 8, 0, true},
                 {"OK", 'L', 1, 0, true}});
    const std::vector<std::vector<std::string>> rows = {
        {"Ann", "a note\nof two lines", "12.50", "1975-03-01", "Y"},
        {"Bo", "", "-1.00", "", "N"},
        {"Cy", std::string(700, 'x'), "", "2024-02-29", ""},
    };
    for (const auto& r : rows) w.measure(r);
    const std::string t = dir() + "/good.dbf";
    if (!w.open(t, 437)) std::abort();
    for (const auto& r : rows) w.add(r);
    if (!w.commit()) std::abort();
    table = get(t);
    memo = get(dir() + "/good.dbt");
}
#endif

}  // namespace

#ifdef TESK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes split the input into the table and its memo file.
    const size_t split = size >= 2 ? std::min(size - 2, size_t(data[0] | data[1] << 8)) : 0;
    const char* p = reinterpret_cast<const char*>(data) + std::min<size_t>(size, 2);
    readall(std::string(p, split), std::string(p + split, size - std::min<size_t>(size, 2) - split));
    return 0;
}
#else
int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::atol(argv[1]) : 400;
    std::mt19937 rng(argc > 2 ? uint32_t(std::atol(argv[2])) : 1u);
    std::string table, memo;
    good(table, memo);
    readall(table, memo);
    for (long run = 0; run < runs; run++) {
        std::string t = table, m = memo;
        const int how = int(rng() % 8);
        auto le32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) t[at + size_t(i)] = char(v >> (8 * i));
        };
        switch (how) {
        case 0: le32(4, uint32_t(1) << 31); break;                // 2^31 records claimed
        case 1: le32(4, uint32_t(rng())); break;                  // any count
        case 2: t[8] = char(rng()), t[9] = char(rng()); break;    // the header's length
        case 3: t[10] = char(rng()), t[11] = char(rng()); break;  // the record's length
        case 4: t.resize(rng() % t.size()); break;                // the table cut short
        case 5: m.resize(rng() % m.size()); break;                // the memo file cut short
        case 6:                                                   // a column descriptor's bytes
            t[32 + rng() % (32 * 5)] = char(rng());
            break;
        default:  // bytes anywhere, in both files
            for (int i = 0; i < 8; i++) {
                t[rng() % t.size()] = char(rng());
                m[rng() % m.size()] = char(rng());
            }
        }
        if (run % 10 == 9) {
            // Raw bytes as a table, now and then.
            t.assign(rng() % 600, '\0');
            for (char& c : t) c = char(rng());
            if (!t.empty()) t[0] = char(0x83);
        }
        readall(t, m);
    }
    std::printf("%ld lying tables read or refused\n", runs);
    return 0;
}
#endif

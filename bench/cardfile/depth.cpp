// The storage engine alone, where the screen would hide it: the next match among
// 100,000 records of one key at the start, the middle and the end, and the time to open
// a file of 1,000,000 records.
//   depth DIR [RECORDS-OF-ONE-KEY] [RECORDS-TO-OPEN]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine.h"
#include "store.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Criteria name a column by its place in this list, so the order matters: the search in main uses
// 1 for state.
const std::vector<cardfile::Column> columns{{"name", false, true}, {"state", false, true}, {"note", false, false}};

// Any earlier file is removed first, so the count is exactly n. Each record gets its own name but
// the same state, which makes every one of them a match for the search by state.
void fill(const std::string& db, long n) {
    std::remove(db.c_str());
    auto s = cardfile::opensqlite(db, "people", columns);
    auto b = s->batch(n);
    for (long i = 0; i < n; i++) b->add({"Name" + std::to_string(i), "TX", "a note to give the row some size"});
    b->commit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: depth DIR [RECORDS-OF-ONE-KEY] [RECORDS-TO-OPEN]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long n = argc > 2 ? std::atol(argv[2]) : 100000;
    const long big = argc > 3 ? std::atol(argv[3]) : 1000000;

    const std::string one = dir + "/one.db";
    fill(one, n);
    {
        auto s = cardfile::opensqlite(one, "people", columns);
        // The records hold TX and the search asks for tx, so finding them depends on the engine
        // matching without regard to case.
        const std::vector<cardfile::Criterion> bystate{{1, "tx"}};
        cardfile::Position at;
        const long window = 1000;
        std::vector<double> worst(3, 0), total(3, 0);
        long seen = 0;
        // With n = 100,000 the windows start after 0, 50,000 and 99,000 matches, and the last one
        // ends on the last record. They stay apart only when n is at least 4,000.
        const long marks[3] = {0, n / 2, n - window};
        // One position runs through all three windows. The matches between them are stepped over
        // untimed, and seen counts both kinds so that the next mark is met exactly.
        for (int m = 0; m < 3; m++) {
            while (seen < marks[m] && s->next(bystate, at)) seen++;
            for (long i = 0; i < window; i++) {
                const auto t0 = Clock::now();
                // Turning the result into a bool here also destroys the record within the timed
                // span, so fetching and freeing it both count.
                const bool got = bool(s->next(bystate, at));
                const double t = ms(Clock::now() - t0);
                if (!got) break;
                seen++;
                total[size_t(m)] += t;
                if (t > worst[size_t(m)]) worst[size_t(m)] = t;
            }
        }
        const char* names[3] = {"start", "middle", "end"};
        for (int m = 0; m < 3; m++)
            std::printf("next match among %ld records of one key, at the %s: %.4f ms (worst of %ld: %.4f ms)\n", n,
                        names[m], total[size_t(m)] / double(window), window, worst[size_t(m)]);
    }

    const std::string many = dir + "/many.db";
    fill(many, big);
    double best = 1e9;
    for (int i = 0; i < 5; i++) {
        const auto t0 = Clock::now();
        auto s = cardfile::opensqlite(many, "people", columns);
        // Taken before s goes out of scope, so closing is not timed, and each pass opens the file
        // anew.
        const double t = ms(Clock::now() - t0);
        if (t < best) best = t;
    }
    std::printf("open, %ld records: %.2f ms (best of 5)\n", big, best);
    const auto t0 = Clock::now();
    // An empty string means that the check found nothing wrong; otherwise it is the text to print.
    const std::string wrong = cardfile::checksqlite(many);
    std::printf("full check (--check-db), %ld records: %.0f ms, %s\n", big, ms(Clock::now() - t0),
                wrong.empty() ? "good" : wrong.c_str());
    return 0;
}

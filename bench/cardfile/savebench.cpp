// One clerk saving as fast as it can, for the eight-at-once benchmark: COUNT saves of
// the records FROM, FROM + STEP, ... (load, change the company, save), each timed.
// Says: saves, seconds, the slowest save in milliseconds, saves refused.
//   cardfile-savebench DB FROM STEP COUNT
#include <chrono>
#include <cstdio>
#include <string>

#include "store.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::vector<cardfile::Column> columns = {{"surname", false, true}, {"company", false, true}};
    using clock = std::chrono::steady_clock;
    try {
        auto store = cardfile::openstore(argv[1], "contacts", columns);
        const int64_t from = std::stoll(argv[2]), step = std::stoll(argv[3]);
        const long count = std::stol(argv[4]);
        double slowest = 0;
        long refused = 0;
        const auto start = clock::now();
        for (long i = 0; i < count; i++) {
            const auto t0 = clock::now();
            auto r = store->load(from + i * step);
            if (!r) continue;
            const std::vector<cardfile::Value> was = r->values;
            r->values[1] = std::string("Saved ") + std::to_string(i);
            try {
                store->update(*r, {false, true}, was);
            } catch (const cardfile::StoreError&) {
                refused++;
            }
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(clock::now() - t0).count());
        }
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        std::printf("%ld %.3f %.3f %ld\n", count, seconds, slowest, refused);
        return 0;
    } catch (const cardfile::StoreError& e) {
        std::fprintf(stderr, "savebench: %s\n", e.what());
        return 1;
    }
}

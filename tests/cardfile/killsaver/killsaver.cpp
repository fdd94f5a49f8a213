// A clerk working through the storage the program uses, saying each save once it has
// returned, as the program confirms a save on the screen; the kill and clerk tests
// kill it, or run many at once, and look for every save said.
//   killsaver DB COUNT          COUNT new records, each one's number said
//   killsaver DB bump ID COUNT  record ID's amount up by one COUNT times, each as a
//                               clerk does it: load, change, save, and on "changed"
//                               load again and redo; the saves said at the end
#include <cstdio>
#include <string>
#include <vector>

#include "apps/cardfile/store.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) return 2;
    const std::vector<cardfile::Column> columns = {{"surname", false, true}, {"amount", true, false}};
    try {
        auto store = cardfile::openstore(argv[1], "saves", columns);
        if (argc == 3) {
            const long count = std::stol(argv[2]);
            for (long i = 1; i <= count; i++) {
                // Built in place: GCC's -O3 takes "S" + a number for an overlapping copy.
                std::string surname = std::to_string(i);
                surname.insert(surname.begin(), 'S');
                const cardfile::Record r = store->insert({surname, int64_t(i)});
                std::printf("%lld\n", static_cast<long long>(r.id));
                std::fflush(stdout);
            }
            return 0;
        }
        const int64_t id = std::stoll(argv[3]);
        const long count = std::stol(argv[4]);
        long done = 0, redone = 0;
        while (done < count) {
            auto r = store->load(id);
            if (!r) return 1;
            const std::vector<cardfile::Value> was = r->values;
            r->values[1] = std::get<int64_t>(r->values[1]) + 1;
            const cardfile::Outcome o = store->update(*r, {false, true}, was);
            if (o == cardfile::Outcome::done) done++;
            else if (o == cardfile::Outcome::changed) redone++;
            else return 1;
        }
        std::printf("%ld %ld\n", done, redone);
        return 0;
    } catch (const cardfile::StoreError& e) {
        std::fprintf(stderr, "killsaver: %s\n", e.what());
        return 1;
    }
}

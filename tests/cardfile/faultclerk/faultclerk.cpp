// One clerk's changes through the storage the program uses, each outcome said as the
// program would tell the clerk, for the fault tests to hold against the rows:
//   faultclerk DB add MARK [COUNT]  new records surnamed MARK (MARK.1, MARK.2, ... with COUNT)
//   faultclerk DB update ID MARK    record ID's surname made MARK
//   faultclerk DB delete ID         record ID deleted
//   faultclerk DB import MARK ROWS  ROWS records surnamed MARK.1 ... as one import
// Each change says one line: "MARK saved ID VERSION", "MARK notsaved REASON", "MARK
// unknown REASON", or "MARK changed"/"MARK gone". Status 1 only when the storage cannot
// be opened or a record to change is not there. With FAULTCLERK_DIE set, the process
// kills itself (kill -9) right after the first change not said saved, or after the last,
// as a crash would, before the storage is closed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/cardfile/store.h"

namespace {

using cardfile::Outcome;
using cardfile::Record;
using cardfile::StoreError;
using cardfile::StoreUnknown;

const bool die = std::getenv("FAULTCLERK_DIE") != nullptr;

template <typename F>
void said(const std::string& mark, const F& change) {
    bool failed = true;
    try {
        std::printf("%s %s\n", mark.c_str(), change().c_str());
        failed = false;
    } catch (const StoreUnknown& e) {
        std::printf("%s unknown %s\n", mark.c_str(), e.what());
    } catch (const StoreError& e) {
        std::printf("%s notsaved %s\n", mark.c_str(), e.what());
    }
    std::fflush(stdout);
    if (failed && die) std::raise(SIGKILL);
}

std::string saved(const Record& r) { return "saved " + std::to_string(r.id) + " " + std::to_string(r.version); }

std::string outcome(Outcome o, const Record& r) {
    if (o == Outcome::done) return saved(r);
    return o == Outcome::changed ? "changed" : "gone";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::vector<cardfile::Column> columns = {{"surname", false, true}, {"amount", true, false}};
    const std::string what = argv[2];
    try {
        auto store = cardfile::openstore(argv[1], "faults", columns);
        if (what == "add") {
            const long count = argc > 4 ? std::stol(argv[4]) : 0;
            for (long i = count ? 1 : 0; i <= count; i++) {
                const std::string mark = count ? std::string(argv[3]) + "." + std::to_string(i) : argv[3];
                said(mark, [&] { return saved(store->insert({mark, int64_t(i)})); });
            }
        } else if (what == "update" || what == "delete") {
            std::optional<Record> r = store->load(std::stoll(argv[3]));
            if (!r) {
                std::fprintf(stderr, "faultclerk: no record %s\n", argv[3]);
                return 1;
            }
            if (what == "update") {
                const std::vector<cardfile::Value> was = r->values;
                r->values[0] = std::string(argv[4]);
                said(argv[4], [&] { return outcome(store->update(*r, {true, false}, was, nullptr), *r); });
            } else {
                said(argv[3], [&] { return outcome(store->remove(*r), *r); });
            }
        } else if (what == "import" && argc == 5) {
            const long rows = std::stol(argv[4]);
            said(argv[3], [&] {
                auto batch = store->batch(rows);
                for (long i = 1; i <= rows; i++)
                    batch->add({std::string(argv[3]) + "." + std::to_string(i), int64_t(i)});
                batch->commit();
                return std::string("saved 0 ") + std::to_string(rows);
            });
        } else {
            return 2;
        }
        if (die) std::raise(SIGKILL);
        return 0;
    } catch (const StoreError& e) {
        std::fprintf(stderr, "faultclerk: %s\n", e.what());
        return 1;
    }
}

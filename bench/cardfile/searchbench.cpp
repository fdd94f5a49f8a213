// A clerk searching while something else goes on (an import): a prefix search for the
// first match, as the screen's Enter does, again and again for SECONDS, each timed.
// Says: searches, p50 and p99 and the slowest in milliseconds, searches refused.
//   cardfile-searchbench DB SECONDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "store.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::vector<cardfile::Column> columns = {{"surname", false, true}, {"company", false, true}};
    using clock = std::chrono::steady_clock;
    static const char* const prefixes[] = {"var", "lin", "oka", "bre", "mü", "cas", "dub", "nak", "pet"};
    try {
        auto store = cardfile::openstore(argv[1], "contacts", columns);
        const auto until = clock::now() + std::chrono::duration<double>(std::stod(argv[2]));
        std::vector<double> ms;
        long refused = 0;
        for (size_t i = 0; clock::now() < until; i++) {
            const auto t0 = clock::now();
            try {
                cardfile::Position at;
                store->next({{0, prefixes[i % 9]}}, at);
            } catch (const cardfile::StoreError&) {
                refused++;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        const auto at = [&](double q) {
            return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
        };
        std::printf("%zu %.3f %.3f %.3f %ld\n", ms.size(), at(0.5), at(0.99), ms.empty() ? 0.0 : ms.back(), refused);
        return 0;
    } catch (const cardfile::StoreError& e) {
        std::fprintf(stderr, "searchbench: %s\n", e.what());
        return 1;
    }
}

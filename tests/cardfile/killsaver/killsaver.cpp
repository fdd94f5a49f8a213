// Saves record after record through the storage the program uses and says each one's
// number once the save has returned, as the program confirms a save on the screen;
// the kill test kills it and looks for every number said.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/cardfile/store.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::vector<cardfile::Column> columns = {{"surname", false, true}, {"amount", true, false}};
    auto store = cardfile::opensqlite(argv[1], "saves", columns);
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

/*
 * Moves one pointer in from each end past the blanks; a buffer of blanks alone gives an empty
 * string.
 */
#include <tesk/forms/fieldtext.h>

#include <cstring>

namespace tesk {

std::string fieldtext(const char* buffer) {
    if (!buffer) return {};
    const char* first = buffer;
    while (*first == ' ') first++;
    const char* last = first + std::strlen(first);
    while (last > first && last[-1] == ' ') last--;
    return std::string(first, last);
}

}  // namespace tesk

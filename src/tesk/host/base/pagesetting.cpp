/*
 * Checks TESK_CODEPAGE against the supported pages, taking 437 when it is unset or empty and
 * returning 0 after a message on stderr when nothing matches.
 */
#include <tesk/host/base/pagesetting.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace tesk {

int codepagesetting(const char* who) {
    const char* v = std::getenv("TESK_CODEPAGE");
    if (!v || !*v) return 437;
    // Grows with each page that failed to match, so the list is complete when the message needs
    // it.
    std::string choices;
    for (size_t i = 0; i < codepagenumbers.size(); i++) {
        // Spelled as written: "0852" or "852 " is a typing slip, not a page.
        if (std::to_string(codepagenumbers[i]) == v) return codepagenumbers[i];
        if (i) choices += i + 1 == codepagenumbers.size() ? " or " : ", ";
        choices += std::to_string(codepagenumbers[i]);
    }
    std::fprintf(stderr, "%s: TESK_CODEPAGE must be %s, not \"%s\"\n", who, choices.c_str(), showable(v).c_str());
    return 0;
}

}  // namespace tesk

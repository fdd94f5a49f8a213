// A club's membership card: the small form program an outside project writes against the
// toolkit, whichever way it reaches it.
#include "members.h"

#include <cstring>
#include <string>

#include <tesk/console/console.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/navigate.h>
#include <tesk/forms/validators.h>
#include <tesk/pc/pc.h>
#include <tesk/version.h>

namespace members {

namespace {

char *name, *state, *paid;

const tesk::FieldDef card[] = {
    {&name, "", 17, 3, 30, nullptr, tesk::printfilter, nullptr},
    {&state, "IA", 17, 4, 2, nullptr, tesk::upperfilter, tesk::validstate},
    {&paid, "0.00", 17, 5, 15, tesk::moneyleft, tesk::moneyfilter, tesk::moneyright},
};

// A field's text without the blanks that pad it to the field's width on either side.
std::string trimmed(const char* field, int width) {
    std::string text(field, strnlen(field, size_t(width)));
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

}  // namespace

int program() {
    tesk::coninit(0);
    tesk::allocfields(card, 3);
    const int16_t r = tesk::runform("MEMBERS.S", card, 3, 0);
    tesk::conclose();
    if (r == tesk::savethisrecord)
        tesk::stdprintf("%s of %s paid %s (tesk %d)\n", trimmed(name, 30).c_str(), state, trimmed(paid, 15).c_str(),
                        TESK_VERSION_MAJOR);
    else tesk::stdprintf("not saved (%d)\n", int(r));
    tesk::freefields(card, 3);
    return 0;
}

}  // namespace members

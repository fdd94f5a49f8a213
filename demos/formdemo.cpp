#include "formdemo.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <tesk/console/console.h>
#include <tesk/console/money.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/navigate.h>
#include <tesk/forms/popup.h>
#include <tesk/forms/validators.h>
#include <tesk/pc/pc.h>

namespace tesk {

namespace {

// One variable per field, holding its buffer's address.
char *today, *surname, *firstname, *company, *street, *street2, *city, *state, *postcode, *phone1, *phone2;
char *fullname, *amount1, *amount2, *balance, *nickname, *note;

// Page 1 is the first 11 fields, page 2 the next 6; one table, so one allocfields and
// one freefields cover both.
const FieldDef record[17] = {
    {&today, nullptr, 17, 15, 8, filltoday, nullptr, nullptr},
    {&surname, "Varne", 17, 3, 30, nullptr, printfilter, nullptr},
    {&firstname, "Alden R.", 17, 4, 30, nullptr, printfilter, nullptr},
    {&company, "Brightwater Data Systems", 17, 5, 30, nullptr, printfilter, nullptr},
    {&street, "4407 Linden Terrace", 17, 6, 30, nullptr, printfilter, nullptr},
    {&street2, nullptr, 17, 7, 30, nullptr, printfilter, nullptr},
    {&city, "Cora", 17, 8, 30, nullptr, printfilter, nullptr},
    {&state, "IA", 17, 9, 2, nullptr, upperfilter, validstate},
    {&postcode, "57321", 17, 10, 10, nullptr, numberfilter, nullptr},
    {&phone1, "(555) 410-    ", 17, 12, 14, nullptr, phonefilter, nullptr},
    {&phone2, "(555) 827-    ", 17, 11, 14, nullptr, phonefilter, nullptr},

    {&fullname, nullptr, 17, 4, 30, fullnamehook, nullptr, nullptr},
    {&amount1, "10.00", 17, 6, 15, moneyleft, moneyfilter, moneyright},
    {&amount2, "0.00", 17, 7, 15, moneyleft, moneyfilter, moneyright},
    {&balance, "10.00", 17, 8, 15, nullptr, nullptr, balancehook},
    {&nickname, "Alby", 17, 15, 20, nullptr, printfilter, nullptr},
    {&note, "Dravon ver. 2.0 - verdane and forms nirvana by a.r.varne", 17, 17, -15, nullptr, printfilter, nullptr},
};

}  // namespace

int16_t fullnamehook(char* text, int16_t, int16_t, int16_t width) {
    const int16_t w = std::min<int16_t>(width, 30);
    std::memcpy(text, firstname, size_t(std::max<int16_t>(w, 0)));
    int16_t k = 0;
    for (int16_t i = 1; i < w; i++)
        if (text[i] != ' ') k = i;
    int16_t at = text[0] != ' ' ? int16_t(k + 2) : k;
    for (int16_t i = 0; at <= w - 1 && i < 30; i++, at++) text[at] = surname[i];
    return 1;
}

namespace {

// The digits of a text read as parselong reads them, without its 32-bit wrap: the
// difference of two amounts may lie beyond what one amount holds.
int64_t widelong(const char* s, int16_t n) {
    int64_t value = 0;
    bool negative = false;
    for (int16_t i = 0; i < n && s[i]; i++) {
        if (s[i] == '-') negative = true;
        else if (s[i] >= '0' && s[i] <= '9' && value < (int64_t(1) << 50)) value = value * 10 + (s[i] - '0');
    }
    return negative ? -value : value;
}

// Cents as moneytext writes them, without the sign: "1,234.56"; one beyond 32 bits
// too, which moneytext cannot take.
std::string amounttext(int64_t cents) {
    if (cents >= INT32_MIN && cents <= INT32_MAX) {
        const char* m = moneytext(int32_t(cents));
        return std::string(m, std::strlen(m) - 1);
    }
    const uint64_t u = cents < 0 ? 0 - uint64_t(cents) : uint64_t(cents);
    const std::string whole = std::to_string(u / 100);
    std::string out;
    for (size_t i = 0; i < whole.size(); i++) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    char part[8];
    std::snprintf(part, sizeof part, ".%02u", unsigned(u % 100));
    return out + part;
}

}  // namespace

int16_t balancehook(char* text, int16_t, int16_t, int16_t width) {
    const int64_t d = int64_t(parselong(amount1, width)) - int64_t(parselong(amount2, width));
    char amount[32];
    std::snprintf(amount, sizeof amount, "%s%s", d < 0 ? "-" : "", amounttext(d).c_str());
    char field[48];
    std::snprintf(field, sizeof field, "%*s", int(width), amount);
    // Never longer than the field: any difference of two amounts takes at most 14 characters.
    const size_t n = std::min(std::strlen(field), size_t(std::max<int16_t>(width, 0)));
    std::memcpy(text, field, n);
    text[n] = 0;
    return 1;
}

int formdemo() {
    static const char* const closing[] = {"Continue demonstration", "Exit program"};
    coninit(0);
    allocfields(record, 17);
    for (;;) {
        const int16_t r = runform2("DRV1.S", record, 11, "DRV2.S", record + 11, 6, 1);
        if (r == leaverecord) {
            popstatus("Searching...");
            continue;
        }
        if (r == deletethisrecord) {
            popmessage("You can't delete a demonstration form!");
            popstatus("Searching...");
            continue;
        }
        if (r == savethisrecord) popmessage("Pretending to save this form!");
        if (r == stopsearching) popmessage("What, just like that?!");
        prompttune();
        if (popmenu(25, 1, closing, 2) != 0) break;
    }
    conclose();
    const int64_t total = widelong(balance, 16);
    if (total >= INT32_MIN && total <= INT32_MAX) stdprintf("*** Balance: $%s\n\n", drcrtext(int32_t(total)));
    else stdprintf("*** Balance: $%s%s\n\n", amounttext(total).c_str(), total < 0 ? "Cr" : "Dr");
    freefields(record, 17);
    return 0;
}

}  // namespace tesk

/*
 * Runs a two-page form over one field table until the closing menu gives anything but 0, then
 * prints the balance. The table ties each field to a file-level pointer and to its hooks; the
 * hooks for the full name and the balance read other fields through those pointers. So the fields
 * must be allocated before the form runs and freed only after the balance has been read.
 */
#include "formdemo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <tesk/console/console.h>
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

// Joins first name and surname in text. The surname is cut where the field ends.
int16_t fullnamehook(char* text, int16_t, int16_t, int16_t width) {
    const int16_t w = std::min<int16_t>(width, 30);
    std::memcpy(text, firstname, size_t(std::max<int16_t>(w, 0)));
    int16_t k = 0;
    // Finds the last character that isn't blank. Place 0 is left to the test below, as k = 0 can
    // mean a single letter or an empty name.
    for (int16_t i = 1; i < w; i++)
        if (text[i] != ' ') k = i;
    // "Alden R." ends at k = 7, so the surname starts at 9, one place left between. A blank first
    // name gives k = 0 and the surname starts at 0.
    int16_t at = text[0] != ' ' ? int16_t(k + 2) : k;
    for (int16_t i = 0; at <= w - 1 && i < 30; i++, at++) text[at] = surname[i];
    return 1;
}

int16_t balancehook(char* text, int16_t, int16_t, int16_t width) {
    // The balance's own width serves to read both amounts, which holds while all three fields are
    // 15 wide.
    const int32_t a = parselong(amount1, width);
    const int32_t b = parselong(amount2, width);
    // Unsigned subtraction wraps round, where a signed overflow would be undefined.
    const int32_t d = int32_t(uint32_t(a) - uint32_t(b));
    char amount[24];
    const char* m = moneytext(d);
    // Drops the last character of moneytext's result and puts a minus in front of a negative
    // difference instead.
    std::snprintf(amount, sizeof amount, "%s%.*s", d < 0 ? "-" : "", int(std::strlen(m) - 1), m);
    char field[48];
    // Aligns to the right: "10.00" in a width of 15 gets ten blanks before it.
    std::snprintf(field, sizeof field, "%*s", int(width), amount);
    // Never longer than the field: any 32-bit difference takes at most 14 characters.
    const size_t n = std::min(std::strlen(field), size_t(std::max<int16_t>(width, 0)));
    std::memcpy(text, field, n);
    // The end mark goes after the n characters, so text needs room for width + 1 bytes.
    text[n] = 0;
    return 1;
}

int formdemo() {
    static const char* const closing[] = {"Continue demonstration", "Exit program"};
    coninit(0);
    allocfields(record, 17);
    for (;;) {
        const int16_t r = runform2("DRV1.S", record, 11, "DRV2.S", record + 11, 6, 1);
        // Leaving or deleting goes straight back to the form; saving and stopping go on to the
        // closing menu.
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
    stdprintf("*** Balance: $%s\n\n", drcrtext(parselong(balance, 16)));
    freefields(record, 17);
    return 0;
}

}  // namespace tesk

/*
 * Gives a form's fields their heap buffers, refills and releases them, and ends the program when
 * something is beyond repair. allocfields must come before resetfields or freefields, since both
 * work through the addresses it stores. A released field's variable points into the first guard
 * slot, so a late write there makes it differ from the second, which checkguard and damagecontrol
 * test.
 */
#include <tesk/forms/fieldtable.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tesk/console/cursor.h>
#include <tesk/console/exitstatus.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/state.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/fieldextra.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/speech.h>
#include <tesk/pc/pc.h>

namespace tesk {

namespace {

constexpr char guardtext[] = "<<<< Dravon Damage Control >>>>";
// The 31 characters and their zero fill a slot exactly, so the copies in formsrestart rewrite a
// whole slot.
static_assert(sizeof guardtext == 32);

// Released fields point at the first slot; the second is the reference.
char guard[2][32] = {"<<<< Dravon Damage Control >>>>", "<<<< Dravon Damage Control >>>>"};
DamageHook damagehook = nullptr;
int16_t fieldsallocated = 0;

// Copies the initial text over the blanks, stopping at its end or after L characters.
void fillinitial(char* buf, const FieldDef& f, int16_t len) {
    if (!f.initial) return;
    for (int16_t i = 0; i < len && f.initial[i]; i++) buf[i] = f.initial[i];
}

}  // namespace

void formsrestart() {
    conrestart();
    std::memcpy(guard[0], guardtext, sizeof guardtext);
    std::memcpy(guard[1], guardtext, sizeof guardtext);
    damagehook = nullptr;
    fieldsallocated = 0;
    editkeepsonleave(false);
    editaccepthigh(false);
    editstayatend(false);
    editreplaceontype(false);
    editkeepsrefused(false);
    editexitkeys(nullptr, 0);
    clearfieldextras();
    menuexitkeys(nullptr, 0);
    menukeyline(nullptr);
    menutitle(nullptr);
}

char* damageguard() { return guard[0]; }

bool guardintact() { return std::strcmp(guard[0], guard[1]) == 0; }

void allocfields(const FieldDef* table, int count) {
    for (int i = 0; i < int16_t(count); i++) {
        const FieldDef& f = table[i];
        const int16_t len = fieldsize(f);
        auto* buf = static_cast<char*>(heapalloc(size_t(len) + 5));
        if (!buf) damagecontrol("alloc field: %s", "out of memory");
        *f.bufvar = buf;
        // Clears one byte more than the blanks then cover: the zero left at buf[len] ends the
        // text, and resetfields relies on it still being there.
        std::memset(buf, 0, size_t(len) + 1);
        std::memset(buf, ' ', size_t(len));
        fillinitial(buf, f, len);
    }
    fieldsallocated = 1;
}

void resetfields(const FieldDef* table, int count) {
    for (int i = 0; i < int16_t(count); i++) {
        const FieldDef& f = table[i];
        const int16_t len = fieldsize(f);
        std::memset(*f.bufvar, ' ', size_t(len));
        fillinitial(*f.bufvar, f, len);
    }
}

void freefields(const FieldDef* table, int count) {
    // Without this test a second call would hand the guard's address, which is not heap memory, to
    // heapfree.
    if (!fieldsallocated) return;
    for (int i = 0; i < int16_t(count); i++) {
        heapfree(*table[i].bufvar);
        *table[i].bufvar = damageguard();
    }
    fieldsallocated = 0;
}

int16_t checkguard() {
    if (guardintact()) return 0;
    // No return is needed after this, as damagecontrol never comes back.
    damagecontrol("Dravon v. 3.0");
}

void setdamagehook(DamageHook hook) { damagehook = hook; }

void damagecontrol(const char* format, ...) {
    if (damagehook) damagehook();
    console.tracking = 1;
    congoto(0, 24);
    // The console closes before anything is printed, so the message lands on the user's screen and
    // not on the program's.
    conclose();

    char message[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    stdputs("\a\n*** error: ");
    stdputs(message);
    stdputs("\n");
    if (!guardintact()) stdputs("\n*** assignment to unallocated field\n");

    // Dropped first, or a key typed ahead would answer the prompt before the message could be
    // read.
    flushkeys();
    stdputs("\n*** press any key ");
    getkey(noidle);
    pcexit(exitstatus::damaged);
}

}  // namespace tesk

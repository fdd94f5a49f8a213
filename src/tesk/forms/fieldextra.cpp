/*
 * Keeps field extras in a fixed table, keyed by the address of each field's variable.
 * setfieldextra adds, replaces or drops an entry, and the lookups scan from the front, comparing
 * either that address or the buffer the variable holds at that moment. The pointers they return
 * lead into the table itself, so a later change to the table shows through them.
 */
#include <tesk/forms/fieldextra.h>

#include <tesk/forms/fieldtable.h>

namespace tesk {

namespace {

struct Entry {
    char** bufvar;
    FieldExtra extra;
};
constexpr int maxentries = 128;
Entry entries[maxentries];
int used = 0;

bool none(const FieldExtra& x) {
    return !x.complete && x.lines <= 1 && x.label.empty() && x.rule.empty() && !x.context;
}

}  // namespace

bool setfieldextra(char** bufvar, const FieldExtra& extra) {
    for (int i = 0; i < used; i++)
        if (entries[i].bufvar == bufvar) {
            // The last entry moves into the gap, so the order changes and a pointer fetched
            // earlier may now show another field's extras.
            if (none(extra)) entries[i] = entries[--used];
            else entries[i].extra = extra;
            return true;
        }
    if (none(extra)) return true;
    if (used == maxentries) return false;
    entries[used++] = {bufvar, extra};
    return true;
}

const FieldExtra* fieldextra(char* const* bufvar) {
    for (int i = 0; i < used; i++)
        if (entries[i].bufvar == bufvar) return &entries[i].extra;
    return nullptr;
}

const FieldExtra* bufferextra(const char* buffer) {
    if (!buffer) return nullptr;
    // Reads through every stored address, so a variable must outlive its entry.
    for (int i = 0; i < used; i++)
        if (*entries[i].bufvar == buffer) return &entries[i].extra;
    return nullptr;
}

void* buffercontext(const char* buffer) {
    const FieldExtra* x = bufferextra(buffer);
    return x ? x->context : nullptr;
}

void* editingcontext() { return buffercontext(editingbuffer()); }

void clearfieldextras() { used = 0; }

int16_t fieldsize(const FieldDef& f) {
    const FieldExtra* x = used ? fieldextra(f.bufvar) : nullptr;
    // Three rows of 20 columns need 3 * 21 = 63 characters.
    if (x && x->lines > 1) return noteslength(fieldcolumns(f), x->lines);
    return fieldlength(f);
}

std::string notestext(const char* buffer, int16_t length) {
    if (!buffer) return "";
    int16_t n = length;
    while (n > 0 && buffer[n - 1] == ' ') n--;
    return std::string(buffer, size_t(n));
}

}  // namespace tesk

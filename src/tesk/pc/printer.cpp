// The printer: the BIOS's parallel-port services (interrupt 0x17) and DOS's printer
// device (PRN, LPT1, handle 4), both ending at the host's printer or at none.
#include <cctype>
#include <cstring>
#include <string>

#include <tesk/pc/internal/machine.h>

namespace tesk {

namespace {

// Handles from dosopen that name the printer; the standard ones are always open.
constexpr int firsthandle = 5, handles = 20;
bool opened[handles] = {};

// The status the port reads: with no printer the lines float to "not selected, error".
uint8_t portstatus() {
    Host* h = machine::state().host;
    Printer* p = h ? h->printer() : nullptr;
    return p ? p->status() : printerbits::ioerror;
}

// One byte to the printer, as the BIOS sends it: refused unless the printer is selected,
// not busy and has paper; the status afterwards, with the time-out bit for a refusal.
uint8_t printbyte(uint8_t c) {
    Host* h = machine::state().host;
    Printer* p = h ? h->printer() : nullptr;
    if (!p) return printerbits::ioerror | printerbits::timeout;
    const uint8_t before = p->status();
    const uint8_t ready = printerbits::selected | printerbits::notbusy;
    if ((before & ready) != ready || (before & (printerbits::outofpaper | printerbits::ioerror)))
        return uint8_t(before | printerbits::timeout);
    const bool took = p->put(c);
    return uint8_t(p->status() | (took ? 0 : printerbits::timeout));
}

bool isprinter(int handle) {
    if (handle == printerhandle) return true;
    return handle >= firsthandle && handle < firsthandle + handles && opened[handle - firsthandle];
}

}  // namespace

namespace machine {

void int86printer(Regs& r) {
    if (r.dx() != 0) {  // LPT2 and on: no port there
        r.ah = printerbits::ioerror | printerbits::timeout;
        return;
    }
    switch (r.ah) {
    case 0x00: r.ah = printbyte(r.al); break;
    case 0x01: {
        Host* h = state().host;
        if (Printer* p = h ? h->printer() : nullptr) p->initialise();
        r.ah = portstatus();
        break;
    }
    case 0x02: r.ah = portstatus(); break;
    default: break;
    }
}

void resetprinter() {
    for (bool& o : opened) o = false;
}

}  // namespace machine

int dosopen(const char* name) {
    if (!name) return -1;
    // DOS finds a device by its name alone: "prn", "LPT1:", "PRN.TXT" are the printer.
    std::string base;
    for (const char* p = name; *p && *p != '.' && *p != ':'; p++) base += char(std::toupper(uint8_t(*p)));
    if (base != "PRN" && base != "LPT1") return -1;
    for (int i = 0; i < handles; i++) {
        if (opened[i]) continue;
        opened[i] = true;
        return firsthandle + i;
    }
    return -1;  // too many open files
}

long doswrite(int handle, const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    if (handle == 1 || handle == 2) {
        stdwrite(static_cast<const char*>(data), n);
        return long(n);
    }
    if (!isprinter(handle)) return -1;
    size_t done = 0;
    while (done < n && !(printbyte(b[done]) & (printerbits::timeout | printerbits::ioerror))) done++;
    return long(done);
}

int dosclose(int handle) {
    if (handle < firsthandle || handle >= firsthandle + handles || !opened[handle - firsthandle]) return -1;
    opened[handle - firsthandle] = false;
    return 0;
}

}  // namespace tesk

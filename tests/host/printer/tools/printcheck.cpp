// A program that prints as PC programs did: a page through the BIOS (interrupt 0x17),
// a page through DOS's printer device (PRN, handle 4), each ended by a form feed, in
// the PC's code page. It says on standard output what the printer's status was.
//   printcheck SCRIPT   (the headless host: the script's printer command says where)
#include <cstdio>
#include <cstring>

#include <tesk/host/headless/scriptmain.h>
#include <tesk/pc/pc.h>

namespace {

int program() {
    tesk::Regs r;
    r.ah = 0x02;  // status of LPT1
    tesk::int86(0x17, r);
    if (!(r.ah & tesk::printerbits::selected)) {
        tesk::stdprintf("no printer (status %02X)\n", r.ah);
        return 1;
    }
    r = {};
    r.ah = 0x01;
    tesk::int86(0x17, r);
    // Page 1 through the BIOS: a name in the PC's own letters (code page 437's 0x82 é,
    // 0x94 ö), CR LF line ends as a PC program sends them.
    const char bios[] = "BIOS page\r\nRen\x82 K\x94nig\r\n\f";
    for (const char* p = bios; *p; p++) {
        r = {};
        r.ah = 0x00;
        r.al = uint8_t(*p);
        tesk::int86(0x17, r);
        if (r.ah & (tesk::printerbits::timeout | tesk::printerbits::ioerror)) {
            tesk::stdprintf("refused (status %02X)\n", r.ah);
            return 1;
        }
    }
    // Page 2 through DOS: the standard handle, then the device opened by name.
    const char* first = "DOS page\r\n";
    if (tesk::doswrite(tesk::printerhandle, first, std::strlen(first)) != long(std::strlen(first))) return 1;
    const int prn = tesk::dosopen("prn");
    if (prn < 0) return 1;
    const char* second = "through PRN\r\n\f";
    const long n = tesk::doswrite(prn, second, std::strlen(second));
    tesk::dosclose(prn);
    tesk::stdprintf("printed %ld\n", n);
    return n == long(std::strlen(second)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return tesk::scriptmain(argc, argv, program); }

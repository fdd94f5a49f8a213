// Date and time from DOS (interrupt 0x21 functions 0x2C and 0x2A) and their text forms.
#include <tesk/console/datetime.h>

#include <cstdio>
#include <cstring>

#include <tesk/pc/pc.h>

namespace tesk {

namespace {

// Indexed by the month number as DOS gives it; there is no month 0.
const char* const monthabbrevs[13] = {nullptr, "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul",   "Aug", "Sep", "Oct", "Nov", "Dec"};

// The starting texts that restartdatetime copies back; they must match the initial contents and
// the size of the two buffers below.
constexpr char timestart[9] = "00:00:00";
constexpr char datestart[9] = "00/00/00";
char timebuffer[9] = "00:00:00";
char datebuffer[9] = "00/00/00";

// The longest text a format makes, with room for any 16-bit year.
constexpr size_t textroom = 24;

// Keeps the last two decimal digits, tens in the high four bits: 59 gives 0x59, and hundreds are
// dropped.
uint8_t bcd(uint16_t v) { return uint8_t((v / 10 % 10) << 4 | v % 10); }

char* packed(char* buf, const uint16_t* parts, int count) {
    for (int i = 0; i < count; i++) *buf++ = char(bcd(parts[i]));
    return buf;
}

// Formats go through a buffer of our own, so the caller's receives the text alone.
char* copyout(char* buf, const char* text, int n) {
    // n leaves out the terminating zero, so one byte more is copied and the result points at that
    // zero. n must be less than textroom.
    std::memcpy(buf, text, size_t(n) + 1);
    return buf + n;
}

}  // namespace

// Not hidden like the rest: the date validator reads the same names.
const char* const monthnames[13] = {nullptr, "January", "February",  "March",   "April",    "May",     "June",
                                    "July",  "August",  "September", "October", "November", "December"};

// One DOS call supplies all four values, so they belong to the same moment; separate reads could
// straddle a change of second.
void dostime(uint16_t* hour, uint16_t* minute, uint16_t* second, uint16_t* hundredths) {
    Regs r;
    r.ah = 0x2C;
    int86(0x21, r);
    *hour = r.ch;
    *minute = r.cl;
    *second = r.dh;
    *hundredths = r.dl;
}

void dosdate(uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* weekday) {
    Regs r;
    r.ah = 0x2A;
    int86(0x21, r);
    *year = r.cx();
    *month = r.dh;
    *day = r.dl;
    *weekday = r.al;
}

char* timetext(char* buf, int16_t format) {
    // As unsigned, -1 becomes 65535, so the single test below turns away negative formats too,
    // before DOS is asked or buf touched.
    const auto f = uint16_t(format);
    if (f > 7) return nullptr;
    uint16_t h, m, s, hs;
    dostime(&h, &m, &s, &hs);
    const char* suffix = "PM";
    // Only formats 6 and 7 use the 12-hour clock: hour 0 becomes 12 AM, 12 stays 12 PM by way of
    // 0, and 13 becomes 1 PM.
    if (f > 5) {
        if (h < 12) suffix = "AM";
        else h = uint16_t(h - 12);
        if (h == 0) h = 12;
    }
    char text[textroom];
    int n = 0;
    switch (f) {
    case 0: {
        const uint16_t parts[] = {h, m, s, hs};
        // Returns past copyout, since packed bytes can themselves be zero and get no terminator.
        return packed(buf, parts, 4);
    }
    case 1: n = std::snprintf(text, sizeof text, "%02d%02d%02d", h, m, s); break;
    case 2: n = std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s); break;
    case 3: n = std::snprintf(text, sizeof text, "%02d%02d%02d%02d", h, m, s, hs); break;
    case 4: n = std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", h, m, s, hs); break;
    case 5: n = std::snprintf(text, sizeof text, "%02d:%02d", h, m); break;
    case 6: n = std::snprintf(text, sizeof text, "%02d:%02d:%02d %s", h, m, s, suffix); break;
    default: n = std::snprintf(text, sizeof text, "%02d:%02d %s", h, m, suffix); break;
    }
    return copyout(buf, text, n);
}

char* datetext(char* buf, int16_t format) {
    const auto f = uint16_t(format);
    if (f > 7) return nullptr;
    uint16_t year, month, day, weekday;
    dosdate(&year, &month, &day, &weekday);
    // 1988 gives 88 and 2005 gives 5, which the two-digit formats print as 05.
    const uint16_t yy = year % 100;
    char text[textroom];
    int n = 0;
    switch (f) {
    case 0: {
        const uint16_t parts[] = {yy, month, day};
        return packed(buf, parts, 3);
    }
    case 1: n = std::snprintf(text, sizeof text, "%02d%02d%02d", yy, month, day); break;
    case 2: n = std::snprintf(text, sizeof text, "%02d/%02d/%02d", month, day, yy); break;
    case 3: n = std::snprintf(text, sizeof text, "%02d-%02d-%02d", month, day, yy); break;
    // The month indexes the name tables directly, so it has to be 1 to 12; entry 0 is null.
    case 4: n = std::snprintf(text, sizeof text, "%s %02d, %d", monthabbrevs[month], day, year); break;
    case 5: n = std::snprintf(text, sizeof text, "%s %d, %d", monthnames[month], day, year); break;
    case 6: n = std::snprintf(text, sizeof text, "%02d %s %02d", day, monthabbrevs[month], yy); break;
    default: n = std::snprintf(text, sizeof text, "%02d %s %d", day, monthabbrevs[month], year); break;
    }
    return copyout(buf, text, n);
}

// Format 2 fills the nine-byte buffer exactly, eight characters and the zero. The start is
// returned, not the end that timetext gives.
char* nowtext() {
    timetext(timebuffer, 2);
    return timebuffer;
}

// Reads DOS separately from nowtext, so a pair of calls around midnight can give a time and a date
// from different days.
char* todaytext() {
    datetext(datebuffer, 2);
    return datebuffer;
}

// Pointers handed out earlier by nowtext and todaytext stay valid but now show the zero texts.
void restartdatetime() {
    std::memcpy(timebuffer, timestart, sizeof timebuffer);
    std::memcpy(datebuffer, datestart, sizeof datebuffer);
}

}  // namespace tesk

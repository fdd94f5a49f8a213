// Date and time text at fixed instants of the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <tesk/console/datetime.h>
#include <tesk/host/headless/headless.h>

namespace tesk {
namespace {

// A run whose clock starts at the given local time (and hundredths).
template <class F>
void at(const std::string& when, int hundredths, F f) {
    Script s = Script::parse("start " + when);
    // The start line gives whole seconds, so the fraction is added in microseconds: 37 hundredths
    // are 370000.
    s.startmicros += hundredths * 10000;
    HeadlessHost host(s);
    // The routine under test has to run inside f, while the host and its clock exist; callers
    // capture results by reference and compare them afterwards.
    host.runwith(f);
}

// Each byte becomes two digits and a space, the last one included, which is why the expected
// packed texts end in a space.
std::string hex(const char* p, int n) {
    std::string out;
    // Room for two digits, the space and the terminating zero.
    char buf[4];
    for (int i = 0; i < n; i++) {
        // Without the cast a byte above 0x7F could be sign-extended and print as more than two
        // digits.
        std::snprintf(buf, sizeof buf, "%02X ", uint8_t(p[i]));
        out += buf;
    }
    return out;
}

struct Case {
    const char* when;
    int hundredths;
    int16_t format;
    const char* text;  // for format 0, the packed bytes in hex
};

// Checks the text, the end pointer and that nothing is written past the end.
void check(char* (*routine)(char*, int16_t), const Case& c, int packedbytes) {
    // Larger than the longest expected text, "September 30, 1988", which takes 18 characters and a
    // zero.
    char buf[32];
    // 0x55 marks bytes the routine did not write; the checks after the end look for it.
    std::memset(buf, 0x55, sizeof buf);
    char* end = nullptr;
    at(c.when, c.hundredths, [&] { end = routine(buf, c.format); });
    const std::string where = std::string(c.when) + " format " + std::to_string(c.format);
    // A null end stops the check here, before the buffer is compared.
    ASSERT_NE(end, nullptr) << where;
    // Format 0 stores two decimal digits in each byte, so 14:05:09.37 is the four bytes 14 05 09
    // 37 in hex. The returned pointer is just past the last of them.
    if (c.format == 0) {
        EXPECT_EQ(hex(buf, packedbytes), c.text) << where;
        EXPECT_EQ(end, buf + packedbytes) << where;
        EXPECT_EQ(buf[packedbytes], 0x55) << where << ": no terminating zero for packed digits";
    } else {
        EXPECT_STREQ(buf, c.text) << where;
        // For text the returned pointer is at the terminating zero, where a caller can append.
        // With "14:05" that is buf + 5, and buf[6] must still hold 0x55.
        EXPECT_EQ(end, buf + std::strlen(c.text)) << where;
        EXPECT_EQ(buf[std::strlen(c.text) + 1], 0x55) << where;
    }
}

TEST(TimeText, EveryFormat) {
    const Case cases[] = {
        {"1988-09-30 14:05:09", 37, 0, "14 05 09 37 "},
        {"1988-09-30 14:05:09", 37, 1, "140509"},
        {"1988-09-30 14:05:09", 37, 2, "14:05:09"},
        {"1988-09-30 14:05:09", 37, 3, "14050937"},
        {"1988-09-30 14:05:09", 37, 4, "14:05:09.37"},
        {"1988-09-30 14:05:09", 37, 5, "14:05"},
        {"1988-09-30 14:05:09", 37, 6, "02:05:09 PM"},
        {"1988-09-30 14:05:09", 37, 7, "02:05 PM"},
        // midnight: the 12-hour clock says 12 AM, the others keep 00
        {"1988-09-30 00:00:00", 0, 0, "00 00 00 00 "},
        {"1988-09-30 00:00:00", 0, 4, "00:00:00.00"},
        {"1988-09-30 00:00:00", 0, 6, "12:00:00 AM"},
        {"1988-09-30 00:00:00", 0, 7, "12:00 AM"},
        {"1988-09-30 00:30:00", 0, 2, "00:30:00"},
        {"1988-09-30 00:30:00", 0, 5, "00:30"},
        {"1988-09-30 00:30:00", 0, 6, "12:30:00 AM"},
        // noon is PM and stays 12
        {"1988-09-30 12:00:00", 0, 2, "12:00:00"},
        {"1988-09-30 12:00:00", 0, 7, "12:00 PM"},
        {"1988-09-30 12:30:00", 0, 6, "12:30:00 PM"},
        {"1988-09-30 09:15:00", 0, 6, "09:15:00 AM"},
        {"1988-09-30 23:59:59", 99, 0, "23 59 59 99 "},
        {"1988-09-30 23:59:59", 99, 3, "23595999"},
        {"1988-09-30 23:59:59", 0, 6, "11:59:59 PM"},
        {"1988-09-30 23:59:59", 0, 1, "235959"},
        {"2001-01-01 01:02:03", 4, 4, "01:02:03.04"},
    };
    // Packed time is four bytes: hour, minute, second and hundredths.
    for (const Case& c : cases) check(timetext, c, 4);
}

// Formats 4 and 5 differ in more than the month's length: 4 pads the day to two digits, "Mar 05,
// 1988", and 5 does not, "March 5, 1988".
TEST(DateText, EveryFormat) {
    const Case cases[] = {
        {"1988-03-05 10:00:00", 0, 0, "88 03 05 "},
        {"1988-03-05 10:00:00", 0, 1, "880305"},
        {"1988-03-05 10:00:00", 0, 2, "03/05/88"},
        {"1988-03-05 10:00:00", 0, 3, "03-05-88"},
        {"1988-03-05 10:00:00", 0, 4, "Mar 05, 1988"},
        {"1988-03-05 10:00:00", 0, 5, "March 5, 1988"},
        {"1988-03-05 10:00:00", 0, 6, "05 Mar 88"},
        {"1988-03-05 10:00:00", 0, 7, "05 Mar 1988"},
        // the longest text
        {"1988-09-30 23:59:59", 0, 5, "September 30, 1988"},
        {"1988-09-30 00:00:00", 0, 4, "Sep 30, 1988"},
        {"1988-09-30 12:00:00", 0, 6, "30 Sep 88"},
        // a year past the century: two digits with a leading zero
        {"2001-12-09 10:00:00", 0, 0, "01 12 09 "},
        {"2001-12-09 10:00:00", 0, 1, "011209"},
        {"2001-12-09 10:00:00", 0, 2, "12/09/01"},
        {"2001-12-09 10:00:00", 0, 3, "12-09-01"},
        {"2001-12-09 10:00:00", 0, 5, "December 9, 2001"},
        {"2001-12-09 10:00:00", 0, 6, "09 Dec 01"},
        {"2001-12-09 10:00:00", 0, 7, "09 Dec 2001"},
        {"2000-01-01 00:00:00", 0, 2, "01/01/00"},
        {"1980-02-29 00:00:00", 0, 4, "Feb 29, 1980"},
    };
    // Packed date is three bytes: the year's last two digits, month and day.
    for (const Case& c : cases) check(datetext, c, 3);
}

// Formats 0 to 7 are the valid ones. Outside them both routines return null instead of an end
// pointer, so a caller that chains calls has to check the result.
TEST(DateTimeText, FormatsOutsideTheTableWriteNothing) {
    for (const int f : {8, -1, 100, INT16_MIN, INT16_MAX}) {
        char buf[16];
        std::memset(buf, 0x55, sizeof buf);
        // Both start non-null, so a null afterwards must have come from the routines.
        char *t = buf, *d = buf;
        at("1988-09-30 10:00:00", 0, [&] {
            t = timetext(buf, int16_t(f));
            d = datetext(buf, int16_t(f));
        });
        EXPECT_EQ(t, nullptr) << f;
        EXPECT_EQ(d, nullptr) << f;
        for (const char c : buf) EXPECT_EQ(c, 0x55) << f;
    }
}

TEST(DateTimeText, DosReadsTheClockAndCalendar) {
    uint16_t h, m, s, hs, y, mo, d, wd;
    at("1988-09-30 14:05:09", 37, [&] {
        dostime(&h, &m, &s, &hs);
        dosdate(&y, &mo, &d, &wd);
    });
    EXPECT_EQ(h, 14);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(s, 9);
    EXPECT_EQ(hs, 37);
    EXPECT_EQ(y, 1988);
    EXPECT_EQ(mo, 9);
    EXPECT_EQ(d, 30);
    EXPECT_EQ(wd, 5);  // a Friday
}

// nowtext and todaytext each return the same buffer on every call and overwrite it. A caller that
// needs an earlier text must copy it first, as time1 and date1 do here.
TEST(DateTimeText, SharedBuffersAreReusedAndRefreshed) {
    std::string time1, time2, date1, date2;
    char *tp1 = nullptr, *tp2 = nullptr, *dp1 = nullptr, *dp2 = nullptr;
    at("1988-09-30 23:59:59", 50, [&] {
        tp1 = nowtext();
        time1 = tp1;
        dp1 = todaytext();
        date1 = dp1;
        // Starting at 23 lets the loop begin. It leaves at the first reading past midnight, half a
        // second after the start, so the next text is still "00:00:00".
        uint16_t h = 23, m, s, hs;
        while (h == 23) dostime(&h, &m, &s, &hs);  // the virtual clock runs past midnight
        tp2 = nowtext();
        time2 = tp2;
        dp2 = todaytext();
        date2 = dp2;
    });
    EXPECT_EQ(time1, "23:59:59");
    EXPECT_EQ(time2, "00:00:00");
    EXPECT_EQ(date1, "09/30/88");
    EXPECT_EQ(date2, "10/01/88");
    EXPECT_EQ(tp1, tp2);
    EXPECT_EQ(dp1, dp2);
    // The time and the date have separate buffers, so both texts can be in use together.
    EXPECT_NE(static_cast<void*>(tp1), static_cast<void*>(dp1));
}

}  // namespace
}  // namespace tesk

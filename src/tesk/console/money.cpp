// Money text.
#include <tesk/console/money.h>

#include <charconv>
#include <cstring>

namespace tesk {

namespace {

constexpr char picture[] = "   ,   ,  0.00 ";  // 11 digit slots, the sign at 14
char moneybuf[sizeof picture];
// One byte longer than the picture, because a two-letter mark replaces the single sign.
char drcrbuf[sizeof picture + 1];

}  // namespace

const char* moneytext(int32_t amount) {
    std::memcpy(moneybuf, picture, sizeof picture);
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, long(amount)).ptr;
    const char* first = digits;
    const bool negative = *first == '-';
    // The minus is skipped as text, never negated, so the lowest 32-bit amount works too.
    if (negative) first++;
    const char* d = end;
    for (int w = 13; w >= 0; w--) {
        if (d > first) {
            // Digits go in from the right: 123456 becomes 1,234.56, while 5 leaves the picture's
            // zeros and gives 0.05.
            if (moneybuf[w] == ',' || moneybuf[w] == '.') w--;  // the separator stays
            moneybuf[w] = *--d;
        } else if (w < 10) {
            moneybuf[w] = ' ';  // commas with no digits to their left go too
        }
    }
    if (negative) moneybuf[14] = '-';
    const char* p = moneybuf;
    while (*p == ' ') p++;
    return p;
}

const char* drcrtext(int32_t amount) {
    const char* text = moneytext(amount);
    const size_t n = std::strlen(text);
    std::memcpy(drcrbuf, text, n + 1);
    // The text from moneytext ends in its sign place, a blank or a minus, so the mark starts
    // there: 12345 gives 123.45Dr and -12345 gives 123.45Cr.
    const size_t sign = n - 1;
    const char* mark = amount != 0 && drcrbuf[sign] == '-' ? "Cr" : "Dr";
    drcrbuf[sign] = mark[0];
    drcrbuf[sign + 1] = mark[1];
    drcrbuf[sign + 2] = 0;
    return drcrbuf;
}

}  // namespace tesk

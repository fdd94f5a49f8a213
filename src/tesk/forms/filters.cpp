/*
 * The filters judge one character at a time and return the character to store or 0, while the
 * parsers turn a whole field text into a number. The parsers share one pattern: they stop after n
 * characters or at a zero, gather digits, remember a minus and apply it at the end. An amount such
 * as "$1,234.50" can therefore be parsed as it stands in the field.
 */
#include <tesk/forms/filters.h>

namespace tesk {

namespace {

// ASCII classes by code, so that codes above 0x7F and negative values (a char
// passed without its sign dropped) belong to none of them.
bool isdigitcode(int c) { return c >= '0' && c <= '9'; }
bool islowercode(int c) { return c >= 'a' && c <= 'z'; }
bool isalphacode(int c) { return islowercode(c) || (c >= 'A' && c <= 'Z'); }
bool isprintcode(int c) { return c >= 0x20 && c <= 0x7E; }
// The two cases lie 32 codes apart: 'a' (97) becomes 'A' (65).
int16_t upcase(int c) { return int16_t(islowercode(c) ? c - 32 : c); }

}  // namespace

int16_t printfilter(int16_t ch, int16_t) { return isprintcode(ch) ? ch : int16_t(0); }

int16_t upperfilter(int16_t ch, int16_t) { return isprintcode(ch) ? upcase(ch) : int16_t(0); }

int16_t digitfilter(int16_t ch, int16_t) { return isdigitcode(ch) ? ch : int16_t(0); }

int16_t numberfilter(int16_t ch, int16_t) { return isdigitcode(ch) || ch == ' ' || ch == '-' ? ch : int16_t(0); }

int16_t moneyfilter(int16_t ch, int16_t) {
    switch (ch) {
    case ' ':
    case '$':
    case ',':
    case '-':
    case '.': return ch;
    default: return isdigitcode(ch) ? ch : int16_t(0);
    }
}

int16_t yesnofilter(int16_t ch, int16_t) {
    // Folding the case first lets one label serve both: 't' becomes 'T' and is stored as 'Y'.
    switch (upcase(ch)) {
    case 'Y':
    case 'T':
    case '1': return 'Y';
    case 'N':
    case 'F':
    case '0': return 'N';
    default: return 0;
    }
}

int16_t phonefilter(int16_t ch, int16_t pos) {
    switch (pos) {
    case 0:
    case 4:
    case 5:
    case 9: return 0;  // "(", ")", the blank and "-"
    default: break;
    }
    // Places 1 to 3 and 6 to 8 get here, and numberfilter lets a blank or a minus through as well
    // as a digit.
    if (pos < 10) return numberfilter(ch, pos);
    return isalphacode(ch) || isdigitcode(ch) || ch == ' ' ? upcase(ch) : int16_t(0);
}

int16_t parseint(const char* s, int16_t n) {
    int16_t value = 0, sign = 1;
    for (int16_t i = 0; i < n && s[i]; i++) {
        if (s[i] == '-') sign = -1;
        else if (isdigitcode(s[i])) value = int16_t(value * 10 + (s[i] - '0'));
    }
    // "12-3" gives -123. "40000" has already wrapped to -25536 in value.
    return int16_t(value * sign);
}

// Unsigned arithmetic gives the 32-bit wrap-around without signed overflow.
int32_t parselong(const char* s, int16_t n) {
    uint32_t value = 0;
    bool negative = false;
    for (int16_t i = 0; i < n && s[i]; i++) {
        if (s[i] == '-') negative = true;
        else if (isdigitcode(s[i])) value = value * 10u + uint32_t(s[i] - '0');
    }
    return int32_t(negative ? 0u - value : value);
}

int32_t parsecents(const char* s, int16_t n) {
    uint32_t value = 0;
    bool negative = false, point = false;
    int decimals = 0;
    // The second decimal ends the loop: "12.345" leaves 1234 with the 5 unread.
    for (int16_t i = 0; i < n && s[i] && decimals < 2; i++) {
        if (isdigitcode(s[i])) {
            value = value * 10u + uint32_t(s[i] - '0');
            if (point) decimals++;
        } else if (s[i] == '-') {
            negative = true;
        } else if (s[i] == '.') {
            point = true;
        }
    }
    // Brings shorter amounts to cents: "7" becomes 700, and "$1,234.5" goes from 12345 to 123450.
    for (; decimals < 2; decimals++) value *= 10u;
    return int32_t(negative ? 0u - value : value);
}

}  // namespace tesk

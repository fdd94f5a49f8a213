// Terminal input to BIOS keystrokes. The sequences follow the ECMA-48 shapes (CSI,
// SS3, the control strings OSC, DCS, APC, PM and SOS), so a sequence is always
// consumed whole, whether or not it means a key: an unknown one never spills stray
// letters into the program.
#include <tesk/host/base/keydecode.h>

#include <algorithm>

#include <tesk/host/base/keys.h>
#include <tesk/text/codepage.h>

namespace tesk {

namespace {

constexpr size_t seqbound = 32;      // longer key sequences do not exist
constexpr size_t stringbound = 256;  // what is kept of a control string; the rest is only skipped

// The keys the modifiers apply to, before they are applied.
enum Base : uint8_t { none, home, up, pgup, left, right, end, down, pgdn, ins, del, f1 };
// f1 + n - 1 is Fn, up to F12.

uint8_t modbits(int param) {
    // xterm: parameter = 1 + (shift 1 | alt 2 | ctrl 4 | meta 8).
    if (param < 1) return 0;
    const int m = param - 1;
    uint8_t b = 0;
    if (m & 1) b |= shiftbit;
    if (m & (2 | 8)) b |= altbit;
    if (m & 4) b |= ctrlbit;
    return b;
}

uint16_t applymods(int base, uint8_t mods) {
    using namespace keystroke;
    if (base >= f1) {
        const Mod m = mods & altbit ? Mod::alt : mods & ctrlbit ? Mod::ctrl : mods & shiftbit ? Mod::shift : Mod::none;
        return fkey(base - f1 + 1, m);
    }
    static const uint16_t plain[] = {0,
                                     keystroke::home,
                                     keystroke::up,
                                     keystroke::pgup,
                                     keystroke::left,
                                     keystroke::right,
                                     keystroke::end,
                                     keystroke::down,
                                     keystroke::pgdn,
                                     keystroke::ins,
                                     keystroke::del};
    // The enhanced keyboard's Alt with the grey cursor keys.
    static const uint8_t alt[] = {0, 0x97, 0x98, 0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3};
    if (base <= none || base > del) return 0;
    if (mods & altbit) return extended(alt[base]);
    if (mods & ctrlbit) return ctrlcursor(plain[base]);
    return plain[base];
}

// Alt with the top row: 1..9, 0, -, =.
uint16_t altdigit(uint8_t c) {
    if (c >= '1' && c <= '9') return keystroke::extended(uint8_t(0x78 + (c - '1')));
    if (c == '0') return keystroke::extended(0x81);
    if (c == '-') return keystroke::extended(0x82);
    if (c == '=') return keystroke::extended(0x83);
    return 0;
}

bool isletter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Out {
    std::vector<KeyEvent>& v;
    void key(uint16_t ks, uint8_t shifts = 0) {
        if (!ks) return;
        KeyEvent e{KeyEvent::key, ks, shifts};
        if (ks == keystroke::ctrlletter('c')) e.kind = KeyEvent::interrupt;
        if (ks == keystroke::ctrlletter('z')) e.kind = KeyEvent::suspend;
        v.push_back(e);
    }
    void refused() { v.push_back(KeyEvent{KeyEvent::refused, 0, 0}); }
    // A typed character as the code of the page, refused where the page lacks it. Code 0
    // would read as an extended key, so it is never delivered.
    void character(int page, char32_t c, uint8_t shifts = 0) {
        const int code = fromunicode(page, c);
        if (code > 0) key(uint16_t(code), shifts);
        else refused();
    }
};

// A character code with modifiers, as xterm's modifyOtherKeys and the CSI u form send it.
void otherkey(Out& out, int page, int code, uint8_t mods) {
    if (code == 13) return out.key(keystroke::enter, mods);
    if (code == 9) return out.key(mods & shiftbit ? keystroke::backtab : keystroke::tab, mods);
    if (code == 27) return out.key(keystroke::esc, mods);
    if (code == 127 || code == 8) return out.key(keystroke::backspace, mods);
    if (mods & ctrlbit) {
        if (isletter(uint32_t(code))) out.key(keystroke::ctrlletter(char(code)), mods);
        return;
    }
    if (mods & altbit) {
        if (isletter(uint32_t(code))) out.key(keystroke::altletter(char(code)), mods);
        else if (code < 0x80) out.key(altdigit(uint8_t(code)), mods);
        return;
    }
    if (code >= 0x20 && code < 0x7F) return out.key(uint16_t(code), mods);
    if (code >= 0x80 && code <= 0x10FFFF) out.character(page, char32_t(code), mods);
}

int tildekey(int n) {
    switch (n) {
    case 1:
    case 7: return home;
    case 2: return ins;
    case 3: return del;
    case 4:
    case 8: return end;
    case 5: return pgup;
    case 6: return pgdn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return f1 + n - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return f1 + 5 + n - 17;
    case 23:
    case 24: return f1 + 10 + n - 23;
    default: return none;
    }
}

int letterkey(uint8_t c) {
    switch (c) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return f1 + (c - 'P');
    default: return none;
    }
}

// CSI < b ; col ; row M (a press, a drag) or m (a release); anything else is dropped.
void mapmouse(Out& out, const std::string& body) {
    long p[3] = {0, 0, 0};
    int count = 0;
    bool digits = false;
    for (size_t i = 1; i + 1 < body.size(); i++) {
        const char ch = body[i];
        if (ch == ';') {
            if (!digits || ++count > 2) return;
            digits = false;
        } else if (ch >= '0' && ch <= '9') {
            if (p[count] < 100000) p[count] = p[count] * 10 + (ch - '0');
            digits = true;
        } else {
            return;
        }
    }
    if (count != 2 || !digits || p[1] < 1 || p[2] < 1) return;
    const long b = p[0];
    const bool release = body.back() == 'm';
    MouseEvent e;
    e.col = uint8_t(std::min(p[1] - 1, 255L));
    e.row = uint8_t(std::min(p[2] - 1, 255L));
    e.button = uint8_t(b & 3);
    if (b & 64) {
        if (release || (b & 3) > 1) return;  // the sideways wheel and its releases
        e.kind = (b & 1) ? MouseEvent::wheeldown : MouseEvent::wheelup;
        e.button = 0;
    } else if (e.button == 3) {
        return;  // a move with no button down
    } else if (release) {
        e.kind = MouseEvent::release;
    } else {
        e.kind = (b & 32) ? MouseEvent::drag : MouseEvent::press;
    }
    KeyEvent k{KeyEvent::mouse, 0, 0};
    k.pointer = e;
    out.v.push_back(k);
}

// CSI params final.
void mapcsi(Out& out, int page, const std::string& seq) {
    const std::string body = seq.substr(2);
    if (!body.empty() && body[0] == '<' && (body.back() == 'M' || body.back() == 'm')) return mapmouse(out, body);
    const uint8_t final = uint8_t(body.back());
    const std::string params = body.substr(0, body.size() - 1);
    int p[4] = {-1, -1, -1, -1};
    int count = 0;
    if (!params.empty()) {
        count = 1;
        for (const char ch : params) {
            if (ch == ';') {
                if (++count > 4) return;
            } else if (ch >= '0' && ch <= '9') {
                int& v = p[count - 1];
                v = v < 0 ? ch - '0' : v >= 100000 ? v : v * 10 + (ch - '0');
            } else {
                return;  // private markers (answers, mouse), sub-parameters, intermediates
            }
        }
    }
    const uint8_t mods = modbits(p[1]);
    switch (final) {
    case '~':
    case '$':
    case '^':
    case '@': {
        if (final != '~' && count > 1) return;
        if (p[0] == 27 && final == '~') return otherkey(out, page, p[2], mods);
        const uint8_t m = final == '~'   ? mods
                          : final == '$' ? shiftbit
                          : final == '^' ? ctrlbit
                                         : uint8_t(ctrlbit | shiftbit);
        // 200 and 201 (paste start and end) and everything else map to nothing.
        return out.key(applymods(tildekey(p[0]), m), m);
    }
    case 'u': return otherkey(out, page, p[0], mods);
    case 'Z': return out.key(keystroke::backtab, shiftbit);
    case 'a':
    case 'b':
    case 'c':
    case 'd': {  // rxvt: Shift with the cursor keys
        static const int k[] = {up, down, right, left};
        if (count) return;
        return out.key(applymods(k[final - 'a'], shiftbit), shiftbit);
    }
    default:
        if (p[0] > 1) return;
        return out.key(applymods(letterkey(final), mods), mods);
    }
}

// SS3 [modifier] final: cursor keys and F1-F4 in application mode, and the keypad.
void mapss3(Out& out, const std::string& seq) {
    const std::string body = seq.substr(2);
    const uint8_t final = uint8_t(body.back());
    int m = body.size() > 1 ? 0 : 1;
    for (size_t i = 0; i + 1 < body.size(); i++) {
        if (body[i] < '0' || body[i] > '9' || m > 100) return;
        m = m * 10 + (body[i] - '0');
    }
    const uint8_t mods = modbits(m);
    if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with the cursor keys
        static const int k[] = {up, down, right, left};
        return out.key(applymods(k[final - 'a'], ctrlbit), ctrlbit);
    }
    if (final == 'M') return out.key(keystroke::enter, mods);
    if (final >= 'j' && final <= 'y') {
        static const char pad[] = "*+,-./0123456789";
        return out.key(uint8_t(pad[final - 'j']), mods);
    }
    if (final == 'X') return out.key('=', mods);
    out.key(applymods(letterkey(final), mods), mods);
}

void mapcomplete(Out& out, const KeyDecoder& d) {
    if (d.overflow) return;
    for (const auto& k : d.extra)
        if (k.bytes == d.seq) return out.key(k.keystroke, k.shifts);
    if (d.stage == KeyDecoder::csi) return mapcsi(out, d.codepage, d.seq);
    if (d.stage == KeyDecoder::ss3) return mapss3(out, d.seq);
    if (d.stage == KeyDecoder::linuxfn) {
        const uint8_t c = uint8_t(d.seq.back());
        if (c >= 'A' && c <= 'E') out.key(keystroke::fkey(c - 'A' + 1));
    }
}

int utf8length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return -1;
}

// The code point of a complete sequence, or -1 for an overlong form, a surrogate or
// one past the last code point.
int64_t utf8value(const std::string& s) {
    const auto b0 = uint8_t(s[0]);
    const size_t n = s.size();
    uint32_t c = b0 & (0x7F >> n);
    for (size_t i = 1; i < n; i++) c = c << 6 | (uint8_t(s[i]) & 0x3F);
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[n - 1] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    return c;
}

class Decoder {
public:
    Decoder(KeyDecoder& d, std::vector<KeyEvent>& v, int64_t now) : d_(d), out_{v}, now_(now) {}

    void resolve() {
        if (d_.stage == KeyDecoder::esc) out_.key(keystroke::esc);
        else if (d_.stage == KeyDecoder::ss3 && d_.seq == "\x1bO")
            out_.key(keystroke::altletter('O'), altbit | shiftbit);
        // Esc P and Esc X with nothing after them were Alt-P and Alt-X, not strings.
        else if (altstring()) out_.key(keystroke::altletter(d_.seq[1]), altbit | shiftbit);
        reset();
    }

    void byte(uint8_t b) {
        switch (d_.stage) {
        case KeyDecoder::ground: return ground(b);
        case KeyDecoder::esc: return escape(b);
        case KeyDecoder::csi:
            if (d_.seq.size() == 2 && b == '[') return advance(KeyDecoder::linuxfn, b);
            if (d_.seq.size() == 2 && b == 'M') {  // an X10 mouse report: three raw bytes follow
                d_.utf8left = 3;
                return advance(KeyDecoder::x10, b);
            }
            if (b == '$' || (b >= 0x40 && b <= 0x7E)) return complete(b);
            if (b >= 0x20 && b <= 0x3F) return append(b);
            return abandon(b);
        case KeyDecoder::ss3:
            if (b >= 0x40 && b <= 0x7E) return complete(b);
            if (b >= 0x30 && b <= 0x3F) return append(b);
            return abandon(b);
        case KeyDecoder::linuxfn:
            if (b >= 0x40 && b <= 0x7E) return complete(b);
            return abandon(b);
        case KeyDecoder::string:
            // Ended by ST (Esc \\) or BEL; however long, none of it is a key.
            if (b == 0x07) return reset();
            if (b == 0x1B && altstring()) {  // Alt-P or Alt-X, and then another sequence
                resolve();
                return start(0);
            }
            if (b == 0x1B) return advance(KeyDecoder::stringesc, b);
            return append(b);
        case KeyDecoder::stringesc:
            if (b == '\\') return reset();
            // Not a string end: the string is dropped and this Esc starts afresh.
            reset();
            start(0);
            return escape(b);
        case KeyDecoder::x10:
            append(b);
            if (--d_.utf8left == 0) reset();
            return;
        case KeyDecoder::utf8: return utf8(b);
        }
    }

private:
    bool altstring() const { return d_.stage == KeyDecoder::string && (d_.seq == "\x1bP" || d_.seq == "\x1bX"); }
    void reset() {
        d_.stage = KeyDecoder::ground;
        d_.seq.clear();
        d_.overflow = false;
        d_.utf8left = 0;
        d_.utf8alt = false;
    }
    void append(uint8_t b) {
        const bool string = d_.stage == KeyDecoder::string || d_.stage == KeyDecoder::stringesc;
        if (d_.seq.size() < (string ? stringbound : seqbound)) d_.seq += char(b);
        else d_.overflow = true;
        d_.last = now_;
    }
    void advance(KeyDecoder::Stage s, uint8_t b) {
        append(b);
        d_.stage = s;
    }
    void complete(uint8_t b) {
        append(b);
        mapcomplete(out_, d_);
        reset();
    }
    // A byte that cannot continue the sequence: the sequence goes, the byte counts alone.
    void abandon(uint8_t b) {
        reset();
        ground(b);
    }
    // An Esc, then b (0 for none).
    void start(uint8_t b) {
        d_.stage = KeyDecoder::esc;
        d_.seq.assign(1, char(0x1B));  // not from a literal: GCC 12 at -O3 warns falsely on that copy
        d_.last = now_;
        if (b) escape(b);
    }

    void ground(uint8_t b) {
        switch (b) {
        case 0x1B: return start(0);
        case 0x0D:
        case 0x0A: return out_.key(keystroke::enter);
        case 0x7F:
        case 0x08: return out_.key(keystroke::backspace);
        case 0x09: return out_.key(keystroke::tab);
        case 0x00: return out_.key(keystroke::extended(0x03), ctrlbit);  // Ctrl-2 on the PC
        case 0x1C: return out_.key(0x2B1C, ctrlbit);
        case 0x1D: return out_.key(0x1B1D, ctrlbit);
        case 0x1E: return out_.key(0x071E, ctrlbit);
        case 0x1F: return out_.key(0x0C1F, ctrlbit);
        default: break;
        }
        if (b < 0x20) return out_.key(keystroke::ctrlletter(char('a' + b - 1)), ctrlbit);
        if (b < 0x7F) return out_.key(b);
        // The 8-bit CSI, read as Esc [, unless the locale's character set has a
        // character there.
        if (b == 0x9B && (d_.inutf8 || !d_.narrow[b - 0x80])) {
            start(0);
            return advance(KeyDecoder::csi, '[');
        }
        if (!d_.inutf8) {
            if (d_.narrow[b - 0x80]) out_.key(d_.narrow[b - 0x80]);
            else out_.refused();
            return;
        }
        beginutf8(b, false);
    }

    void beginutf8(uint8_t b, bool alt) {
        const int more = utf8length(b);
        if (more < 0) return reset();  // a stray continuation or an impossible lead
        d_.stage = KeyDecoder::utf8;
        d_.seq.assign(1, char(b));
        d_.utf8left = more;
        d_.utf8alt = alt;
        d_.last = now_;
    }

    void utf8(uint8_t b) {
        if ((b & 0xC0) != 0x80) return abandon(b);
        append(b);
        if (--d_.utf8left > 0) return;
        const int64_t c = utf8value(d_.seq);
        const bool alt = d_.utf8alt;
        reset();
        if (c < 0 || alt) return;
        out_.character(d_.codepage, char32_t(c));
    }

    void escape(uint8_t b) {
        if (b == '[') return advance(KeyDecoder::csi, b);
        if (b == 'O') return advance(KeyDecoder::ss3, b);
        // OSC, DCS, SOS, PM and APC.
        if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') return advance(KeyDecoder::string, b);
        if (b == 0x1B) {
            out_.key(keystroke::esc);
            return start(0);
        }
        if (b < 0x20 || b == 0x7F) {
            // An Esc followed by a control key: the Esc alone, then the key.
            out_.key(keystroke::esc);
            return abandon(b);
        }
        if (b >= 0x80) {
            reset();
            if (d_.inutf8) beginutf8(b, true);
            return;  // an Alt character outside ASCII has no PC key
        }
        reset();
        if (isletter(b)) {
            uint8_t shifts = altbit;
            if (b >= 'A' && b <= 'Z') shifts |= shiftbit;
            return out_.key(keystroke::altletter(char(b)), shifts);
        }
        out_.key(altdigit(b), altbit);
    }

    KeyDecoder& d_;
    Out out_;
    int64_t now_;
};

}  // namespace

void keydecode(KeyDecoder& d, const uint8_t* bytes, size_t n, int64_t now, int64_t escwait,
               std::vector<KeyEvent>& out) {
    Decoder dec(d, out, now);
    if (d.stage != KeyDecoder::ground && now - d.last >= escwait) dec.resolve();
    for (size_t i = 0; i < n; i++) dec.byte(bytes[i]);
}

int64_t keydeadline(const KeyDecoder& d, int64_t escwait) {
    return d.stage == KeyDecoder::ground ? -1 : d.last + escwait;
}

}  // namespace tesk

// Terminal bytes to BIOS keystrokes: every family of keys, whole and in pieces, the
// lone Esc against its timeout, and sequences that must vanish without a trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <tesk/host/base/keydecode.h>
#include <tesk/host/base/keys.h>

namespace tesk {
namespace {

using keystroke::Mod;
// In microseconds, since decodepieces calls a step of 1000 one millisecond. Pieces that come 1000
// apart leave gaps far below these 25 ms, so a cut alone must not make the decoder give up on a
// sequence.
constexpr int64_t wait = 25000;

// Each keystroke becomes four hex digits and a space, so {0x7800, 0x8100} gives "7800 8100 ", and
// a failed comparison prints as readable codes. No keystrokes give the empty string, which the
// test of unfinished sequences compares with. Four digits, the space and the closing zero take 6
// of the 8 bytes in buf.
std::string hex(const std::vector<uint16_t>& v) {
    std::string s;
    char buf[8];
    for (const uint16_t k : v) {
        std::snprintf(buf, sizeof buf, "%04X ", k);
        s += buf;
    }
    return s;
}

std::string printable(const std::string& bytes) {
    std::string s;
    char buf[8];
    for (const char ch : bytes) {
        // Where char is signed, 0xE9 would be negative and print as a run of Fs. The cast keeps it
        // at 0xE9, so it comes out as \xE9.
        const auto c = uint8_t(ch);
        if (c == 0x1B) s += "\\e";
        else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        } else s += ch;
    }
    return s;
}

// Feeds the pieces one after another, 1 ms apart, then lets the timeout pass.
std::vector<KeyEvent> decodepieces(const std::vector<std::string>& pieces, KeyDecoder d = {}) {
    // The decoder is taken by value: a caller can set its code page or extra strings beforehand
    // and its own copy stays unchanged, while the default argument starts each call with a fresh
    // one.
    std::vector<KeyEvent> out;
    int64_t t = 0;
    for (const auto& p : pieces) {
        keydecode(d, reinterpret_cast<const uint8_t*>(p.data()), p.size(), t, wait, out);
        t += 1000;
    }
    // A call with no bytes only tells the decoder the time. The clock already stands 1000 past the
    // last piece, so a single piece fed at 0 is followed by a call at 26000, beyond its deadline
    // of 25000, and a pending Esc or unfinished sequence is settled before the events are
    // returned.
    keydecode(d, nullptr, 0, t + wait, wait, out);
    return out;
}

constexpr uint16_t beep = 0xFFFE;  // a character refused: the host rings the bell

// Flattens events to one number each so that whole sequences compare at once. Mouse, interrupt and
// suspend events all become 0xFFFF, a value no table here asks for, so a stray one shows up as a
// mismatch instead of being lost. Tests that need to tell these kinds apart look at the events
// themselves.
std::vector<uint16_t> strokes(const std::vector<KeyEvent>& events) {
    std::vector<uint16_t> v;
    for (const auto& e : events)
        v.push_back(e.kind == KeyEvent::key ? e.keystroke : e.kind == KeyEvent::refused ? beep : uint16_t(0xFFFF));
    return v;
}

std::vector<uint16_t> decode(const std::string& bytes) { return strokes(decodepieces({bytes})); }

// The expected words are BIOS keystrokes: a plain character stands with a zero high byte, 'a' as
// 0x0061, and a key without a character has a zero low byte, such as 0x7800 for Alt-1.
struct Case {
    const char* what;
    // A std::string and not a C string, because the bytes may include a zero: the case for Ctrl-2
    // builds it with std::string(1, '\0'), as a literal converted from a pointer would end there.
    std::string bytes;
    std::vector<uint16_t> want;
};

// These must stay above the table. Objects in one source file are initialised in the order they
// are defined, and the table concatenates both strings while it is being built.
const std::string csi = "\x1b[", ss3 = "\x1bO";

// Literals are split after some hex escapes because such an escape swallows every hex digit that
// follows: "\x1b" and "a" joined would be read as one oversized escape, whereas x is no hex digit
// and needs no split. Where a sequence must vanish, a plain z usually follows it. Getting just
// that z back proves both that nothing leaked out and that the decoder stopped dropping at the
// right byte. New rows are picked up by the three tests below without further work.
const std::vector<Case> cases = {
    {"letters and signs", "aZ~ 0", {'a', 'Z', '~', ' ', '0'}},
    {"Enter as CR and as LF", "\r\n", {keystroke::enter, keystroke::enter}},
    {"Backspace as DEL and as BS", "\x7f\x08", {keystroke::backspace, keystroke::backspace}},
    {"Tab and Shift-Tab", "\t" + csi + "Z", {keystroke::tab, keystroke::backtab}},
    {"Ctrl-letters",
     "\x01\x11\x18",
     {keystroke::ctrlletter('a'), keystroke::ctrlletter('q'), keystroke::ctrlletter('x')}},
    {"Alt-letters",
     "\x1bx\x1bX\x1b"
     "a",
     {keystroke::altletter('x'), keystroke::altletter('x'), keystroke::altletter('a')}},
    {"Alt-digits",
     "\x1b"
     "1\x1b"
     "0",
     {0x7800, 0x8100}},
    {"F1-F4 SS3",
     ss3 + "P" + ss3 + "Q" + ss3 + "R" + ss3 + "S",
     {keystroke::fkey(1), keystroke::fkey(2), keystroke::fkey(3), keystroke::fkey(4)}},
    {"F1-F4 CSI modified",
     csi + "1;2P" + csi + "1;5Q" + csi + "1;3R" + csi + "1;2S",
     {keystroke::fkey(1, Mod::shift), keystroke::fkey(2, Mod::ctrl), keystroke::fkey(3, Mod::alt),
      keystroke::fkey(4, Mod::shift)}},
    {"F1-F4 SS3 with a modifier",
     ss3 + "2P" + ss3 + "5S",
     {keystroke::fkey(1, Mod::shift), keystroke::fkey(4, Mod::ctrl)}},
    {"F1-F5 vt220",
     csi + "11~" + csi + "12~" + csi + "13~" + csi + "14~" + csi + "15~",
     {keystroke::fkey(1), keystroke::fkey(2), keystroke::fkey(3), keystroke::fkey(4), keystroke::fkey(5)}},
    {"F6-F12",
     csi + "17~" + csi + "18~" + csi + "19~" + csi + "20~" + csi + "21~" + csi + "23~" + csi + "24~",
     {keystroke::fkey(6), keystroke::fkey(7), keystroke::fkey(8), keystroke::fkey(9), keystroke::fkey(10),
      keystroke::fkey(11), keystroke::fkey(12)}},
    {"F5-F12 modified",
     csi + "15;2~" + csi + "21;5~" + csi + "23;3~" + csi + "24;5~" + csi + "17;6~",
     {keystroke::fkey(5, Mod::shift), keystroke::fkey(10, Mod::ctrl), keystroke::fkey(11, Mod::alt),
      keystroke::fkey(12, Mod::ctrl), keystroke::fkey(6, Mod::ctrl)}},
    {"Alt wins over Ctrl and Shift", csi + "1;8P", {keystroke::fkey(1, Mod::alt)}},
    {"linux console F1-F5",
     csi + "[A" + csi + "[B" + csi + "[C" + csi + "[D" + csi + "[E",
     {keystroke::fkey(1), keystroke::fkey(2), keystroke::fkey(3), keystroke::fkey(4), keystroke::fkey(5)}},
    {"cursor keys CSI",
     csi + "A" + csi + "B" + csi + "C" + csi + "D" + csi + "H" + csi + "F",
     {keystroke::up, keystroke::down, keystroke::right, keystroke::left, keystroke::home, keystroke::end}},
    {"cursor keys SS3",
     ss3 + "A" + ss3 + "B" + ss3 + "C" + ss3 + "D" + ss3 + "H" + ss3 + "F",
     {keystroke::up, keystroke::down, keystroke::right, keystroke::left, keystroke::home, keystroke::end}},
    {"Ctrl with cursor keys",
     csi + "1;5D" + csi + "1;5C" + csi + "1;5H" + csi + "1;5F",
     {0x7300, 0x7400, 0x7700, 0x7500}},
    {"Shift with cursor keys", csi + "1;2A" + csi + "1;2B", {keystroke::up, keystroke::down}},
    {"Alt with cursor keys", csi + "1;3A" + csi + "1;3D" + csi + "5;3~", {0x9800, 0x9B00, 0x9900}},
    {"editing keys",
     csi + "2~" + csi + "3~" + csi + "5~" + csi + "6~" + csi + "1~" + csi + "4~" + csi + "7~" + csi + "8~",
     {keystroke::ins, keystroke::del, keystroke::pgup, keystroke::pgdn, keystroke::home, keystroke::end,
      keystroke::home, keystroke::end}},
    {"Ctrl with editing keys",
     csi + "5;5~" + csi + "6;5~" + csi + "3;5~" + csi + "2;5~",
     {0x8400, 0x7600, 0x9300, 0x9200}},
    {"rxvt shifted and ctrl forms",
     csi + "2$" + csi + "11^" + csi + "5^" + csi + "a" + ss3 + "d" + csi + "3@",
     {keystroke::ins, keystroke::fkey(1, Mod::ctrl), 0x8400, keystroke::up, 0x7300, 0x9300}},
    {"keypad in application mode",
     ss3 + "M" + ss3 + "p" + ss3 + "y" + ss3 + "k" + ss3 + "n",
     {keystroke::enter, '0', '9', '+', '.'}},
    {"modifyOtherKeys and CSI u",
     csi + "27;5;13~" + csi + "27;3;97~" + csi + "97;5u" + csi + "9;2u",
     {keystroke::enter, keystroke::altletter('a'), keystroke::ctrlletter('a'), keystroke::backtab}},
    {"UTF-8 in code page 437", "\xc3\xa9\xe2\x94\x8c\xc2\xa3\xe2\x96\x91\xce\xb1", {0x82, 0xDA, 0x9C, 0xB0, 0xE0}},
    {"UTF-8 of control-code glyphs", "\xe2\x98\xba\xe2\x8c\x82", {0x01, 0x7F}},
    {"UTF-8 outside code page 437 refused",
     "\xe2\x82\xac"
     "a\xf0\x9f\x98\x80"
     "b" +
         csi + "8364u",
     {beep, 'a', beep, 'b', beep}},
    {"malformed UTF-8 dropped",
     "\xc0\xaf"
     "a\xe0\x80\xaf"
     "b\x80"
     "c\xed\xa0\x80"
     "d\xc3"
     "e\xff"
     "f",
     {'a', 'b', 'c', 'd', 'e', 'f'}},
    {"bracketed paste markers dropped", csi + "200~hi\r" + csi + "201~", {'h', 'i', keystroke::enter}},
    {"unknown CSI dropped whole", csi + "99~z" + csi + "1;5Xz" + csi + "2Az" + csi + "1 qz", {'z', 'z', 'z', 'z'}},
    {"answers dropped, malformed mouse reports too",
     csi + "?1;2cz" + csi + "24;80Rz" + csi + "<0;10Mz" + csi + "<0;0;5Mz" + csi + ">41;3;0cz",
     {'z', 'z', 'z', 'z', 'z'}},
    {"OSC strings dropped", "\x1b]11;rgb:0000/0000/0000\x07z\x1b]10;rgb:ffff/ffff/ffff\x1b\\z", {'z', 'z'}},
    {"an OSC string longer than any answer dropped whole",
     "\x1b]52;c;" + std::string(300, 'Q') + "\x07z\x1b]0;" + std::string(3000, 'q') + "\x1b\\z",
     {'z', 'z'}},
    {"DCS, APC, PM and SOS strings dropped",
     "\x1bP1+r544e=787465726d\x1b\\z\x1bP>|xterm(390)\x1b\\z\x1b_Gi=31;OK\x1b\\z\x1b^hush\x1b\\z\x1bXsos\x07z",
     {'z', 'z', 'z', 'z', 'z'}},
    {"a long DCS string holding letters, digits and Escs dropped",
     "\x1bP" + std::string(1000, 'A') + "\x1b\\z\x1bPab\x1b[Az",
     {'z', keystroke::up, 'z'}},
    {"X10 mouse reports dropped, whatever their bytes",
     csi + "M !!z" + csi + "M\x60\xff\xa0z" + csi + "M\x20\x0d\x1bz" + csi + "M#\x7f\x03z",
     {'z', 'z', 'z', 'z'}},
    {"8-bit CSI read as Esc [",
     "\x9b"
     "A\x9b"
     "2Jz\x9b"
     "200~hi\x9b"
     "201~\x9b"
     "1;5D\x9b"
     "M !!z",
     {keystroke::up, 'z', 'h', 'i', 0x7300, 'z'}},
    {"Alt-P and Alt-X before another sequence",
     "\x1bP\x1b[A\x1bX\x1bx",
     {keystroke::altletter('p'), keystroke::up, keystroke::altletter('x'), keystroke::altletter('x')}},
    {"unknown SS3 dropped", ss3 + "Zz" + ss3 + "5Wz", {'z', 'z'}},
    {"an endless sequence dropped whole", csi + std::string(200, '1') + "~z", {'z'}},
    {"an Esc before a control key stands alone",
     "\x1b\r\x1b\x7f",
     {keystroke::esc, keystroke::enter, keystroke::esc, keystroke::backspace}},
    {"two Escs are two Esc keys", "\x1b\x1b", {keystroke::esc, keystroke::esc}},
    {"a sequence broken by a control byte", csi + "1;\r", {keystroke::enter}},
    {"Alt with punctuation dropped", "\x1b,\x1b/z", {'z'}},
    {"Ctrl-2 and the other control codes",
     std::string(1, '\0') + "\x1c\x1d\x1e\x1f",
     {0x0300, 0x2B1C, 0x1B1D, 0x071E, 0x0C1F}},
};

TEST(KeyDecode, EveryFamilyWhole) {
    for (const auto& c : cases) EXPECT_EQ(hex(decode(c.bytes)), hex(c.want)) << c.what << ": " << printable(c.bytes);
}

// The clock moves 1 ms for each byte, so the OSC string with 3000 letters takes over 3 seconds to
// arrive, far more than the 25 ms timeout. The case holds only if the wait is counted anew from
// the latest bytes; counted from the first Esc, it would run out midway and the remaining letters
// would come out as keys.
TEST(KeyDecode, EveryFamilyByteByByte) {
    for (const auto& c : cases) {
        std::vector<std::string> pieces;
        for (const char ch : c.bytes) pieces.emplace_back(1, ch);
        EXPECT_EQ(hex(strokes(decodepieces(pieces))), hex(c.want)) << c.what << ": " << printable(c.bytes);
    }
}

// Cuts run from 1 to size - 1, so neither piece is empty. They include the cut straight after an
// Esc, where the first piece looks just like the Esc key, and cuts inside a UTF-8 character. The
// work grows with the square of the length: the longest case, of about 3300 bytes, is decoded once
// for each cut.
TEST(KeyDecode, EveryFamilySplitAnywhere) {
    for (const auto& c : cases)
        for (size_t cut = 1; cut < c.bytes.size(); cut++)
            EXPECT_EQ(hex(strokes(decodepieces({c.bytes.substr(0, cut), c.bytes.substr(cut)}))), hex(c.want))
                << c.what << ": " << printable(c.bytes) << " cut at " << cut;
}

TEST(KeyDecode, ShiftFlagsComeFromTheModifiers) {
    struct Flags {
        std::string bytes;
        uint8_t shifts;
    };
    // The modifier number in a sequence is one more than a sum in which Shift counts 1, Alt 2 and
    // Ctrl 4. So 1;2 is Shift, 1;3 is Alt, 1;5 is Ctrl, and 1;6 is 1 + 1 + 4, Shift with Ctrl. The
    // flags must also be set where no number is sent: for Alt by the leading Esc, for a control
    // code, and for Shift-Tab as CSI Z.
    const Flags table[] = {
        {"a", 0},
        {csi + "1;2P", shiftbit},
        {csi + "1;5D", ctrlbit},
        {csi + "1;3A", altbit},
        {csi + "1;6C", uint8_t(shiftbit | ctrlbit)},
        {"\x1bx", altbit},
        {"\x01", ctrlbit},
        {csi + "Z", shiftbit},
        {csi + "2~", 0},
    };
    for (const auto& f : table) {
        const auto ev = decodepieces({f.bytes});
        // ASSERT and not EXPECT, since the next line reads ev[0], which does not exist if nothing
        // was decoded.
        ASSERT_EQ(ev.size(), 1u) << printable(f.bytes);
        EXPECT_EQ(ev[0].shifts, f.shifts) << printable(f.bytes);
    }
}

TEST(KeyDecode, SgrMouseReportsBecomeMouseEvents) {
    struct Report {
        std::string bytes;
        MouseEvent want;
    };
    // A report gives button, column and row, the cells counted from 1, while the event counts from
    // 0: 0;10;5 becomes button 0 at column 9, row 4. The final M is a press and m a release. In
    // the button number 32 marks motion, so 32 is a drag with button 0; 64 and 65 are the wheel;
    // 16 is Ctrl and leaves the button at 0. Column 400 and row 300 both end at 255.
    const Report reports[] = {
        {csi + "<0;10;5M", {MouseEvent::press, 0, 9, 4}},         {csi + "<2;1;1M", {MouseEvent::press, 2, 0, 0}},
        {csi + "<0;10;5m", {MouseEvent::release, 0, 9, 4}},       {csi + "<32;12;6M", {MouseEvent::drag, 0, 11, 5}},
        {csi + "<64;3;4M", {MouseEvent::wheelup, 0, 2, 3}},       {csi + "<65;3;4M", {MouseEvent::wheeldown, 0, 2, 3}},
        {csi + "<16;400;300M", {MouseEvent::press, 0, 255, 255}},  // Ctrl held; far cells held to a byte
    };
    for (const Report& c : reports) {
        // Each report is decoded whole and again cut after its fourth byte, which is the first
        // digit of the button number. For 32 and 64 the cut falls inside the number, so its value
        // has to be carried over from one call to the next.
        for (const auto& pieces :
             {std::vector<std::string>{c.bytes}, std::vector<std::string>{c.bytes.substr(0, 4), c.bytes.substr(4)}}) {
            const auto out = decodepieces(pieces);
            ASSERT_EQ(out.size(), 1u) << printable(c.bytes);
            EXPECT_EQ(out[0].kind, KeyEvent::mouse) << printable(c.bytes);
            EXPECT_EQ(out[0].pointer, c.want) << printable(c.bytes);
        }
    }
    // A move with no button, the sideways wheel and a wheel's release are no events.
    EXPECT_EQ(strokes(decodepieces({csi + "<35;3;4Mz" + csi + "<66;3;4Mz" + csi + "<64;3;4mz"})),
              (std::vector<uint16_t>{'z', 'z', 'z'}));
}

TEST(KeyDecode, CtrlCInterruptsAndCtrlZSuspends) {
    const auto ev =
        decodepieces({"a\x03"
                      "b\x1a" +
                      csi + "27;5;99~"});
    // Both spellings of Ctrl-C must give an interrupt: the control code 0x03, and the
    // modifyOtherKeys form 27;5;99~, where 5 means Ctrl and 99 is the letter c. The order counts
    // too, as the keys typed before and between the signals have to keep their places.
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0], (KeyEvent{KeyEvent::key, 'a', 0}));
    EXPECT_EQ(ev[1].kind, KeyEvent::interrupt);
    EXPECT_EQ(ev[2], (KeyEvent{KeyEvent::key, 'b', 0}));
    EXPECT_EQ(ev[3].kind, KeyEvent::suspend);
    EXPECT_EQ(ev[4].kind, KeyEvent::interrupt);
}

TEST(KeyDecode, LoneEscArrivesWhenTheTimeoutPasses) {
    // keydecode is called directly here, because decodepieces lets the timeout pass by itself and
    // would hide the moment the Esc appears.
    KeyDecoder d;
    std::vector<KeyEvent> out;
    const uint8_t esc = 0x1B;
    keydecode(d, &esc, 1, 1000, wait, out);
    EXPECT_TRUE(out.empty());
    // The deadline is the time of the byte plus the wait, 1000 + 25000 = 26000. At 25999 there is
    // still no key, and at exactly 26000 the Esc arrives, so the limit itself counts as passed.
    // Afterwards -1 says that nothing is pending.
    EXPECT_EQ(keydeadline(d, wait), 1000 + wait);
    keydecode(d, nullptr, 0, 1000 + wait - 1, wait, out);
    EXPECT_TRUE(out.empty());
    keydecode(d, nullptr, 0, 1000 + wait, wait, out);
    EXPECT_EQ(hex(strokes(out)), hex({keystroke::esc}));
    EXPECT_EQ(keydeadline(d, wait), -1);
}

TEST(KeyDecode, EscThenALetterWithinTheTimeoutIsAlt) {
    struct Timed {
        int64_t gap, escwait;
        std::vector<uint16_t> want;
    };
    // The rows at 24999 and 25000 pin the boundary: one microsecond short of the timeout is still
    // Alt, the full timeout is two keys.
    const Timed table[] = {
        {10000, 25000, {keystroke::altletter('x')}},  {24999, 25000, {keystroke::altletter('x')}},
        {25000, 25000, {keystroke::esc, 'x'}},        {30000, 25000, {keystroke::esc, 'x'}},
        {60000, 100000, {keystroke::altletter('x')}},  // the timeout is the caller's
    };
    for (const auto& t : table) {
        KeyDecoder d;
        std::vector<KeyEvent> out;
        const uint8_t esc = 0x1B, x = 'x';
        keydecode(d, &esc, 1, 0, t.escwait, out);
        // No call comes between the two bytes, so the decoder has to compare the clock with the
        // pending Esc before it takes the new byte. With a gap of 25000 this one call must give
        // Esc first and then a plain x.
        keydecode(d, &x, 1, t.gap, t.escwait, out);
        keydecode(d, nullptr, 0, t.gap + t.escwait, t.escwait, out);
        EXPECT_EQ(hex(strokes(out)), hex(t.want)) << "gap " << t.gap << " timeout " << t.escwait;
    }
}

TEST(KeyDecode, AnUnfinishedSequenceTimesOutWithoutATrace) {
    // Esc O alone is Alt-O; any other unfinished sequence leaves nothing behind.
    EXPECT_EQ(hex(decode(ss3)), hex({keystroke::altletter('O')}));
    // So are Esc P and Esc X: a string begun and never ended is dropped.
    EXPECT_EQ(hex(decode("\x1bP")), hex({keystroke::altletter('P')}));
    EXPECT_EQ(hex(decode("\x1bX")), hex({keystroke::altletter('X')}));
    // Each string stops in a different state: a bare CSI, one with parameters, the linux console
    // prefix, an OSC string, two bytes of a three-byte character, DCS and APC strings already
    // under way, a mouse report one byte short, and the 8-bit CSI. Comparing with the empty string
    // also rules out a bell, which would show as FFFE.
    for (const std::string& s :
         {csi, csi + "1;", csi + "[", std::string("\x1b]11;"), std::string("\xe2\x94"), std::string("\x1bP1+r"),
          std::string("\x1b_G") + std::string(500, 'x'), csi + "M!!", std::string("\x9b"),
          std::string("\x9b"
                      "1;")})
        EXPECT_EQ(hex(decode(s)), "") << printable(s);
}

TEST(KeyDecode, TerminfoStringsComeFirst) {
    // The built-in table reads CSI 11~ as F1, so getting F9 shows that the extra strings are tried
    // first. CSI 12~ is not among them and must still be F2, so adding strings does not switch the
    // built-in ones off.
    KeyDecoder d;
    d.extra.push_back({"\x1b[11~", keystroke::fkey(9), 0});  // an odd terminal's own F9
    d.extra.push_back({"\x1bOw", keystroke::fkey(10), 0});
    EXPECT_EQ(hex(strokes(decodepieces({"\x1b[11~\x1bOw\x1b[12~"}, d))),
              hex({keystroke::fkey(9), keystroke::fkey(10), keystroke::fkey(2)}));
}

TEST(KeyDecode, OutsideUtf8EachByteIsACharacterOfTheLocale) {
    // The table narrow covers bytes from 0x80 up, hence the index 0xE9 - 0x80 = 0x69. In the input
    // below, the three bells come from 0xFF, 0xC3 and 0xA9, which were given no character; the
    // 0xE9 after the Esc has one but yields neither a key nor a bell.
    KeyDecoder d;
    d.inutf8 = false;
    d.narrow[0xE9 - 0x80] = 0x82;  // é, as a Latin-1 locale has it
    d.narrow[0xA3 - 0x80] = 0x9C;  // £
    // A byte with no character in the page is refused, an Alt with one leaves nothing;
    // the UTF-8 of é is two bytes of nothing here.
    EXPECT_EQ(hex(strokes(decodepieces({"a\xe9\xa3\xff\x1b\xe9\xc3\xa9"
                                        "b"},
                                       d))),
              hex({'a', 0x82, 0x9C, beep, beep, beep, 'b'}));
}

TEST(KeyDecode, CharactersComeInTheChosenCodePage) {
    struct PageCase {
        int page;
        std::string bytes;
        std::vector<uint16_t> want;
    };
    // The same character is tried in several pages: é is 0x82 in 437 and 852 but refused in 866. Ж
    // arrives in two ways, as the bytes D0 96, which make 0x400 + 0x16 = 1046, and as that number
    // in the CSI u form, and both must end as 0x86.
    const PageCase pagecases[] = {
        // Łódź, then é (in 852 too) and £ (not in 852)
        {852,
         "\xc5\x81\xc3\xb3"
         "d\xc5\xba\xc3\xa9\xc2\xa3",
         {0x9D, 0xA2, 'd', 0xAB, 0x82, beep}},
        {866, "\xd0\x96\xd1\x8f\xd1\x91\xc3\xa9", {0x86, 0xEF, 0xF1, beep}},  // Жяё, é
        {737, "\xce\xa9\xcf\x89\xce\xac", {0x97, 0xE0, 0xE1}},                // Ωωά
        {857, "\xc4\xb0\xc4\xb1\xef\xbf\xbd", {0x98, 0x8D, beep}},            // İı, and no code is U+FFFD
        {866, "\x1b[1046u", {0x86}},                                          // Ж from the CSI u form
        {437, "\xd0\x96\xc3\xa9", {beep, 0x82}},
    };
    for (const PageCase& c : pagecases) {
        KeyDecoder d;
        d.codepage = c.page;
        EXPECT_EQ(hex(strokes(decodepieces({c.bytes}, d))), hex(c.want)) << c.page << ": " << printable(c.bytes);
    }
}

TEST(KeyDecode, RandomBytesInRandomPiecesDecodeAlike) {
    // Whatever arrives, cut wherever, within the timeout the keys are the same.
    std::mt19937 rng(1988);
    const std::string alphabet = "\x1b[O;0123~ABPZa~\x07\\]\r\x7f\x03\x1a\xc3\xa9\xe2\x94\x80";
    for (int run = 0; run < 2000; run++) {
        std::string bytes;
        const int n = int(rng() % 24);
        // About three bytes in four come from the alphabet, so that real sequences begin often
        // enough to be cut; the rest are arbitrary. With the fixed seed the same 2000 inputs come
        // up in each run, so a failure repeats.
        for (int i = 0; i < n; i++) bytes += rng() % 4 ? alphabet[rng() % alphabet.size()] : char(rng() % 256);
        std::vector<std::string> pieces;
        // An input has at most 23 bytes, so even cut into single bytes its last piece comes 22 ms
        // after the first, inside the 25 ms timeout. The last piece may be shorter than len, as
        // substr stops at the end of the string.
        for (size_t at = 0; at < bytes.size();) {
            const size_t len = 1 + rng() % 5;
            pieces.push_back(bytes.substr(at, len));
            at += len;
        }
        const auto whole = decodepieces({bytes});
        const auto cut = decodepieces(pieces);
        ASSERT_EQ(hex(strokes(whole)), hex(strokes(cut))) << printable(bytes);
        for (const auto& e : whole) {
            if (e.kind != KeyEvent::refused) {
                ASSERT_NE(e.keystroke, 0) << printable(bytes);
            }
        }
    }
}

}  // namespace
}  // namespace tesk

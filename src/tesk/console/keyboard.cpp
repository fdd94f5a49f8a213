// Keyboard input through DOS (interrupt 0x21 functions 0x0B, 0x08, 0x06) and the BIOS
// shift flags (0x16), the screen blanker and the timed key wait.
#include <tesk/console/keyboard.h>

#include <tesk/console/cursor.h>
#include <tesk/console/datetime.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/random.h>
#include <tesk/console/sound.h>
#include <tesk/console/state.h>
#include <tesk/pc/pc.h>
#include <tesk/video/video.h>

namespace tesk {

int16_t blankdeadline = 0;

namespace {

// The blanker's own save, good for one blanking at a time.
ScreenSave blanksave;

bool keywaiting() {
    Regs r;
    r.ah = 0x0B;
    int86(0x21, r);
    return r.al != 0;
}

// One byte of unechoed input; DOS gives 0 and then the scan code for an extended key.
uint8_t keybyte() {
    Regs r;
    r.ah = 0x08;
    int86(0x21, r);
    return r.al;
}

int16_t minuteofday() {
    uint16_t h, m, s, hs;
    dostime(&h, &m, &s, &hs);
    return int16_t(h * 60 + m);
}

// The whole time of day in hundredths, for waits of a minute or more.
uint32_t dayhundredths() {
    uint16_t h, m, s, hs;
    dostime(&h, &m, &s, &hs);
    return ((uint32_t(h) * 60 + m) * 60 + s) * 100 + hs;
}

constexpr uint32_t hundredthsperday = 24u * 60 * 60 * 100;

// Beyond 599 tenths the seconds counter turns more than once, so these waits are
// measured on the whole time of day, midnight allowed for.
bool mousehere = false;  // the program turned the mouse on and the driver has one
MouseInfo mouseinfo;
uint32_t lastpress = 0;  // hundredths of the day
MouseInfo lastpressed;

// The mouse driver's next event, if the mouse is on and one is waiting. Takes no time:
// keywaiting has just asked the host.
bool mouseevent(MouseInfo& into) {
    if (!mousehere) return false;
    Regs r;
    r.ah = 0;
    r.al = 0xF0;
    int86(0x33, r);
    if (r.al == 0) return false;
    into = MouseInfo{MouseInfo::Kind(r.al - 1), r.bl, r.cl, r.dl, false};
    return true;
}

// A press is a double click when it repeats the last press soon enough.
void noteclick(MouseInfo& m) {
    if (m.kind != MouseInfo::press) return;
    const uint32_t now = dayhundredths();
    m.twice = lastpressed.kind == MouseInfo::press && !lastpressed.twice && lastpressed.button == m.button &&
              lastpressed.col == m.col && lastpressed.row == m.row && now >= lastpress && now - lastpress <= 50;
    lastpressed = m;
    lastpress = now;
}

// A press or a wheel turn ends a timed wait as a key would; moves and releases do not.
bool clicked() {
    MouseInfo m;
    while (mouseevent(m))
        if (m.kind == MouseInfo::press || m.kind == MouseInfo::wheelup || m.kind == MouseInfo::wheeldown) {
            noteclick(m);
            mouseinfo = m;
            return true;
        }
    return false;
}

KeyCode longtimedkey(uint16_t n) {
    const uint32_t limit = uint32_t(n) * 10;
    const uint32_t start = dayhundredths();
    for (;;) {
        if (keywaiting()) return getkey(noidle);
        if (clicked()) return key::mouse;
        uint32_t now = dayhundredths();
        if (now < start) now += hundredthsperday;
        if (now - start >= limit) return 0;
    }
}

}  // namespace

KeyCode getkey(IdleHook hook) {
    for (;;) {
        if (hook) hook();
        if (keywaiting()) break;
        if (mouseevent(mouseinfo)) {
            if (hook == blanker) blankdeadline = 0;
            noteclick(mouseinfo);
            return key::mouse;
        }
    }
    // The blanker clears its deadline when it sees a key at the end of a call; a key
    // that lands in the poll just after it would otherwise leave the old deadline
    // standing, and the screen could blank after a few minutes instead of eight.
    if (hook == blanker) blankdeadline = 0;
    const uint8_t c = keybyte();
    if (c != 0) return c;
    return KeyCode(keybyte() << 8);
}

void blanker() {
    nextrandom();
    if (blankdeadline == 0) blankdeadline = int16_t(minuteofday() + 8);
    // Whole minutes of the clock: the deadline passes 8 to 9 minutes after it was
    // taken. One of 1439 and up (taken from 23:51 on) is never passed: the count
    // starts again from 0 at midnight, and only a key lets a new one be taken. Kept
    // as it always behaved.
    if (minuteofday() > blankdeadline) {
        blankdeadline = 0;
        ScreenImage* image = savescreen(&blanksave);
        consetview(0, 0, 79, 24);
        console.attribute = 7;
        conshape(32, 32);  // start line bit 5: no cursor
        congoto(0, 0);
        vidfill(' ', console.row, console.column, textscreen::normal, textscreen::cells, console.video);
        while (!keywaiting()) {}
        flushkeys();  // the key that woke the screen is not the program's
        restorescreen(image, &blanksave);
    }
    if (keywaiting()) blankdeadline = 0;
}

void noidle() {}

KeyCode readkey() {
    const KeyCode k = getkey(blanker);
    if (k != key::mouse) clicktune();
    return k;
}

bool mouseon(bool on) {
    Regs r;
    r.ah = 0;
    r.al = on ? 0x00 : 0x1F;
    if (on || mousehere) int86(0x33, r);
    mousehere = on && r.al == 0xFF;
    lastpressed = MouseInfo{};
    return mousehere;
}

bool mouseison() { return mousehere; }

void restartmouse() {
    mousehere = false;
    mouseinfo = MouseInfo{};
    lastpressed = MouseInfo{};
    lastpress = 0;
}

const MouseInfo& lastmouse() { return mouseinfo; }

KeyCode timedkey(uint16_t n) {
    if (n >= 600) return longtimedkey(n);
    const uint16_t limit = uint16_t(n * 10);
    uint16_t h, m, s, hs;
    dostime(&h, &m, &s, &hs);
    const uint16_t startsecond = s;
    const uint16_t start = uint16_t(100 * s + hs);
    for (;;) {
        // A key already waiting ends the wait before any time is taken.
        if (keywaiting()) return getkey(noidle);
        if (clicked()) return key::mouse;
        dostime(&h, &m, &s, &hs);
        if (s < startsecond) s = uint16_t(s + 60);  // the minute has turned
        const uint16_t elapsed = uint16_t(100 * s + hs - start);
        if (elapsed >= limit) return 0;
    }
}

void flushkeys() {
    while (keywaiting()) keybyte();
}

uint16_t shiftstate() {
    Regs r;
    r.ah = 2;
    int86(0x16, r);
    return r.al;
}

void beep() {
    Regs r;
    r.ah = 0x06;
    r.dl = 7;
    int86(0x21, r);
}

}  // namespace tesk

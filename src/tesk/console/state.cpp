// The console's global record, start-up and shut-down, state and screen saving, and
// the fatal end.
#include <tesk/console/state.h>

#include <cstring>

#include <tesk/console/datetime.h>
#include <tesk/console/exitstatus.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/random.h>
#include <tesk/console/sound.h>
#include <tesk/pc/pc.h>

namespace tesk {

ConsoleState console;

namespace {

constexpr size_t imagebytes = sizeof(ScreenImage);
constexpr int screencells = textscreen::cells;

uint8_t biosmode() {
    Regs r;
    r.ah = 0x0F;
    int86(0x10, r);
    return r.al;
}

void setbiosmode(uint8_t mode) {
    Regs r;
    r.ah = 0x00;
    r.al = mode;
    int86(0x10, r);
}

void setbiosshape(uint16_t shape) {
    Regs r;
    r.ah = 0x01;
    r.setcx(shape);
    int86(0x10, r);
}

void setbioscursor(uint8_t row, uint8_t col) {
    Regs r;
    r.ah = 0x02;
    r.bh = 0;
    r.dh = row;
    r.dl = col;
    int86(0x10, r);
}

// Page 0's cursor as the BIOS reports it: shape in CH/CL, position in DH/DL.
Regs readbioscursor() {
    Regs r;
    r.ah = 0x03;
    r.bh = 0;
    int86(0x10, r);
    return r;
}

// Puts two screen values into one word: row 5, column 10 give 5 * 256 + 10 = 1290, which loadstate
// takes apart as 1290 / 256 and 1290 % 256. This works only while low lies in 0 to 255.
uint16_t pack(int16_t high, int16_t low) { return uint16_t(uint16_t(high) * 256 + uint16_t(low)); }

// Everything but the hardware cursor and the marker, which the callers set themselves.
void storestate(ScreenSave* s) {
    s->attribute = uint8_t(console.attribute);
    s->tracking = uint8_t(console.tracking);
    s->viewrows = pack(console.viewport.top, console.viewport.bottom);
    s->viewcols = pack(console.viewport.left, console.viewport.right);
    s->cursor = pack(console.row, console.column);
}

void storehardcursor(ScreenSave* s) {
    const Regs r = readbioscursor();
    s->cursorshape = r.cx();
    s->hardcursor = r.dx();
}

// Changes the record alone; the hardware cursor moves only once loadhardcursor has run.
void loadstate(const ScreenSave* s) {
    console.viewport.top = int16_t(s->viewrows / 256);
    console.viewport.bottom = int16_t(s->viewrows % 256);
    console.viewport.left = int16_t(s->viewcols / 256);
    console.viewport.right = int16_t(s->viewcols % 256);
    console.row = int16_t(s->cursor / 256);
    console.column = int16_t(s->cursor % 256);
    console.tracking = s->tracking;
    console.attribute = s->attribute;
}

// Shape first, then position, as a save read them.
void loadhardcursor(const ScreenSave* s) {
    setbiosshape(s->cursorshape);
    setbioscursor(uint8_t(s->hardcursor >> 8), uint8_t(s->hardcursor));
}

}  // namespace

void conrestart() {
    console = ConsoleState{};
    vidinfo = VideoInfo{};
    soundon = 1;
    blankdeadline = 0;
    randomstate = RandomState{};
    restartdatetime();
    restartmouse();
}

// On a colour display the outcome is mode 3 or mode 2: a request of 0 stands for the current mode,
// and whatever is then not 3 counts as 2. When the current mode is 7 the request has no effect.
void conpalette(int mode) {
    console.savedscreen = static_cast<ScreenImage*>(heapalloc(imagebytes));
    if (!console.savedscreen) pcexit(exitstatus::nostart);  // nothing on the screen has changed yet
    console.cursorstart = 12;
    console.cursorend = 13;
    const uint8_t current = biosmode();
    console.startmode = current;
    console.video->mode = current;
    int16_t requested = int16_t(mode);
    if (requested == 0) requested = current;
    // A monochrome adapter has one text mode and keeps the default palette.
    if (current != 7) {
        if (requested == 3) {
            // Entries 4 to 15 keep their own number as attribute; the first four are replaced just
            // below.
            for (int16_t i = 0; i < 16; i++) console.palette[i] = i;
            console.palette[0] = 0x1F;
            console.palette[1] = 0x0E;
            console.palette[2] = 0x79;
            console.palette[3] = 0xCF;
        } else {
            requested = 2;
            // Entries 0 to 3 stay as they are, so at most four different attributes are left in
            // the table.
            for (int i = 4; i < 16; i++) console.palette[i] = console.palette[0];
        }
        console.cursorstart = 6;
        console.cursorend = 7;
        if (current != requested) setbiosmode(uint8_t(requested));  // clears the screen, as the BIOS does
        // Asked again rather than assumed, since the BIOS need not have taken the requested mode;
        // conclose compares this value with startmode.
        console.video->mode = biosmode();
    }
    console.started = 1;
    console.attribute = console.palette[0];
}

// viddetect has to run before savescreen, which reads the cells through console.video.
void coninit(int mode) {
    conpalette(mode);
    viddetect(console.video);
    // started is already 1, so savescreen does not start the console again.
    ScreenSave scratch;
    // Only the cells are wanted: scratch is dropped, and the image is released here instead of by
    // restorescreen.
    ScreenImage* copy = savescreen(&scratch);
    std::memcpy(console.savedscreen, copy, imagebytes);
    heapfree(copy);
    const Regs r = readbioscursor();
    console.startcursor[0] = r.dh;
    console.startcursor[1] = r.dl;
    console.row = r.dh;
    console.column = r.dl;
    console.tracking = 1;
}

// The order matters. A mode change clears the screen, so it comes before the user's screen is put
// back; the cursor is placed before conswapscreen, which saves and restores that position on its
// way. started is cleared last, because conswapscreen calls conensure and would otherwise start
// the console anew.
void conclose() {
    // The user's screen back, and the mouse theirs again.
    if (mouseison()) mouseon(false);
    if (console.started) {
        if (console.video->mode != console.startmode) setbiosmode(console.startmode);
        setbioscursor(console.startcursor[0], console.startcursor[1]);
        conswapscreen();
        heapfree(console.savedscreen);
        console.savedscreen = nullptr;
    }
    setbiosshape(pack(console.cursorstart, console.cursorend));
    console.started = 0;
}

// The code is narrowed to 16 bits first, so 65537 counts as 1. The opening values of name and text
// serve the codes without a case of their own.
void confatal(int code) {
    const char* name = "nasty";
    const char* text = "looks fatal";
    switch (int16_t(code)) {
    case 0:
        name = "init";
        text = "not enough k, can't continue";
        break;
    case 1:
        name = "savescreen";
        text = "not enough k, can't continue";
        break;
    case 2:
        name = "restorescreen";
        text = "no screen saved, can't restore";
        break;
    default: break;
    }
    stdprintf("\n\aTESK: %s error: %s\n", name, text);
    pcexit(exitstatus::consolefatal);
}

int16_t savestate(ScreenSave* s) {
    conensure();
    storehardcursor(s);
    storestate(s);
    s->marker = 0;  // disarms a record that an earlier savescreen armed
    return console.tracking;
}

// The marker is not looked at, so a record filled by savescreen works here too and stays armed.
int16_t restorestate(ScreenSave* s) {
    conensure();
    loadstate(s);
    loadhardcursor(s);
    return console.tracking;
}

ScreenImage* savescreen(ScreenSave* s) {
    conensure();
    storehardcursor(s);
    s->marker = armedmarker;
    storestate(s);
    auto* image = static_cast<ScreenImage*>(heapalloc(imagebytes));
    if (!image) confatal(1);
    vidgetcells(image->cells, 0, 0, screencells, console.video);
    return image;
}

// The started flag is tested directly: conensure would start a new console here and hide the
// mistake.
void restorescreen(ScreenImage* image, ScreenSave* s) {
    if (!console.started || s->marker != armedmarker) confatal(2);
    vidputcells(image->cells, 0, 0, screencells, console.video);
    heapfree(image);
    console.windowfill = 0;
    loadstate(s);
    // Good for one restore only.
    s->marker = 0;
    // Wiping these words does no harm to the restore: loadstate has already used them, and
    // loadhardcursor needs only cursorshape and hardcursor, which are left alone.
    s->viewrows = 0;
    s->viewcols = 0;
    s->cursor = 0;
    loadhardcursor(s);
}

// Exchanges the bytes in memory, then lets restorescreen show the swapped image and release it.
// savedscreen is left with what was on display, so a second call brings that back. The console
// state comes through unchanged except for windowfill, which restorescreen sets to 0.
void conswapscreen() {
    conensure();
    ScreenSave own;
    ScreenImage* image = savescreen(&own);
    uint8_t* a = image->cells;
    uint8_t* b = console.savedscreen->cells;
    for (size_t i = 0; i < imagebytes; i++) {
        const uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
    restorescreen(image, &own);
}

}  // namespace tesk

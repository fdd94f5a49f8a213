// Start-up per mode, shut-down and restart, the two levels of saving, and every
// fatal end of the console's state routines.
#include <array>
#include <functional>

#include "tests/console/fixture.h"

namespace tesk {
namespace {

using Pal = std::array<int16_t, 16>;
// The palettes expected after start-up from a fresh state in a monochrome, colour or
// black-and-white mode. Entry 0 is also the attribute the console starts with: 0x07, 0x1F and
// 0x07.
constexpr Pal mono = {0x07, 0x0F, 0x70, 0xF0, 0x01, 0x09, 0x87, 0x81, 0x8F, 0x89, 7, 7, 7, 7, 7, 7};
constexpr Pal colour = {0x1F, 0x0E, 0x79, 0xCF, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr Pal blackwhite = {0x07, 0x0F, 0x70, 0xF0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

// Copies the live palette into an array, so that all sixteen entries can be compared at once.
Pal palette() {
    Pal p;
    for (int i = 0; i < 16; i++) p[size_t(i)] = console.palette[i];
    return p;
}

class State : public ConsoleTest {};

// In colour, argument 0 keeps mode 2 or 3 and turns mode 1 into 2; argument 3 asks for mode 3, and
// the others tried, 2 and 9, end in mode 2. A monochrome adapter stays in mode 7 whatever the
// argument.
TEST_F(State, StartUpPerMode) {
    struct Case {
        const char* name;
        Adapter adapter;
        uint8_t mode;
        int arg;
        uint8_t endmode;
        Pal pal;
        int16_t shapestart, shapeend, attribute;
        bool modeset;  // the mode changed, so the screen was cleared and the cursor homed
    };
    const Case cases[] = {
        {"colour mode 3, argument 0", Adapter::ega, 3, 0, 3, colour, 6, 7, 0x1F, false},
        {"colour mode 3, argument 3", Adapter::ega, 3, 3, 3, colour, 6, 7, 0x1F, false},
        {"colour mode 3, argument 2", Adapter::ega, 3, 2, 2, blackwhite, 6, 7, 0x07, true},
        {"colour mode 3, argument 9", Adapter::ega, 3, 9, 2, blackwhite, 6, 7, 0x07, true},
        {"mode 2, argument 0", Adapter::ega, 2, 0, 2, blackwhite, 6, 7, 0x07, false},
        {"mode 2, argument 3", Adapter::ega, 2, 3, 3, colour, 6, 7, 0x1F, true},
        {"mode 1, argument 0", Adapter::ega, 1, 0, 2, blackwhite, 6, 7, 0x07, true},
        {"cga mode 3, argument 0", Adapter::cga, 3, 0, 3, colour, 6, 7, 0x1F, false},
        {"mono, argument 0", Adapter::mono, 7, 0, 7, mono, 12, 13, 0x07, false},
        {"mono, argument 3", Adapter::mono, 7, 3, 7, mono, 12, 13, 0x07, false},
        {"mono, argument 2", Adapter::mono, 7, 2, 7, mono, 12, 13, 0x07, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartState start = machine(c.adapter, c.mode);
        // A position away from the corner lets the test tell a cursor left alone from one homed by
        // a mode change.
        start.cursorrow = 7;
        start.cursorcol = 33;
        const Transcript t = run(
            [&] {
                const HardCursor before = hardcursor();
                const Cells user = screen();
                // Set before start-up to show that coninit does not reset the viewport.
                console.viewport = Viewport{3, 70, 2, 20};
                coninit(c.arg);
                EXPECT_EQ(console.started, 1);
                // The mode found at start-up is kept even when coninit changes it, as conclose has
                // to return to it.
                EXPECT_EQ(console.startmode, c.mode);
                EXPECT_EQ(console.video->mode, c.endmode);
                EXPECT_EQ(screengeometry().mode, c.endmode);
                EXPECT_EQ(console.video->columns, 80);
                EXPECT_EQ(palette(), c.pal);
                EXPECT_EQ(console.cursorstart, c.shapestart);
                EXPECT_EQ(console.cursorend, c.shapeend);
                EXPECT_EQ(console.attribute, c.attribute);
                EXPECT_EQ(console.tracking, 1);
                EXPECT_EQ(console.viewport.left, 3);
                EXPECT_EQ(console.viewport.right, 70);
                EXPECT_EQ(console.viewport.top, 2);
                EXPECT_EQ(console.viewport.bottom, 20);
                EXPECT_EQ(heapblocks(), 1u) << "only the saved screen stays";
                if (c.modeset) {
                    EXPECT_EQ(screen(), Cells(2000, 0x0720));
                    // The save happens after the mode change, so it holds 2000 blank cells and the
                    // user's earlier text is gone.
                    EXPECT_EQ(saved(), Cells(2000, 0x0720));
                    EXPECT_EQ(console.row, 0);
                    EXPECT_EQ(console.column, 0);
                    EXPECT_EQ(hardcursor().row, 0);
                    EXPECT_EQ(hardcursor().col, 0);
                } else {
                    EXPECT_EQ(screen(), user) << "start-up does not clear the screen";
                    EXPECT_EQ(saved(), user);
                    EXPECT_EQ(console.row, 7);
                    EXPECT_EQ(console.column, 33);
                    EXPECT_EQ(console.startcursor[0], 7);
                    EXPECT_EQ(console.startcursor[1], 33);
                    EXPECT_EQ(hardcursor(), before) << "start-up leaves the hardware cursor alone";
                }
            },
            start);
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.output, "");
    }
}

// The listed drawing, saving and restoring calls start the console by themselves. Those that only
// sync or shape the cursor, or read or set the viewport, leave it stopped and allocate nothing.
TEST_F(State, RoutinesThatStartTheConsoleOnFirstUse) {
    struct Case {
        const char* name;
        std::function<void()> call;
        bool starts;
    };
    // The lambdas that save or restore share this record by reference, so it outlives them and is
    // zeroed before each case.
    ScreenSave rec;
    const Case cases[] = {
        {"congoto", [] { congoto(1, 1); }, true},
        {"conclear", [] { conclear(); }, true},
        {"conclreol", [] { conclreol(); }, true},
        {"conclreos", [] { conclreos(); }, true},
        {"writechar", [] { writechar('a'); }, true},
        {"writestr", [] { writestr("a"); }, true},
        {"printat", [] { printat(0, 0, "a"); }, true},
        {"framewindow", [] { framewindow(10, 5, 30, 8); }, true},
        {"savestate", [&] { savestate(&rec); }, true},
        {"restorestate", [&] { restorestate(&rec); }, true},
        {"savescreen", [&] { heapfree(savescreen(&rec)); }, true},
        {"conswapscreen", [] { conswapscreen(); }, true},
        {"consynccursor", [] { consynccursor(); }, false},
        {"conshape", [] { conshape(6, 7); }, false},
        {"congetview",
         [] {
             int16_t l, t, r, b;
             congetview(&l, &t, &r, &b);
         },
         false},
        {"consetview", [] { consetview(0, 0, 79, 24); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = ScreenSave{};
        run([&] {
            c.call();
            EXPECT_EQ(console.started, c.starts ? 1 : 0);
            if (c.starts) {
                // A real start-up took the user's screen before the routine drew.
                ASSERT_NE(console.savedscreen, nullptr);
                // The saved image is still the untouched pattern although the call may have drawn
                // since, which proves that the save came first.
                EXPECT_EQ(saved(), patternscreen());
            } else {
                EXPECT_EQ(console.savedscreen, nullptr);
                EXPECT_EQ(heapblocks(), 0u);
            }
        });
    }
}

TEST_F(State, ShutDownGivesBackModeCursorAndScreen) {
    struct Case {
        const char* name;
        Adapter adapter;
        uint8_t mode;
        int arg;
        // After a start-up that changed the mode this is a blank screen with the cursor at home,
        // because that is what was saved.
        Cells user;       // what the user sees again
        HardCursor back;  // and the cursor
    };
    const Case cases[] = {
        {"colour, no mode change", Adapter::ega, 3, 0, patternscreen(), {7, 33, 6, 7}},
        {"mode 2 started as mode 3", Adapter::ega, 2, 3, Cells(2000, 0x0720), {0, 0, 6, 7}},
        {"mono", Adapter::mono, 7, 3, patternscreen(), {7, 33, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartState start = machine(c.adapter, c.mode);
        start.cursorrow = 7;
        start.cursorcol = 33;
        const Transcript t = run(
            [&] {
                coninit(c.arg);
                // Clearing, writing, framing and reshaping the cursor disturb whatever conclose
                // must put back.
                conclear();
                writestr("^1console text\r\n");
                framewindow(10, 5, 30, 8);
                conshape(0, 15);
                conclose();
                EXPECT_EQ(console.started, 0);
                // The saved image is freed and its pointer cleared, so the next start-up can
                // allocate a new one.
                EXPECT_EQ(console.savedscreen, nullptr);
                EXPECT_EQ(heapblocks(), 0u);
                EXPECT_EQ(screengeometry().mode, c.mode);
                EXPECT_EQ(screen(), c.user);
                EXPECT_EQ(hardcursor(), c.back);

                // A later call starts the console again, from the screen as it is now.
                putcell(0, 0, 0x4E41);
                const Cells now = screen();
                // No coninit here: congoto starts the stopped console itself.
                congoto(0, 0);
                EXPECT_EQ(console.started, 1);
                EXPECT_EQ(saved(), now);
                EXPECT_EQ(heapblocks(), 1u);
            },
            start);
        EXPECT_EQ(t.status, 0);
    }
}

// A black-and-white start-up leaves the first four entries as they are and gives the other twelve
// the value of entry 0. After a colour run that is 0x1F, where a fresh state would give 7.
TEST_F(State, RestartKeepsThePaletteThePreviousStartUpLeft) {
    run([] {
        coninit(0);  // colour
        conclose();
        Regs r;
        // Interrupt 0x10 with ah 0 sets the video mode, here mode 2, behind the console's back
        // while it is stopped.
        r.ah = 0;
        r.al = 2;
        int86(0x10, r);
        writechar('x');  // black-and-white start-up from the colour palette
        EXPECT_EQ(palette(), (Pal{0x1F, 0x0E, 0x79, 0xCF, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,
                                  0x1F, 0x1F}));
        EXPECT_EQ(console.attribute, 0x1F);
    });
}

TEST_F(State, ConcloseBeforeAnyStartUpOnlySetsTheCursorShape) {
    run([] {
        const Cells before = screen();
        const HardCursor cur = hardcursor();
        conclose();
        EXPECT_EQ(console.started, 0);
        EXPECT_EQ(screen(), before);
        // The position is kept and the shape becomes 12 to 13, although no start-up has recorded a
        // shape.
        EXPECT_EQ(hardcursor(), (HardCursor{cur.row, cur.col, 12, 13}));
        EXPECT_EQ(heapblocks(), 0u);
    });
}

TEST_F(State, SavestateAndRestorestateRoundTrip) {
    struct Case {
        int16_t tracking;
        int hardrow, hardcol;  // where the hardware cursor is at the save
    };
    // With tracking on, the hardware cursor sits at the console's own position, row 5, column 9.
    // With it off, the two are apart and must be saved separately.
    for (const Case c : {Case{1, 5, 9}, Case{0, 12, 40}}) {
        SCOPED_TRACE(c.tracking);
        run([&] {
            coninit(0);
            consetview(5, 3, 60, 20);
            congoto(4, 2);  // row 5, column 9
            console.attribute = 0x4E;
            console.tracking = c.tracking;
            sethardcursor(c.hardrow, c.hardcol);
            conshape(2, 9);
            console.windowfill = 7;
            ScreenSave s;
            // Armed by hand, so the later check shows that savestate itself changes the marker.
            s.marker = armedmarker;
            EXPECT_EQ(savestate(&s), c.tracking);
            // Pairs are packed into one number with the first value in the high byte: top 3 and
            // bottom 20 give 788. The cursor shape follows the same rule, 2 and 9 giving 0x0209.
            EXPECT_EQ(s.viewrows, 3 * 256 + 20);
            EXPECT_EQ(s.viewcols, 5 * 256 + 60);
            EXPECT_EQ(s.cursor, 5 * 256 + 9);
            EXPECT_EQ(s.attribute, 0x4E);
            EXPECT_EQ(s.tracking, c.tracking);
            EXPECT_EQ(s.cursorshape, 0x0209);
            EXPECT_EQ(s.hardcursor, c.hardrow * 256 + c.hardcol);
            EXPECT_NE(s.marker, armedmarker) << "savestate disarms the record";

            // From here on every saved value is changed, so that none of the checks after
            // restorestate can pass by accident.
            consetview(0, 0, 79, 24);
            console.tracking = 1;
            congoto(70, 20);
            console.attribute = 0x1F;
            conshape(0, 15);
            console.windowfill = 3;

            // Like savestate, it returns the tracking flag that the record holds.
            EXPECT_EQ(restorestate(&s), c.tracking);
            EXPECT_EQ(console.viewport.left, 5);
            EXPECT_EQ(console.viewport.top, 3);
            EXPECT_EQ(console.viewport.right, 60);
            EXPECT_EQ(console.viewport.bottom, 20);
            EXPECT_EQ(console.row, 5);
            EXPECT_EQ(console.column, 9);
            EXPECT_EQ(console.attribute, 0x4E);
            EXPECT_EQ(console.tracking, c.tracking);
            EXPECT_EQ(hardcursor(), (HardCursor{c.hardrow, c.hardcol, 2, 9}));
            EXPECT_EQ(console.windowfill, 3) << "restoring the state alone keeps the fill index";
        });
    }
}

// What a screen save has to give back, compared member by member. The window fill index is left
// out because restorescreen resets it instead of restoring it.
struct Snapshot {
    Cells screen;
    int16_t row, column, attribute, tracking;
    int16_t left, right, top, bottom;
    HardCursor cursor;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
    const ScreenGeometry g = screengeometry();
    Cells s;
    // Reads video memory directly at the current page. A cell takes two bytes, hence the doubling.
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) s.push_back(peek(g.segment, uint16_t(g.pageoffset + (r * 80 + c) * 2)));
    // The values are matched to the members by position, so this order must follow the
    // declaration, with left and right before top and bottom.
    return {s,
            console.row,
            console.column,
            console.attribute,
            console.tracking,
            console.viewport.left,
            console.viewport.right,
            console.viewport.top,
            console.viewport.bottom,
            {g.cursorrow, g.cursorcol, g.cursorstart, g.cursorend}};
}

// Each save is a pair, the record for the state and the image for the cells, and the pairs are
// undone in reverse order, the inner one first.
TEST_F(State, NestedScreenSavesGiveBackEachScreen) {
    StartState start = machine();
    start.cursorrow = 7;
    start.cursorcol = 33;
    run(
        [] {
            coninit(0);
            const Snapshot outer = snapshot();
            ScreenSave s1;
            ScreenImage* i1 = savescreen(&s1);
            EXPECT_EQ(s1.marker, armedmarker);
            framewindow(10, 5, 30, 8);
            writestr("inner");
            const Snapshot middle = snapshot();
            ScreenSave s2;
            ScreenImage* i2 = savescreen(&s2);
            framewindow(20, 10, 60, 20);
            // Attribute, cursor shape and tracking are changed as well as the cells, so restoring
            // the image alone would not be enough.
            console.attribute = 0x5A;
            writestr("deeper");
            conshape(0, 15);
            console.tracking = 0;

            restorescreen(i2, &s2);
            EXPECT_TRUE(snapshot() == middle);
            // Restoring a whole screen sets the fill index to 0, unlike restorestate, which leaves
            // it alone.
            EXPECT_EQ(console.windowfill, 0);
            // A cleared marker makes the record good for one restore only; using it again is
            // fatal.
            EXPECT_EQ(s2.marker, 0);
            EXPECT_EQ(s2.viewrows, 0);
            EXPECT_EQ(s2.viewcols, 0);
            EXPECT_EQ(s2.cursor, 0);
            restorescreen(i1, &s1);
            EXPECT_TRUE(snapshot() == outer);
            // restorescreen has freed both images, so the caller must not free them. What remains
            // is the screen saved at start-up.
            EXPECT_EQ(heapblocks(), 1u);
        },
        start);
}

TEST_F(State, SwapScreenTwiceLeavesBothAsTheyWere) {
    run([] {
        coninit(0);
        console.attribute = 0x1E;
        conclear();
        writestr("the console's own screen");
        framewindow(40, 10, 60, 15);
        const Snapshot drawn = snapshot();
        const Cells user = saved();
        conswapscreen();
        // Only the cells are exchanged. Cursor, attribute, tracking and viewport stay as they were
        // for the drawn screen.
        Snapshot swapped = drawn;
        swapped.screen = user;
        EXPECT_TRUE(snapshot() == swapped);
        EXPECT_EQ(saved(), drawn.screen);
        conswapscreen();
        EXPECT_TRUE(snapshot() == drawn);
        EXPECT_EQ(saved(), user);
        // The swap works through a temporary copy, which is released again each time.
        EXPECT_EQ(heapblocks(), 1u);
    });
}

// The same texts that confatal prints for codes 1 and 2.
const std::string nok = "\n\aTESK: savescreen error: not enough k, can't continue\n";
const std::string nosave = "\n\aTESK: restorescreen error: no screen saved, can't restore\n";

// Each call ends the program inside run(), which still returns a transcript with the output and
// exit status. Losing the saved screen's memory ends silently with status 27; the other cases
// print a message and end with 1.
TEST_F(State, FatalPaths) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"no memory for the saved screen",
         [] {
             heapfailat(1);
             coninit(3);
         },
         "", 27},
        {"no memory for the saved screen, first use",
         [] {
             heapfailat(1);
             writestr("hello");
         },
         "", 27},
        {"no memory for start-up's copy",
         [] {
             // Start-up allocates twice: the saved screen first, then a temporary copy. Refusing
             // the second leads to the savescreen message instead of the silent end.
             heapfailat(2);
             coninit(0);
         },
         nok, 1},
        {"no memory for a caller's copy",
         [] {
             coninit(0);
             ScreenSave s;
             heapfailat(1);
             savescreen(&s);
         },
         nok, 1},
        {"no memory for the swap at shut-down",
         [] {
             coninit(0);
             // Shutting down needs memory too, for the copy through which the screens are swapped.
             heapfailat(1);
             conclose();
         },
         nok, 1},
        {"restorescreen twice",
         [] {
             coninit(0);
             ScreenSave s;
             ScreenImage* i = savescreen(&s);
             restorescreen(i, &s);
             // The first restore has freed the image and cleared the marker, so the record alone
             // has to stop this call before it uses i.
             restorescreen(i, &s);
         },
         nosave, 1},
        {"restorescreen of a savestate record",
         [] {
             coninit(0);
             ScreenSave s;
             ScreenImage* i = savescreen(&s);
             // Saving the state into the same record disarms it, although the image is still
             // allocated.
             savestate(&s);
             restorescreen(i, &s);
         },
         nosave, 1},
        {"restorescreen on a stopped console",
         [] {
             coninit(0);
             ScreenSave s;
             ScreenImage* i = savescreen(&s);
             conclose();
             // The record is still armed here, so it is the stopped console that makes the restore
             // fail.
             restorescreen(i, &s);
         },
         nosave, 1},
        {"restorescreen before any start-up",
         [] {
             ScreenSave s;
             // Armed by hand, so that the missing start-up is the only reason left to refuse.
             s.marker = armedmarker;
             static ScreenImage blank{};
             restorescreen(&blank, &s);
         },
         nosave, 1},
        {"confatal 0", [] { confatal(0); }, "\n\aTESK: init error: not enough k, can't continue\n", 1},
        {"confatal 1", [] { confatal(1); }, nok, 1},
        {"confatal 2", [] { confatal(2); }, nosave, 1},
        {"confatal 5", [] { confatal(5); }, "\n\aTESK: nasty error: looks fatal\n", 1},
        {"confatal -1", [] { confatal(-1); }, "\n\aTESK: nasty error: looks fatal\n", 1},
    };
    toconsole = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Transcript t = run(c.call);
        EXPECT_EQ(t.output, c.output);
        EXPECT_EQ(t.status, c.status);
        // The modes used here need no mode change, so even the failed start-ups leave the pattern
        // untouched.
        EXPECT_EQ(screen(), patternscreen()) << "the user's screen is still showing";
    }
}

TEST_F(State, ConfatalLeavesTheConsoleAsItIs) {
    const Transcript t = run([] {
        coninit(2);  // mode 3 to 2
        // confatal neither returns to mode 3 nor frees the saved screen; both are still as coninit
        // left them after the program has ended.
        confatal(7);
    });
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(console.started, 1);
    EXPECT_NE(console.savedscreen, nullptr);
    EXPECT_EQ(screengeometry().mode, 2);
}

TEST_F(State, RestoreOfAStoppedConsoleRestoresNothing) {
    toconsole = false;
    Cells before;
    const Transcript t = run([&] {
        coninit(0);
        ScreenSave s;
        ScreenImage* i = savescreen(&s);
        conclose();
        // The saved image equals the screen shown after the shut-down. Without this changed cell a
        // wrongful restore would go unnoticed.
        putcell(3, 3, 0x1234);
        before = screen();
        restorescreen(i, &s);
    });
    EXPECT_EQ(t.output, nosave);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(console.started, 0) << "restorescreen does not start the console";
}

// A second program in the same process starts from what the first one left nowhere.
TEST_F(State, RestartForgetsTheLastProgram) {
    // A default-constructed generator holds the initial table that a restart must bring back.
    const RandomState fresh;
    run(
        [&] {
            coninit(0);
            soundon = 0;
            blanker();  // sets its deadline, stirs the random table
            (void)nextrandom();
            (void)nowtext();
        },
        machine(Adapter::mono));
    // The globals outlive run(). If the console were already stopped here, the checks after
    // conrestart would prove nothing.
    ASSERT_EQ(console.started, 1);
    conrestart();
    EXPECT_EQ(console.started, 0);
    // The pointer must lead back to vidinfo, and that record is emptied too: its mode is 0, no
    // longer the 7 of the monochrome run.
    EXPECT_EQ(console.video, &vidinfo);
    EXPECT_EQ(vidinfo.mode, 0);
    // Entry 0 is 0x07 before any start-up, which is the value a black-and-white start-up then
    // builds on.
    EXPECT_EQ(console.palette[0], 0x07);
    EXPECT_EQ(soundon, 1);
    EXPECT_EQ(blankdeadline, 0);
    EXPECT_EQ(std::vector<uint16_t>(std::begin(randomstate.table), std::end(randomstate.table)),
              std::vector<uint16_t>(std::begin(fresh.table), std::end(fresh.table)));
    EXPECT_EQ(randomstate.j, fresh.j);
}

}  // namespace
}  // namespace tesk

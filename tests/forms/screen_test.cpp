/*
 * Tests reading a 4000-byte screen file into a heap image, copying that image to the screen, and
 * drawing form fields over it. Files are written to a directory of the test's own, loaded with
 * prepscreen inside a headless run, and compared byte by byte or cell by cell with a model built
 * in the test. An image belongs to its caller, who gives it back with heapfree. Fatal errors end
 * the run, so those tests look at the transcript and at the heap and file counts afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/screen.h>
#include <tesk/host/base/dump.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>
#include "tests/console/fixture.h"

namespace tesk {
namespace {

using Bytes = std::vector<uint8_t>;

// Every character and every attribute value 0-255 at least once.
Bytes allvalues() {
    // The 2000 cells are pairs of character and attribute. Steps of 3 reach all 256 character
    // values because 3 and 256 share no factor, and the attribute is k modulo 256. Cell k below
    // 256 therefore stores attribute k, which later tests use to find a given attribute.
    Bytes b(4000);
    for (size_t k = 0; k < 2000; k++) {
        b[2 * k] = uint8_t(k * 3 + 1);
        b[2 * k + 1] = uint8_t(k);
    }
    return b;
}

// Copies the 4000 bytes so that whole images can be compared as vectors; the image must not be
// null.
Bytes imagebytes(const ScreenImage* image) { return Bytes(image->cells, image->cells + 4000); }

// Gives each test an empty directory and a fresh forms state, with helpers for writing screen
// files and for runs that are expected to end in a fatal error.
class ScreenImages : public ConsoleTest {
protected:
    void SetUp() override {
        formsrestart();
        // Process id and test name together keep tests that run at the same time out of each
        // other's files. Removing the directory first clears what an interrupted run with the same
        // id may have left.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) /
              ("screen_test_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // Most tests have no locked.s, so the permissions call fails there; the error code takes
        // that failure, where the other overload would throw.
        std::error_code ec;
        std::filesystem::permissions(dir / "locked.s", std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
    }

    // The stream is closed when the function returns, so the bytes are written out before the
    // caller hands the path to prepscreen.
    std::string file(const std::string& name, const Bytes& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // A run whose fatal prompt gets its key a second in.
    template <class F>
    Transcript fatalrun(F f, StartState start = machine()) {
        formsrestart();
        Script script;
        script.start = std::move(start);
        script.at(1).key(keystroke::enter);
        HeadlessHost host{script};
        return host.runwith(f);
    }

    static std::string cantfind(const std::string& path) {
        return "\a\n*** error: can't find screen file: " + path + "\n\n\n*** press any key ";
    }

    std::filesystem::path dir;
};

// Characters must come through unchanged while each attribute is translated. The translation
// happens at reading time, so a later palette change affects new images and not ones already
// loaded.
TEST_F(ScreenImages, Mode3RecoloursThroughThePaletteAsItIsWhenRead) {
    // The colour palette of start-up in mode 3; everything not in the table is entry 0.
    const std::pair<int, int> table[] = {{0x07, 0x1F}, {0x0F, 0x0E}, {0x70, 0x79}, {0xF0, 0xCF}, {0x01, 0x04},
                                         {0x09, 0x05}, {0x87, 0x06}, {0x81, 0x07}, {0x8F, 0x08}, {0x89, 0x09}};
    // Values outside the table give 0x1F, the same colour as stored 0x07, since both use entry 0.
    auto expected = [&](uint8_t stored) {
        for (const auto& [mono, colour] : table)
            if (mono == stored) return colour;
        return 0x1F;
    };
    const Bytes bytes = allvalues();
    const std::string path = file("all.s", bytes);
    run([&] {
        coninit(0);
        const std::string before = screendump();
        ScreenImage* image = prepscreen(path.c_str());
        // Inside the lambda an ASSERT leaves just the lambda, which ends the run before the null
        // image would be used.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(screendump(), before);  // reading draws nothing
        EXPECT_EQ(openfiles(), 0);
        for (size_t k = 0; k < 2000; k++) {
            ASSERT_EQ(image->cells[2 * k], bytes[2 * k]) << "cell " << k;
            ASSERT_EQ(image->cells[2 * k + 1], expected(bytes[2 * k + 1]))
                << "cell " << k << " stored " << int(bytes[2 * k + 1]);
        }
        // Cell 0x1E stores attribute 0x1E, which is not in the table, so it stands for the
        // fallback to entry 0.
        EXPECT_EQ(image->cells[2 * 0x1E + 1], 0x1F);

        // The low byte of the entry at the time of reading; an earlier image keeps its colours.
        console.palette[2] = 0x1234;
        console.palette[0] = 0x0142;
        ScreenImage* later = prepscreen(path.c_str());
        // Stored 0x70 is the table's third pair and uses entry 2, so 0x1234 gives 0x34. The next
        // two, one unlisted and one listed, both use entry 0, where 0x0142 gives 0x42.
        EXPECT_EQ(later->cells[2 * 0x70 + 1], 0x34);
        EXPECT_EQ(later->cells[2 * 0x1E + 1], 0x42);
        EXPECT_EQ(later->cells[2 * 0x07 + 1], 0x42);
        EXPECT_EQ(image->cells[2 * 0x70 + 1], 0x79);
        heapfree(later);
        heapfree(image);
    });
}

TEST_F(ScreenImages, OtherModesKeepTheStoredAttributes) {
    const Bytes bytes = allvalues();
    const std::string path = file("all.s", bytes);
    struct Case {
        const char* name;
        StartState start;
        int mode;
    } cases[] = {{"monochrome", machine(Adapter::mono), 7}, {"black and white", machine(Adapter::ega, 2), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(
            [&] {
                coninit(0);
                // Makes sure that the start state really led to the intended mode; in mode 3 the
                // comparison below would fail for another reason.
                ASSERT_EQ(console.video->mode, c.mode);
                ScreenImage* image = prepscreen(path.c_str());
                EXPECT_EQ(imagebytes(image), bytes);
                heapfree(image);
            },
            c.start);
    }
}

TEST_F(ScreenImages, ShortFilesFillWithTheEndOfFileValueAndLongOnesAreCut) {
    // Sizes on both sides of 4000, plus an empty file and an odd one. At 3999 just the last
    // attribute is missing, at 5000 the last 1000 bytes must be ignored.
    struct Case {
        size_t size;
        bool colour;
    } cases[] = {{0, true},     {1, false},   {3000, true}, {3000, false},
                 {3999, false}, {3999, true}, {4000, true}, {5000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + (c.colour ? " mode 3" : " mode 7"));
        Bytes bytes(c.size);
        // Even bytes are letters and odd bytes the attribute 0x70, which mode 3 turns into 0x79,
        // so translated and untranslated values cannot be confused.
        for (size_t i = 0; i < c.size; i++) bytes[i] = i % 2 ? 0x70 : uint8_t('A' + i / 2 % 26);
        const std::string path = file("short.s", bytes);
        run(
            [&] {
                coninit(0);
                const size_t blocks = heapblocks();
                ScreenImage* image = prepscreen(path.c_str());
                // The image is a single block, and nothing used while reading stays allocated.
                EXPECT_EQ(heapblocks(), blocks + 1);
                EXPECT_EQ(openfiles(), 0);
                for (size_t i = 0; i < 4000; i++) {
                    int want;
                    // A byte past the end of the file reads as 0xFF. As a character it stays so;
                    // as an attribute in mode 3 it is translated like any stored value, is not in
                    // the table, and becomes 0x1F. In mode 7 it stays 0xFF.
                    if (i % 2 == 0) want = i < c.size ? bytes[i] : 0xFF;
                    else if (c.colour) want = i < c.size ? 0x79 : 0x1F;
                    else want = i < c.size ? 0x70 : 0xFF;
                    ASSERT_EQ(image->cells[i], want) << "byte " << i;
                }
                heapfree(image);
            },
            c.colour ? machine() : machine(Adapter::mono));
    }
}

TEST_F(ScreenImages, ANullNameGivesNoImage) {
    run([] {
        coninit(0);
        // Counts allocations, not blocks in use, so an image allocated and then released would
        // show up as well.
        const uint64_t allocations = heapallocations();
        EXPECT_EQ(prepscreen(nullptr), nullptr);
        EXPECT_EQ(heapallocations(), allocations);
    });
}

TEST_F(ScreenImages, WhatCannotBeOpenedEndsTheProgramAndLeavesNothingOpen) {
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so
    // prepscreen has to turn it down without waiting.
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (dir / "DRV9.S").string();
    // The directory, the device and the pipe exist, yet they must end in the same "can't find"
    // message as the missing file. The device would supply bytes without end if it were read.
    for (const std::string& path : {missing, dir.string(), std::string("/dev/zero"), fifo, std::string("")}) {
        SCOPED_TRACE(path);
        const Transcript t = fatalrun([&] {
            coninit(0);
            prepscreen(path.c_str());
            ADD_FAILURE() << "prepscreen returned";
        });
        EXPECT_EQ(t.status, 255);
        EXPECT_EQ(t.output, cantfind(path));
        // The elapsed time is in microseconds, and the key is sent at second 1.
        EXPECT_GE(t.elapsed, 1'000000);  // it waited for the key
        EXPECT_EQ(openfiles(), 0);
        EXPECT_EQ(heapblocks(), 0u);  // the image went back before the end
    }
}

// Root reads any file. With its file-system identity an ordinary user's, the kernel
// drops the powers that pass over permissions, and a file's mode holds for root too;
// the identity is the calling thread's alone and comes back at the end of the scope.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        // setfsuid returns the previous identity whether or not the change took effect. The 0
        // therefore says what to go back to, not that the switch worked; the test finds that out
        // by trying to open the file.
        if (::geteuid() == 0) restore = ::setfsuid(nobody) == 0;
    }
    ~AsOrdinaryUser() {
        // Acts only if the constructor switched, so an ordinary user's process is left as it was.
        if (restore) ::setfsuid(0);
    }
    // A copy's destructor would put root's identity back while the original was still in scope.
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    // With a file of mode 0, an id other than root's is enough, as the mode grants nothing to the
    // owner, the group or others.
    static constexpr uid_t nobody = 65534;
    bool restore = false;
};

TEST_F(ScreenImages, AnUnreadableFileCannotBeFound) {
    const std::string path = file("locked.s", allvalues());
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Declared after the file is written and its mode set, so both happen under the original
    // identity. It is destroyed before TearDown, which needs that identity to clean up.
    AsOrdinaryUser user;
    // Tries the open directly first: if the file could be opened, the result of prepscreen would
    // say nothing about permissions.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) ::close(fd);
    ASSERT_LT(fd, 0) << "a file of mode 0 opened";
    // Still the errno of open, because close runs only when open succeeded.
    ASSERT_EQ(errno, EACCES);
    const Transcript t = fatalrun([&] {
        coninit(0);
        prepscreen(path.c_str());
    });
    EXPECT_EQ(t.status, 255);
    EXPECT_EQ(t.output, cantfind(path));
    EXPECT_EQ(openfiles(), 0);
}

// A regular file that opens but cannot be read: the process's own memory from address 0.
TEST_F(ScreenImages, AReadErrorEndsTheProgramWithTheImageReleased) {
    const std::string path = "/proc/self/mem";
    // Skips where the system does not offer this file or refuses to let it be read.
    if (::access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << path;
    const Transcript t = fatalrun([&] {
        coninit(0);
        prepscreen(path.c_str());
        ADD_FAILURE() << "prepscreen returned";
    });
    EXPECT_EQ(t.status, 255);
    // "can't read" in place of "can't find" shows that the open succeeded and the failure came
    // afterwards, when the image was already allocated and had to be released.
    EXPECT_EQ(t.output, "\a\n*** error: can't read screen file: " + path + "\n\n\n*** press any key ");
    EXPECT_EQ(heapblocks(), 0u);
    EXPECT_EQ(openfiles(), 0);
}

TEST_F(ScreenImages, NoMemoryForTheImage) {
    const std::string path = file("all.s", allvalues());
    const Transcript t = fatalrun([&] {
        coninit(0);
        // Set after coninit and directly before prepscreen, so that the failure falls on the
        // image's allocation.
        heapfailat(1);
        prepscreen(path.c_str());
        ADD_FAILURE() << "prepscreen returned";
    });
    EXPECT_EQ(t.status, 255);
    EXPECT_EQ(t.output, "\a\n*** error: prep screen: out of memory\n\n*** press any key ");
    EXPECT_EQ(openfiles(), 0);
}

// Draws from a viewport smaller than the screen: all 2000 cells must still be written, and the
// viewport, the position and the hardware cursor must stay as set.
TEST_F(ScreenImages, ShowScreenCopiesEveryCellInRetraceAndLeavesTheConsoleAlone) {
    const Bytes bytes = allvalues();
    const std::string path = file("all.s", bytes);
    run(
        [&] {
            coninit(0);
            // Confirms that the CGA start gives a display with this bit set, the case the retrace
            // check below is about.
            ASSERT_EQ(console.video->snow & 1, 1);
            consetview(5, 3, 60, 20);
            congoto(7, 4);
            const ConsoleState before = console;
            const HardCursor cursor = hardcursor();
            const std::string start = screendump();
            showscreen(nullptr);  // no image, nothing to draw
            EXPECT_EQ(screendump(), start);
            ScreenImage* image = prepscreen(path.c_str());
            // Read after prepscreen and directly before the drawing, so that the difference
            // belongs to showscreen alone. An unchanged unsynced count means that no write was
            // counted outside retrace.
            const VideoStats stats = videostats();
            showscreen(image);
            EXPECT_EQ(videostats().unsynced, stats.unsynced);
            const Cells s = screen();
            for (size_t k = 0; k < 2000; k++)
                ASSERT_EQ(s[k], image->cells[2 * k] | image->cells[2 * k + 1] << 8) << "cell " << k;
            EXPECT_EQ(std::memcmp(&console.viewport, &before.viewport, sizeof before.viewport), 0);
            EXPECT_EQ(console.row, before.row);
            EXPECT_EQ(console.column, before.column);
            EXPECT_EQ(hardcursor(), cursor);
            heapfree(image);
        },
        machine(Adapter::cga));
}

// What the display hooks saw, in the order they were called.
struct HookCall {
    // A copy, because the hook overwrites the field's buffer right after recording it.
    std::string text;
    int16_t col, row, width, tracking;
};
std::vector<HookCall> hookcalls;

// Records first and then overwrites six characters without adding a terminator, so the rest of the
// buffer survives: "plain   " becomes "hooked  ". The buffer must hold at least six characters.
int16_t rewrite(char* text, int16_t col, int16_t row, int16_t width) {
    hookcalls.push_back({text, col, row, width, console.tracking});
    std::memcpy(text, "hooked", 6);
    return 0;
}

// Adds a table of three fields to the screen fixture: one without a hook, one with a hook, and one
// whose buffer is longer than the part shown.
class ShowForm : public ScreenImages {
protected:
    void SetUp() override {
        ScreenImages::SetUp();
        hookcalls.clear();
        // allocfields fills these through the table; starting from null lets a test tell a field
        // that was never allocated.
        a = b = w = nullptr;
    }

    // The field at viewport (2, 1) and the wide one at (0, 4), in a viewport from (5, 3).
    static constexpr int left = 5, top = 3;
    char *a, *b, *w;
    // Has to come before table: members are initialised in order of declaration, and table keeps a
    // pointer into this string. Its 64 characters leave 16 spaces in an 80-character buffer.
    const std::string widetext = std::string(60, 'x') + "tail";
    FieldDef table[3] = {
        {&a, "abc", 2, 1, 5, nullptr, nullptr, nullptr},
        {&b, "plain", 30, 2, 8, rewrite, nullptr, nullptr},
        {&w, widetext.c_str(), 0, 4, -15, rewrite, nullptr, nullptr},
    };

    // The screen under with the fields' texts over it in the highlight colour 0x0E.
    static Cells withfields(Cells under, const std::vector<std::string>& texts) {
        // The same columns and rows as in table, relative to the viewport. The second field at
        // (30, 2) lands on screen row 5, column 35, which is cell 435. Fewer texts than positions
        // are allowed, for forms that show just the first fields.
        const int at[][2] = {{2, 1}, {30, 2}, {0, 4}};
        for (size_t i = 0; i < texts.size(); i++)
            for (size_t k = 0; k < texts[i].size(); k++)
                under[size_t((top + at[i][1]) * 80 + left + at[i][0]) + k] = uint16_t(0x0E00 | uint8_t(texts[i][k]));
        return under;
    }
};

TEST_F(ShowForm, WithoutAnImageShowsOnlyTheFieldsAfterTheirHooks) {
    run([&] {
        coninit(0);
        consetview(left, top, 60, 20);
        allocfields(table, 3);
        const Cells under = screen();
        const HardCursor cursor = hardcursor();
        // Set to 1 so that both halves show: the hooks see 0 while the form is drawn, and 1 is
        // back afterwards.
        console.tracking = 1;
        showform(nullptr, table, 3);
        EXPECT_EQ(console.tracking, 1);
        EXPECT_EQ(hardcursor(), cursor);
        // The wide field shows 15 columns of its 80: six characters from the hook and nine of the
        // original x's.
        EXPECT_EQ(screen(), withfields(under, {"abc  ", "hooked  ", "hookedxxxxxxxxx"}));
        ASSERT_EQ(hookcalls.size(), 2u);
        EXPECT_EQ(hookcalls[0].text, "plain   ");
        EXPECT_EQ(hookcalls[0].width, 8);
        // What the hook received, before its own change: the text padded to the full 80.
        EXPECT_EQ(hookcalls[1].text, widetext + std::string(16, ' '));
        EXPECT_EQ(hookcalls[1].width, 80);  // the buffer's length, not the columns shown
        EXPECT_EQ(hookcalls[1].col, 0);
        EXPECT_EQ(hookcalls[1].row, 4);
        EXPECT_EQ(hookcalls[1].tracking, 0);
        freefields(table, 3);
    });
}

TEST_F(ShowForm, WithAnImageShowsItUnderTheFields) {
    const std::string path = file("form.s", allvalues());
    run([&] {
        coninit(0);
        consetview(left, top, 60, 20);
        // Allocates and shows the first field only; the other two keep null buffers, so showform
        // must not go past the count.
        allocfields(table, 1);
        ScreenImage* image = prepscreen(path.c_str());
        // The counterpart of the test above: tracking that was off must not come back on.
        console.tracking = 0;
        showform(image, table, 1);
        EXPECT_EQ(console.tracking, 0);
        Cells under(2000);
        for (size_t k = 0; k < 2000; k++) under[k] = uint16_t(image->cells[2 * k] | image->cells[2 * k + 1] << 8);
        EXPECT_EQ(screen(), withfields(under, {"abc  "}));
        heapfree(image);
        freefields(table, 1);
    });
}

TEST_F(ShowForm, ACountBelowOneDrawsNothing) {
    const std::string path = file("form.s", allvalues());
    for (const int count : {0, -1}) {
        SCOPED_TRACE(count);
        run([&] {
            coninit(0);
            allocfields(table, 3);
            ScreenImage* image = prepscreen(path.c_str());
            // Taken with a valid image loaded, so an unchanged screen shows that the count is
            // checked before the image is drawn, not just before the fields.
            const std::string before = screendump();
            showform(image, table, count);
            EXPECT_EQ(screendump(), before);
            EXPECT_TRUE(hookcalls.empty());
            heapfree(image);
            freefields(table, 3);
        });
    }
}

TEST_F(ShowForm, AWideFieldShowsNoMoreThanItsEightyCharacters) {
    char* v = nullptr;
    // Asks for 100 columns from column 0 of row 7, but the buffer holds 80 characters, which
    // exactly fill the row.
    const FieldDef wide[] = {{&v, widetext.c_str(), 0, 7, -100, nullptr, nullptr, nullptr}};
    run([&] {
        coninit(0);
        allocfields(wide, 1);
        const Cells before = screen();
        showform(nullptr, wide, 1);
        const Cells s = screen();
        for (int c = 0; c < 80; c++) EXPECT_EQ(s[size_t(7 * 80 + c)], 0x0E00 | uint8_t(v[c])) << "column " << c;
        // Any text past column 79 would land in row 8, so the other rows are compared with the
        // screen from before.
        for (size_t k = 0; k < 2000; k++) {
            if (k / 80 != 7) {
                ASSERT_EQ(s[k], before[k]) << "cell " << k;
            }
        }
        freefields(wide, 1);
    });
}

TEST_F(ShowForm, AFieldWithoutABufferEndsTheProgram) {
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released" : "never allocated");
        // Both passes share one SetUp, so calls recorded in the first must not count against the
        // second.
        hookcalls.clear();
        const Transcript t = fatalrun([&] {
            coninit(0);
            if (released) {
                allocfields(table, 3);
                freefields(table, 3);
            } else {
                a = b = w = nullptr;
            }
            showform(nullptr, table, 3);
            ADD_FAILURE() << "showform returned";
        });
        EXPECT_EQ(t.status, 255);
        EXPECT_EQ(t.output, "\a\n*** error: field not allocated\n\n*** press any key ");
        // The form must end before any hook gets a buffer that is not there.
        EXPECT_TRUE(hookcalls.empty());
        EXPECT_TRUE(guardintact());
    }
}

}  // namespace
}  // namespace tesk

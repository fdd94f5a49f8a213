// The help box.
#include <tesk/forms/help.h>

#include <string>

#include <tesk/console/cursor.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/output.h>
#include <tesk/console/state.h>
#include <tesk/forms/speech.h>

namespace tesk {

// Shades B0 and B1 make the border, DD its shadow; B5 and C6 close the caption.
// Each row laid out as the box shows it.
// clang-format off
const char* const helptable[16] = {
    "\xB5" "^2 Verdane v. 3.0 ^0" "\xC6" "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD",
    "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1" "\xB0\xB0\xB0\xB0\xB0" "\xB1\xB1\xB1\xB1" "\xB0\xB0\xB0"
    "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1" "\xDD",
    "\xB0\xDD" "Press ^1Enter^0 or ^1Esc^0 when done " "\xB0\xDD",
    "\xB1\xDD" "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA" "Other Keys" "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA"
    "\xB1\xDD",
    "\xB0\xDD" "    ^1F1^0 input assistance      " "\xB0\xDD",
    "\xB0\xDD" "    ^1F2^0 reset field & exit    " "\xB0\xDD",
    "\xB0\xDD" "    ^1F3^0 reset current field   " "\xB0\xDD",
    "\xB0\xDD" "    ^1F4^0 musical gadgets +/-   " "\xB0\xDD",
    "\xB0\xDD" "    ^1F10^0 displays this box    " "\xB0\xDD",
    "\xB1\xDD" "        Home ^1" "\x18" "^0 PgUp          " "\xB1\xDD",
    "\xB1\xDD" "           ^1" "\x1B" "^0 ^1" "\xFA" "^0 ^1" "\x1A" "^0             " "\xB1\xDD",
    "\xB1\xDD" "        End  ^1" "\x19" "^0 PgDn          " "\xB1\xDD",
    "\xB1\xDD" "  In text fields: ^1Ins^0, ^1Del^0,  " "\xB0\xDD",
    "\xB0\xDD" "  ^1F9^0 erases to end of field  " "\xB1\xDD",
    "\xB1\xB1\xB1\xB1" "\xB0\xB0" "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1" "\xB0\xB0\xB0"
    "\xB1\xB1" "\xB0\xB0\xB0" "\xB1\xB1\xB1\xB1" "\xDD",
    nullptr,
};
// clang-format on

namespace {

// The box's rows read as sentences: escapes, borders, shades and dots left out.
std::string helpwords() {
    std::string words;
    // The table's closing null ends the loop, here and in helpbox.
    for (int16_t i = 0; helptable[i]; i++) {
        std::string row;
        for (const char c : unescaped(helptable[i])) {
            // Plain char may be signed, and 0xB0 would then compare as a negative number.
            const uint8_t u = uint8_t(c);
            const bool drawn = (u >= 0xB0 && u <= 0xDF) || u == 0xCD || u == 0xFA;
            // A blank and not nothing, so that words parted only by a drawn character stay apart;
            // the surplus blanks go below.
            if (drawn) row += ' ';
            else if (u == 0x18) row += "Up";
            else if (u == 0x19) row += "Down";
            else if (u == 0x1A) row += "Right";
            else if (u == 0x1B) row += "Left";
            else row += c;
        }
        // Squeezes runs of blanks to one and trims both ends: the row with Home, the up arrow and
        // PgUp comes out as "Home Up PgUp".
        std::string line;
        for (const char c : row)
            if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Rows made of shades alone come out empty and must not add a separator of their own.
        if (line.empty()) continue;
        if (!words.empty()) words += ". ";
        words += line;
    }
    return words;
}

}  // namespace

void helpbox() {
    ScreenSave save;
    // Taken before the cursor, the attribute or any cell is touched, so that the matching
    // restorescreen at the end has the earlier screen to put back.
    ScreenImage* image = savescreen(&save);
    conshape(0x20, 0x20);  // start line bit 5: no cursor
    console.attribute = console.palette[0];
    // Drawn without moving the hardware cursor.
    const int16_t tracking = console.tracking;
    console.tracking = 0;
    for (int16_t i = 0; helptable[i]; i++) {
        // The box starts in column 1 and its 15 lines take rows 0 to 14 of the viewport.
        congoto(1, i);
        writestr(helptable[i]);
    }
    // Puts back the value found, so a caller that had tracking off still has it off.
    console.tracking = tracking;
    // The position is that of the "Press" line: table row 2, whose text follows two border cells
    // drawn from column 1, hence column 3. The viewport's corner is added to make it a screen
    // position.
    announce(Say::help, helpwords().c_str(), console.viewport.top + 2, console.viewport.left + 3);
    // The wait counts in tenths of a second, so 200 is 20 seconds. The result is ignored, which
    // keeps the closing key from acting as a command in the field.
    timedkey(200);
    restorescreen(image, &save);
}

}  // namespace tesk

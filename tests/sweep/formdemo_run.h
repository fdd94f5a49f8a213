// Whole formdemo runs on the headless machine: the program's globals reset, a user's
// screen to give back, and a script that takes the program down every path it has.
#pragma once

#include <string>

#include <tesk/console/console.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/host/headless/headless.h>
#include <tesk/pc/host.h>

namespace tesk {

// Everything formdemo can be asked to do, in one pass of about eleven virtual minutes:
// both pages and every kind of field, the bar menus scrolled both ways and their hint,
// pop-ups that time out and pop-ups ended by a key, the help box, the wide field's
// bottom-row view, the state menu, a refused amount, the screen blanker, and every
// form result, ending with "Exit program". Waits keep the keys apart where a pop-up
// would take the next key as its own.
inline const char* const everything = R"(
at 1
# the record menu: a stray key brings up the hint, a key ends it
key Esc
wait 1
key x
wait 1
# Up scrolls the list down, Home repaints, the fourth Down scrolls it up: Edit
key Up Home Down Down Down Down Enter
wait 1
# surname: the help box, then F1 without a validator
key F10
wait 1
key x
wait 1
key F1
wait 1
key x
wait 1
key F4 F4
type Q
key Home Ins Del End Left Right F9 F3
type Z
key Enter Down Down Down Down Down
# the state: not in the table, so the state menu, scrolled both ways
type XX
wait 1
key Up Down Down Down Down Down Down Down Down Down
key Down Down Down Down Down Down Down Down Enter
wait 1
# postal code: F1 without a validator; back on the state F1 is the menu
key F1
wait 1
key x
wait 1
key Up F1
wait 1
key Enter
wait 1
# a telephone template, where Ins is refused; then off the page
key Down Ins
type 1234
key Down
wait 1
key Down
wait 1
# page 2, first amount: F1 is refused with a message
key F1
wait 1
key x
wait 1
type 25.00
key Enter
type 30.50
key Enter
wait 1
# nickname: the blanker after nine idle minutes; its key is not the program's
wait 600
key x
wait 1
type Bo
key F9 Enter
wait 1
# the wide note: the bottom-row view, typing and scrolling, editing keys, Shift-F1
key F1
type abc
key Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right
key Right Right Right End Ins Del
wait 1
key F9 Home F1 S-F1
wait 1
key x
wait 1
key Left Right
wait 1
# the note again: Enter runs off page 2 onto page 1, PgUp goes back
key Down Enter
wait 1
key PgUp
wait 1
# the end-of-form menu: Continue editing, then Save this record
key Esc Enter
wait 1
key Esc Down Enter
wait 6
# Continue demonstration; Skip; Delete; Edit and Quit; Stop searching; Exit program
key Enter
wait 1
key Down Enter
wait 1
key Down Down Enter
wait 6
key Enter
wait 1
key F2 Down Down Enter
wait 1
key Down Down Down Enter
wait 6
key Down Enter
)";

// What the script above leaves on standard output.
inline const char* const everythingbalance = "*** Balance: $5.50Cr\n\n";

// The screen and cursor of the user who started the program.
inline StartState userstart(uint8_t mode = 3, Adapter adapter = Adapter::ega) {
    StartState s;
    s.adapter = adapter;
    s.mode = mode;
    s.cursorrow = 20;
    s.cursorcol = 17;  // after the prompt on row 20
    if (mode == 3 || mode == 7) {
        const std::string prompt = "C:\\WORK> formdemo";
        s.screen.assign(2000, 0x0720);
        for (int row = 0; row <= 20; row++)
            for (size_t i = 0; i < prompt.size(); i++)
                s.screen[size_t(row * 80) + i] = uint16_t((row % 2 ? 0x0F00 : 0x0700) | uint8_t(prompt[i]));
        s.screen[1999] = 0x70DB;
    }
    return s;
}

// The script with a key far beyond the program's normal end: a run cut short by
// damage control finds a key for its prompt whenever it fails.
inline Script everythingscript(const StartState& start) {
    Script s = Script::parse(everything);
    s.start = start;
    s.outputisconsole = false;  // the screen then shows only what the program drew
    s.at(2000).key('x');
    return s;
}

// The program's globals as a fresh process has them.
inline void freshprogram() { formsrestart(); }

}  // namespace tesk

// Giving the terminal back from anywhere, a signal handler included: plain data, set up
// once at start-up, and calls that neither block nor allocate.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>

#include <termios.h>

namespace tesk::tty {

extern int fd;                        // the controlling terminal (-1: none)
extern termios savedmode;             // its modes as the shell had them
extern volatile sig_atomic_t active;  // the terminal is ours and must be given back
extern volatile sig_atomic_t winched, continued;

// What gives the terminal back (after a CAN that ends any sequence cut short) and what
// takes it again after a stop; longer strings are cut to the room there is.
void setrestore(const std::string& leave, const std::string& enter);
// The handlers for the fatal signals, the stop, the window change and the continue.
void installsignals();
// Writes the bytes that give the terminal back, resets its modes and drops typed-ahead
// input; an ending program also shows its console output kept so far.
void restorefromsignal(bool ending);
// Takes the terminal again after a stop.
void reenter();

// Safe in a signal handler; on a descriptor set not to block it gives up when full.
void writeall(int fd, const char* s, size_t n);

// Console output kept for the scrollback (UTF-8), shown when the program ends.
void keep(const std::string& utf8);
void showkept(int fd);
void forgetkept();

}  // namespace tesk::tty

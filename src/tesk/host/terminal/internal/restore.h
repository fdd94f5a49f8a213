// Giving the terminal back from anywhere, a signal handler included: plain data, set up
// once at start-up, and calls that neither block for long nor allocate.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include <termios.h>

namespace tesk::tty {

extern int fd;                        // the controlling terminal, never blocking (-1: none)
extern termios savedmode;             // the modes to give back (the shell's, or a sane line mode)
extern termios runmode;               // the modes the host runs in
extern volatile sig_atomic_t active;  // the terminal is ours and must be given back
extern volatile sig_atomic_t winched, continued;
extern bool sessionleader;  // the process leads its own session: it cannot be stopped
// The terminal reports the mouse (xterm's press-and-drag tracking in the SGR form): it
// is turned off with the rest when the terminal is given back, and on again after a stop.
extern volatile sig_atomic_t mousereports;
extern const char mouseonbytes[], mouseoffbytes[];

// What gives the terminal back (after a CAN that ends any sequence cut short) and what
// takes it again after a stop; longer strings are cut to the room there is.
void setrestore(const std::string& leave, const std::string& enter);
// The handlers for every signal that ends a process, the stop, the window change and
// the continue.
void installsignals();
// Writes the bytes that give the terminal back (waiting up to a second for a terminal
// that has stopped reading), resets its modes and drops typed-ahead input; an ending
// program also writes out the output it kept so far.
void restorefromsignal(bool ending);
// Takes the terminal again after a stop.
void reenter();

// Writes everything, waiting for room on a descriptor that does not block; gives up on
// an error, or at deadline (CLOCK_MONOTONIC microseconds; -1: none). Returns 0 or the
// errno of the failure (ETIMEDOUT past the deadline). Safe in a signal handler.
int writeall(int fd, const char* s, size_t n, int64_t deadline = -1);

// Output kept for standard output until the terminal has been given back: the
// console's text (UTF-8, for the scrollback) or the bytes meant for a pipe. Past a
// 64 KiB buffer it spills to an unlinked temporary file; where that fails, the oldest
// is dropped and the showing says how much.
void keepfor(bool console);  // a console's text ends on a line of its own
void keep(const char* s, size_t n);
// Writes out all that was kept, oldest first, and forgets it; 0 or the errno of a
// failed write. Safe in a signal handler.
int showkept(int fd, int64_t deadline = -1);
void forgetkept();

}  // namespace tesk::tty

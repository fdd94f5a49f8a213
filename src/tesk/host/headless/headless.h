/// \file
/// The headless host: keys from a script at virtual times, a virtual clock that moves
/// only while the program waits, and a transcript of what the program did.
#pragma once

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <tesk/host/base/printer.h>
#include <tesk/host/base/runner.h>
#include <tesk/host/picture/picture.h>
#include <tesk/pc/host.h>

namespace tesk {

/// One thing a script does at a virtual time.
struct ScriptEvent {
    ///@{

    /// What the event does: a keystroke arrives, the screen is dumped into the
    /// transcript, a PNG picture of the screen is written, an animated GIF starts, or
    /// the mouse reports something.
    enum Kind { key, dump, png, record, mouse } kind;
    ///@}
    int64_t at;  ///< virtual microseconds from the start
    /// The BIOS keystroke of a key event.
    uint16_t keystroke = 0;
    std::string file = {};    ///< the picture's file, for png and record
    MouseEvent pointer = {};  ///< what the mouse did, for a mouse event
};

/// A run's start state and its events, written in the script language or built
/// with the calls below.
struct Script {
    /// The machine as the program finds it.
    StartState start;
    int64_t startmicros = 591616800'000000;  ///< Friday 30 September 1988, 10:00:00
    /// Standard output is the console (it shows on the screen), or a file.
    bool outputisconsole = true;
    int64_t timeout = 60'000000;  ///< idle time allowed once the script is spent
    /// Times, waits and the timeout run from 0 to this many seconds (some 31 years).
    static constexpr int64_t maxseconds = 1'000'000'000;
    /// In time order.
    std::vector<ScriptEvent> events;
    std::string audio;  ///< where the run's sound goes (the audio command); empty: nowhere
    /// The speaker's notes (key clicks, tunes) go into the transcript; off, it has none
    /// (scriptmain turns it off for TESK_SOUND=off). The audio file has them either way.
    bool notes = true;
    Look look;  ///< how the pictures are drawn (the picture command)
    /// What a screen reader would hear goes into the transcript, a `say` line each
    /// (the say command); off, as every transcript before it was written.
    bool say = false;
    /// The PC has a printer (the printer command): what it prints goes into the
    /// transcript, a `print` line a printed line, and where printer names (the
    /// TESK_PRINTER setting's words: a file, |command, pdf:FILE) too. Without it the
    /// PC has none, as every transcript before it was written.
    bool printeron = false;
    std::string printer;  ///< the setting's text; empty: the transcript alone

    /// The script language, one command per line ('#' starts a comment):
    ///   adapter ega|cga|mono   mode N   rows N   cursor ROW COL   egainactive
    ///   codepage N (one of tesk::codepagenumbers, before any event)
    ///   start YYYY-MM-DD HH:MM:SS   output console|file   timeout SECONDS
    ///   at SECONDS   wait SECONDS   key NAME...   type TEXT   typeutf8 TEXT   dump
    ///     (type's bytes are the codes typed; typeutf8's text is UTF-8, typed into the
    ///     code page the PC starts on)
    ///   click COL ROW [left|middle|right]   (twice at one time: a double click)
    ///   drag COL ROW COL ROW   wheel up|down COL ROW
    ///     (reported only while the program has the mouse on)
    ///   audio FILE.wav (every note of the run, in virtual time, as sound)
    ///   png FILE   record FILE   picture cursor|nocursor|green|amber|white...
    ///   say on|off (every announcement of the run as a line: say KIND ROW COL "TEXT")
    ///   printer [SETTING] (a printer: each printed line as print "TEXT", in UTF-8;
    ///     SETTING sends the paper on as TESK_PRINTER does)
    /// Throws std::runtime_error naming the line of a bad command or value; at and wait
    /// throw it for a time out of range. The PC starts on code page `codepage` unless
    /// the script names one.
    static Script parse(const std::string& text, int codepage = 437);
    /// Later events happen at this many seconds from the start.
    Script& at(double seconds);
    /// ... this many seconds after the last one.
    Script& wait(double seconds);
    /// A keystroke.
    Script& key(uint16_t keystroke);
    Script& keys(const std::string& names);  ///< space-separated key names
    /// The keystrokes that type the text, character by character.
    Script& type(const std::string& text);
    /// The same for UTF-8 text, each character as its code in start.codepage; throws
    /// std::runtime_error for one the page lacks or for bad UTF-8.
    Script& typeutf8(const std::string& text);
    /// A press and a release of a button (0 left, 1 middle, 2 right) on a cell.
    Script& click(int col, int row, int button = 0);
    /// The left button pressed on one cell, moved to another and released there.
    Script& drag(int col, int row, int tocol, int torow);
    /// The wheel turned once, up or down, over a cell.
    Script& wheel(bool up, int col, int row);
    /// A screen dump into the transcript.
    Script& dump();
    Script& png(const std::string& file);     ///< a PNG picture of the screen, written then
    Script& record(const std::string& file);  ///< an animated GIF from here to the end of the run

    int64_t now = 0;  ///< where at, wait, key and dump add events
};

/// The picture commands of Script::parse (headlesspictures.cpp): reads the rest of the
/// command cmd from in into s. False for another command; a bad one throws
/// std::runtime_error.
bool parsepicturecommand(Script& s, const std::string& cmd, std::istream& in);

/// What a run did.
struct Transcript {
    std::string text;    ///< dumps, bells, notes, output and the end, in order
    std::string output;  ///< standard output alone
    /// The screen dumps alone.
    std::vector<std::string> dumps;
    int status = -1;         ///< exit status, -1 when the script ran out first
    int64_t elapsed = 0;     ///< virtual microseconds the run took
    std::string audioerror;  ///< why the sound could not be written; empty when it was
    /// The message of an exception that escaped the program (status exceptionstatus).
    std::string escaped;
};

/// Thrown by the headless host to end the program; caught by run.
struct ProgramExit {
    /// The program's exit status.
    int status;
};

class Animation;

/// The headless host: runs a program under a Script and records its Transcript. The
/// machine is the platform's one, so one host runs at a time.
class HeadlessHost final : public Host {
public:
    /// A host for this script; nothing runs until run or runwith.
    explicit HeadlessHost(Script script);
    ~HeadlessHost() override;

    /// Resets the machine to the script's start state, runs the program to its end
    /// and returns what happened. An exception that escapes the program ends the run
    /// with status exceptionstatus and "exception: MESSAGE" in the transcript; the
    /// host's own FontError and PictureError go on to the caller.
    Transcript run(const Program& program);
    /// The same for a piece of a program: the machine is reset and f is called.
    template <class F>
    Transcript runwith(F f);

    void poll(bool idle) override;
    int64_t nowmicros() override;
    void busy(uint64_t micros) override { now_ += int64_t(micros); }
    void bell() override;
    int64_t clocknanos() override { return now_ * 1000; }
    void speaker(const SpeakerChange& c) override;
    void output(const char* s, size_t n) override;
    bool outputisconsole() override { return script_.outputisconsole; }
    [[noreturn]] void exit(int status) override;
    /// A mouse is always there: the script's click, drag and wheel commands.
    bool mouse(bool) override { return true; }
    /// A `say` line in the transcript when the script asked for them (say on).
    void announce(const Announcement& a) override;
    /// The script's printer, or none.
    Printer* printer() override { return printer_.get(); }

    /// Virtual microseconds since the start.
    int64_t elapsed() const { return now_; }
    /// How often the program has looked for a key or at the clock.
    size_t polls() const { return polls_; }
    /// Asks for a dump now, into the transcript.
    void dumpnow(const char* why);
    /// Writes the transcript's lines to out as they happen instead of keeping them:
    /// the Transcript returned then holds only the status and the time. A run whose
    /// stream fails ends at the program's next look at the keyboard or clock.
    void stream(std::ostream* out);

private:
    struct ScriptEnd {};
    void begin();
    // The status of a run that ended by the exception e; the host's own errors (the
    // pictures') go on to the caller.
    int ended(const std::exception_ptr& e);
    Transcript finish(int status);
    void record(const std::string& line);
    void flushoutput();
    std::string stamp() const;
    void writeaudio();
    // Pictures (headlesspictures.cpp): the font checked before the run, png events,
    // and the frames of a recording.
    void startpictures();
    void picture(const ScriptEvent& e);
    void recordframe();
    void endpictures();

    Script script_;
    size_t next_ = 0;
    int64_t now_ = 0;
    int64_t lastevent_ = 0;
    uint32_t speakerhz_ = 0;
    int64_t speakersince_ = 0;
    std::vector<SpeakerChange> changes_;  // kept for the audio file
    size_t polls_ = 0;
    uint64_t readatwait_ = 0;  ///< keys the program had read when the clock last jumped
    std::string pending_;
    std::unique_ptr<SettingPrinter> printer_;
    std::string printing_;  // printed text not yet in a print line
    void flushprint(bool all);
    // Idle looks in a row with no key read and the clock unread: past the bound the
    // program is only waiting for a key, and the clock can jump.
    static constexpr int quietbound = 1000;
    int quietpolls_ = 0;
    std::ostream* sink_ = nullptr;
    Transcript t_;
    std::shared_ptr<Animation> animation_;
};

template <class F>
Transcript HeadlessHost::runwith(F f) {
    begin();
    int status = 0;
    try {
        f();
    } catch (...) {
        status = ended(std::current_exception());
    }
    return finish(status);
}

}  // namespace tesk

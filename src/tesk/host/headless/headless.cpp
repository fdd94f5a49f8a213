/*
 * Runs a program against a scripted PC on a simulated clock and keeps a transcript of what it did.
 * Script's methods, called directly or by parse(), add events stamped with a running time.
 * HeadlessHost::run() resets the PC, calls the program, turns the way it ended into a status and
 * writes the closing lines. In between, the program's looks at the keyboard come to poll(), which
 * hands over the events that are due and then moves the clock on, so waiting costs no real time.
 * Program output is gathered in pending_ and has to be flushed before another line is recorded, or
 * the transcript would lose its order.
 */
#include <tesk/host/headless/headless.h>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include <tesk/host/base/dump.h>
#include <tesk/host/base/keys.h>
#include <tesk/host/base/speaker.h>
#include <tesk/host/picture/psf.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace tesk {

namespace {

constexpr int64_t tick = biostick;
constexpr int64_t quantum = 100;  // what a look at the keyboard or clock costs when busy

// Days from 1970-01-01 to a Gregorian date.
int64_t daysfrom(int y, int m, int d) {
    // January and February count as the end of the year before, so the leap day falls last and
    // needs no special case. 1980-01-01 becomes month 10 of 1979 and comes out as day 3652.
    y -= m <= 2;
    // Eras are 400 years long. The -399 makes the division round down for negative years, so yoe
    // stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March: 153 days in five months gives the 31 and 30 day
    // pattern in whole numbers. January is month 10 here, so its first day is (1530 + 2) / 5 =
    // 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 the days from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + doe - 719468;
}

// Script and host times are whole microseconds; this is one second of them.
constexpr int64_t second = 1000000;
// Output held for one "output" line of the transcript before it is written out.
constexpr size_t pendingbound = 64 * 1024;

// Seconds to microseconds, for a time already known to be in range.
int64_t micros(double seconds) { return int64_t(std::llround(seconds * 1e6)); }

void checktime(double seconds, const char* what) {
    if (!(seconds >= 0 && seconds <= double(Script::maxseconds)))  // nan fails both
        throw std::runtime_error(std::string(what) + " runs from 0 to " + std::to_string(Script::maxseconds) +
                                 " seconds");
}

// A number of seconds, the whole of the next word.
double secondsword(std::istream& in, const char* what) {
    std::string word;
    in >> word;
    char* end = nullptr;
    const double t = word.empty() ? std::nan("") : std::strtod(word.c_str(), &end);
    // The empty test has to come first, since end is still null for an empty word. A word such as
    // "1.5x" leaves end at the x and is refused, as are "inf" and "nan".
    if (word.empty() || *end != '\0' || !std::isfinite(t))
        throw std::runtime_error(std::string(what) + " wants a time in seconds, not \"" + word + "\"");
    checktime(t, what);
    return t;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// YYYY-MM-DD HH:MM:SS, each field in its range; -1 if it is not that.
int64_t startdate(const std::string& text) {
    // When there is nothing but spaces, find_first_not_of gives npos; min turns that into the
    // length, so substr returns an empty string and does not throw.
    const std::string t = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    // A d stands for any digit; the other characters stand for themselves.
    const char* shape = "dddd-dd-dd dd:dd:dd";
    size_t n = 0;
    while (shape[n] && n < t.size() && (shape[n] == 'd' ? t[n] >= '0' && t[n] <= '9' : t[n] == shape[n])) n++;
    // A shape not used up means the text was short or differed. After the last digit only blanks
    // and a carriage return may follow.
    if (shape[n] || t.find_first_not_of(" \t\r", n) != std::string::npos) return -1;
    // The shape check has left only digits at these places, so stoi cannot fail.
    const auto field = [&](size_t at, size_t len) { return std::stoi(t.substr(at, len)); };
    const int y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2), mi = field(14, 2),
              sec = field(17, 2);
    static const int monthdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The years DOS keeps a date for.
    if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59) return -1;
    if (d > monthdays[mo - 1] + (mo == 2 && leap(y))) return -1;
    // daysfrom() returns 64 bits, which keeps the whole sum in 64 bits. 1980-01-01 00:00:01 is
    // 3652 * 86400 + 1 = 315532801 seconds, times a million.
    return ((daysfrom(y, mo, d) * 24 + h) * 60 + mi) * 60 * second + sec * second;
}

std::string escaped(const std::string& s) {
    std::string out;
    for (const char ch : s) {
        // Taken as unsigned, so that bytes from 0x80 up fail the c < 0x20 test but pass c >= 0x7F,
        // and print as two hex digits: 0xE9 becomes \xE9.
        const auto c = uint8_t(ch);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\a': out += "\\a"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// UTF-8 as it is; quotes, backslashes and control characters escaped as in output.
std::string utf8escaped(const std::string& s) {
    std::string text;
    for (const char ch : s) {
        // In UTF-8 the bytes of a multibyte character are all 0x80 or more, so working byte by
        // byte never splits or escapes one.
        if (uint8_t(ch) >= 0x80) text += ch;
        else text += escaped(std::string(1, ch));
    }
    return text;
}

}  // namespace

// Sets the time for the events added after it. Events are not sorted: they are delivered in the
// order they were added, so one given an earlier time still waits for those before it.
Script& Script::at(double seconds) {
    checktime(seconds, "at");
    now = micros(seconds);
    return *this;
}

Script& Script::wait(double seconds) {
    checktime(seconds, "wait");
    // Compares with the time that is left, so now cannot pass maxseconds however many waits are
    // added up.
    if (micros(seconds) > maxseconds * second - now)
        throw std::runtime_error("wait goes past " + std::to_string(maxseconds) + " seconds from the start");
    now += micros(seconds);
    return *this;
}

// Adding a key does not move the time on, so keys added in a row fall due together and act as
// typed ahead.
Script& Script::key(uint16_t keystroke) {
    events.push_back({ScriptEvent::key, now, keystroke});
    return *this;
}

Script& Script::keys(const std::string& names) {
    std::istringstream in(names);
    std::string name;
    while (in >> name) {
        const auto k = keystroke::byname(name);
        if (!k) throw std::runtime_error("unknown key: " + name);
        key(*k);
    }
    return *this;
}

Script& Script::type(const std::string& text) {
    // The cast keeps codes from 0x80 up from being sign-extended: 0xE9 must become keystroke
    // 0x00E9, not 0xFFE9.
    for (const char c : text) key(uint8_t(c));
    return *this;
}

Script& Script::typeutf8(const std::string& text) {
    // The whole text is converted before any of it is typed, so a character the code page lacks
    // throws with no event added.
    std::string codes;
    for (size_t at = 0; at < text.size();) {
        const char32_t c = getutf8(text, at);
        if (c == badutf8) throw std::runtime_error("typeutf8's text is not UTF-8");
        // ASCII goes through unchanged; other characters are looked up in the script's code page,
        // which therefore has to be settled before this is called.
        const int code = c < 0x80 ? int(c) : fromunicode(start.codepage, c);
        // This also turns away a NUL character in the text, whose code is 0.
        if (code <= 0) {
            std::string ch;
            pututf8(ch, c);
            throw std::runtime_error("code page " + std::to_string(start.codepage) + " has no " + ch);
        }
        codes += char(code);
    }
    return type(codes);
}

namespace {

// Column, row and button are narrowed to bytes here, so callers check the cell first.
ScriptEvent mouseevent(int64_t at, MouseEvent::Kind kind, int col, int row, int button = 0) {
    ScriptEvent e{ScriptEvent::mouse, at, 0};
    e.pointer = MouseEvent{kind, uint8_t(button), uint8_t(col), uint8_t(row)};
    return e;
}

// The bounds are those of the largest text screen, 80 by 50, whatever number of rows the script
// has chosen.
void checkcell(int col, int row) {
    if (col < 0 || col > 79 || row < 0 || row > 49) throw std::runtime_error("a cell is COLUMN 0-79 ROW 0-49");
}

}  // namespace

Script& Script::click(int col, int row, int button) {
    checkcell(col, row);
    events.push_back(mouseevent(now, MouseEvent::press, col, row, button));
    // Press and release carry the same time, so a click takes no time on the clock.
    events.push_back(mouseevent(now, MouseEvent::release, col, row, button));
    return *this;
}

Script& Script::drag(int col, int row, int tocol, int torow) {
    checkcell(col, row);
    // Both cells are checked before the first event is added, so a bad end cell cannot leave a
    // press without its release.
    checkcell(tocol, torow);
    events.push_back(mouseevent(now, MouseEvent::press, col, row));
    events.push_back(mouseevent(now, MouseEvent::drag, tocol, torow));
    events.push_back(mouseevent(now, MouseEvent::release, tocol, torow));
    return *this;
}

Script& Script::wheel(bool up, int col, int row) {
    checkcell(col, row);
    events.push_back(mouseevent(now, up ? MouseEvent::wheelup : MouseEvent::wheeldown, col, row));
    return *this;
}

Script& Script::dump() {
    events.push_back({ScriptEvent::dump, now, 0});
    return *this;
}

Script& Script::png(const std::string& file) {
    events.push_back({ScriptEvent::png, now, 0, file});
    return *this;
}

Script& Script::record(const std::string& file) {
    events.push_back({ScriptEvent::record, now, 0, file});
    return *this;
}

// Settings go into the start state or the script's fields and hold for the whole run wherever
// their line stands; timed commands add events at the script's current time. The codepage argument
// is the default until a codepage line replaces it.
Script Script::parse(const std::string& text, int codepage) {
    Script s;
    s.start.codepage = codepage;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        const auto bad = [&](const std::string& why) {
            throw std::runtime_error("script line " + std::to_string(number) + ": " + why);
        };
        // A # starts a comment, but a line that begins with type or typeutf8 keeps it, because
        // there it is text to be typed.
        if (const auto hash = line.find('#'); hash != std::string::npos && line.rfind("type", 0) != 0) line.erase(hash);
        std::istringstream in(line);
        std::string cmd;
        if (!(in >> cmd)) continue;
        try {
            if (cmd == "adapter") {
                std::string a;
                in >> a;
                if (a == "ega" || a == "vga") s.start.adapter = Adapter::ega;
                else if (a == "cga") s.start.adapter = Adapter::cga;
                else if (a == "mono") {
                    s.start.adapter = Adapter::mono;
                    // The monochrome adapter brings its own text mode, 7. A mode line further down
                    // still replaces it.
                    s.start.mode = 7;
                } else bad("unknown adapter " + a);
            } else if (cmd == "mode") {
                int m = -1;
                in >> m;
                if (m != 1 && m != 2 && m != 3 && m != 7 && m != 0) bad("no such text mode");
                s.start.mode = uint8_t(m);
            } else if (cmd == "rows") {
                int r = 0;
                in >> r;
                if (r != 25 && r != 43 && r != 50) bad("rows must be 25, 43 or 50");
                s.start.rows = uint8_t(r);
            } else if (cmd == "cursor") {
                int r = -1, c = -1;
                in >> r >> c;
                if (r < 0 || r > 49 || c < 0 || c > 79) bad("cursor out of the screen");
                s.start.cursorrow = uint8_t(r);
                s.start.cursorcol = uint8_t(c);
            } else if (cmd == "egainactive") {
                s.start.egainactive = true;
            } else if (cmd == "start") {
                std::string rest;
                // The rest of the line is taken, since the date and the time are two words.
                std::getline(in, rest);
                const int64_t t = startdate(rest);
                if (t < 0) bad("start wants a date and time from 1980 to 2099, YYYY-MM-DD HH:MM:SS");
                s.startmicros = t;
            } else if (cmd == "output") {
                std::string o;
                in >> o;
                if (o != "console" && o != "file") bad("output is console or file");
                s.outputisconsole = o == "console";
            } else if (cmd == "timeout") {
                s.timeout = micros(secondsword(in, "timeout"));
            } else if (cmd == "at" || cmd == "wait") {
                const double t = secondsword(in, cmd.c_str());
                if (cmd == "at") s.at(t);
                else s.wait(t);
            } else if (cmd == "key") {
                std::string rest;
                std::getline(in, rest);
                s.keys(rest);
            } else if (cmd == "codepage") {
                int n = 0;
                std::string extra;
                // The second read has to fail: a further word after the number makes the line
                // wrong.
                if (!(in >> n) || (in >> extra) || !codepagechars(n)) bad("no such code page");
                if (!s.events.empty()) bad("codepage comes before the events");  // typeutf8 is typed in it
                s.start.codepage = n;
            } else if (cmd == "type") {
                std::string rest;
                std::getline(in, rest);
                // Only the one space after the command is dropped; any more belong to the text and
                // are typed.
                if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
                s.type(rest);
            } else if (cmd == "typeutf8") {
                std::string rest;
                std::getline(in, rest);
                if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
                s.typeutf8(rest);
            } else if (cmd == "dump") {
                s.dump();
            } else if (cmd == "click" || cmd == "drag" || cmd == "wheel") {
                std::string way;
                // The wheel's direction stands before the cell, so it is read first and checked
                // only once the rest of the line has been read.
                if (cmd == "wheel") in >> way;
                int c = -1, r = -1, c2 = -1, r2 = -1;
                if (!(in >> c >> r)) bad(cmd + " wants a column and a row");
                if (cmd == "drag" && !(in >> c2 >> r2)) bad("drag wants two cells, COL ROW COL ROW");
                std::string extra;
                in >> extra;
                // A word after the cell is a button for click alone and an error for the others.
                // "click 10 5 right" gives column 10, row 5, button 2; with no word the button is
                // 0, the left one.
                if (cmd == "click") {
                    const int button = extra.empty() || extra == "left" ? 0
                                       : extra == "middle"              ? 1
                                       : extra == "right"               ? 2
                                                                        : -1;
                    if (button < 0) bad("a button is left, middle or right");
                    s.click(c, r, button);
                } else if (!extra.empty()) {
                    bad("unexpected " + extra);
                } else if (cmd == "drag") {
                    s.drag(c, r, c2, r2);
                } else {
                    if (way != "up" && way != "down") bad("wheel up or wheel down");
                    s.wheel(way == "up", c, r);
                }
            } else if (cmd == "say") {
                std::string way;
                in >> way;
                if (way != "on" && way != "off") bad("say on or say off");
                s.say = way == "on";
            } else if (cmd == "printer") {
                std::string rest;
                std::getline(in, rest);
                const auto from = rest.find_first_not_of(" \t");
                const auto to = rest.find_last_not_of(" \t\r");
                // An empty setting is allowed and still turns the printer on; begin() then makes
                // one that prints nowhere.
                s.printer = from == std::string::npos ? "" : rest.substr(from, to - from + 1);
                // Parsed here only so that a mistake is reported with its line number. The result
                // is dropped, and begin() parses the text again.
                PrinterSetting check;
                std::string why;
                if (!s.printer.empty() && !PrinterSetting::parse(s.printer, check, why)) bad(why);
                s.printeron = true;
            } else if (cmd == "audio") {
                std::string rest;
                std::getline(in, rest);
                const auto from = rest.find_first_not_of(" \t");
                const auto to = rest.find_last_not_of(" \t\r");
                if (from == std::string::npos) bad("audio wants a file name");
                s.audio = rest.substr(from, to - from + 1);
            } else if (parsepicturecommand(s, cmd, in)) {
            } else {
                bad("unknown command " + cmd);
            }
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // Errors from bad() already carry the line number and go on as they are. Those thrown
            // by keys(), at(), click() and the like get it added here.
            if (what.rfind("script line", 0) == 0) throw;
            bad(what);
        }
    }
    return s;
}

HeadlessHost::HeadlessHost(Script script) : script_(std::move(script)) {}

HeadlessHost::~HeadlessHost() {
    // Another host may have been set since; only this one's own registration is taken back.
    if (gethost() == this) sethost(nullptr);
}

// Puts back the run state, transcript included, so that one host can run its script more than
// once.
void HeadlessHost::begin() {
    sethost(this);
    pcreset(script_.start);
    next_ = 0;
    now_ = 0;
    lastevent_ = 0;
    speakerhz_ = 0;
    changes_.clear();
    polls_ = 0;
    readatwait_ = 0;
    pending_.clear();
    quietpolls_ = 0;
    t_ = Transcript{};
    printer_.reset();
    printing_.clear();
    if (script_.printeron) {
        PrinterSetting setting;
        std::string why;
        if (script_.printer.empty()) setting.kind = PrinterSetting::nowhere;
        else PrinterSetting::parse(script_.printer, setting, why);  // checked as the script was read
        printer_ = std::make_unique<SettingPrinter>(setting);
        printer_->echo = [this](std::string_view text) {
            // Output the program made before it printed has to come first in the transcript.
            flushoutput();
            printing_.append(text);
            flushprint(false);
        };
    }
    startpictures();
}

Transcript HeadlessHost::run(const Program& program) {
    begin();
    int status;
    try {
        status = program();
    } catch (...) {
        // A program that ends by exception still gets its closing lines, except that ended()
        // throws font and picture errors on, and then finish() is not reached.
        status = ended(std::current_exception());
    }
    return finish(status);
}

// Turns the exception that ended the program into a status: the program's own for an exit, -1 when
// the script ran out, exceptionstatus for an escaped one. The particular types have to stay above
// std::exception, since handlers are tried in order.
int HeadlessHost::ended(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const ProgramExit& x) {
        return x.status;
    } catch (const ScriptEnd&) {
        return -1;
    } catch (const FontError&) {
        throw;
    } catch (const PictureError&) {
        throw;
    } catch (const std::exception& x) {
        // An empty message is replaced, so that a non-empty escaped always tells that an exception
        // got out.
        t_.escaped = *x.what() ? x.what() : "an exception with no message";
    } catch (...) {
        t_.escaped = "an exception that is no std::exception";
    }
    flushoutput();
    record("exception: " + showable(t_.escaped));
    return exceptionstatus;
}

// Records the whole lines printed so far and holds the rest until its newline comes. "ab\ncd"
// records ab and keeps cd; with all set, at the end of the run, cd is recorded too and marked as
// having no line end.
void HeadlessHost::flushprint(bool all) {
    for (size_t nl; (nl = printing_.find('\n')) != std::string::npos;) {
        record("print \"" + utf8escaped(printing_.substr(0, nl)) + "\"");
        printing_.erase(0, nl + 1);
    }
    if (all && !printing_.empty()) {
        record("print \"" + utf8escaped(printing_) + "\" (no line end)");
        printing_.clear();
    }
}

Transcript HeadlessHost::finish(int status) {
    flushoutput();
    if (printer_) {
        // Finishing the printer may still send text through echo, so the held part line is flushed
        // only after it.
        const bool printed = printer_->finish();
        flushprint(true);
        if (!printed) record("printer: " + printer_->error());
    }
    endpictures();
    if (status == -1) record("stopped " + stamp() + ": the script ran out while the program waited");
    else record("exit " + std::to_string(status) + " " + stamp());
    dumpnow("end");
    if (!script_.audio.empty()) writeaudio();
    t_.status = status;
    t_.elapsed = now_;
    return t_;
}

std::string HeadlessHost::stamp() const {
    char buf[32];
    // Seconds with six decimals: 1500000 becomes 1.500000. The casts match %lld whatever type
    // int64_t is.
    std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(now_ / 1000000),
                  static_cast<long long>(now_ % 1000000));
    return buf;
}

// The stream is not owned and has to outlive its use here. While one is set, recorded lines and
// dumps go to it and are not kept in the transcript; null goes back to keeping them.
void HeadlessHost::stream(std::ostream* out) { sink_ = out; }

void HeadlessHost::record(const std::string& line) {
    if (sink_) {
        *sink_ << line << '\n';
        return;
    }
    t_.text += line;
    t_.text += '\n';
}

void HeadlessHost::flushoutput() {
    if (pending_.empty()) return;
    record("output \"" + escaped(pending_) + "\"");
    pending_.clear();
}

void HeadlessHost::dumpnow(const char* why) {
    flushoutput();
    const std::string d = screendump();
    record(std::string("dump ") + why + " " + stamp());
    if (sink_) {
        *sink_ << d;
        return;
    }
    t_.text += d;
    t_.dumps.push_back(d);
}

// One look by the program at its input; idle says that it is waiting for some. Events that are due
// are handed over first, then the clock moves: a little for a busy look, up to a tick for an idle
// one, or straight to the next point of interest after a long quiet spell.
void HeadlessHost::poll(bool idle) {
    polls_++;
    if (sink_ && !*sink_) throw ScriptEnd{};  // nobody can see the rest of the run
    // The program's own descriptor is looked at without waiting: the clock here is the script's.
    if (const int fd = watcheddescriptor(); fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) descriptorpolled(p.revents);
    }
    if (!idle) recordframe();
    if (printer_) printer_->tick(now_);
    const auto& ev = script_.events;
    // Stops at the first event that is not due or has to wait, so a later one never overtakes it.
    while (next_ < ev.size() && ev[next_].at <= now_) {
        if (ev[next_].kind == ScriptEvent::key) {
            if (mousewaiting()) break;  // in the order the script has them
            pushkey(ev[next_].keystroke);
        } else if (ev[next_].kind == ScriptEvent::mouse) {
            if (keyswaiting()) break;
            pushmouse(ev[next_].pointer);
        } else {
            if (keyswaiting() || mousewaiting()) break;  // the program has input to take in first
            if (ev[next_].kind == ScriptEvent::dump) dumpnow("at");
            else picture(ev[next_]);
        }
        // The time the script gave, not the time of delivery: the timeout counts from it even if
        // the event was held up.
        lastevent_ = ev[next_].at;
        next_++;
    }
    // A program working through typed-ahead keys looks at the clock without waiting.
    if (!idle || (keyswaiting() && keysread() != readatwait_)) {
        // Time has to pass even for a busy program, or a loop waiting on the clock would never
        // end.
        now_ += quantum;
        quietpolls_ = 0;
        return;
    }
    // Counts idle looks in a row with no key read between them. A busy look or a reading of the
    // clock sets it back to 0.
    quietpolls_ = keysread() == readatwait_ ? quietpolls_ + 1 : 0;
    readatwait_ = keysread();
    const int64_t deadline = std::max(lastevent_, int64_t(0)) + script_.timeout;
    if (quietpolls_ > quietbound && !keyswaiting()) {
        // Waiting for a key and nothing else, the clock unread for a long while: on to
        // the next event, or to the last turn of the seconds before the timeout, which
        // ticking would have passed through on its way.
        const int64_t base = script_.startmicros;
        // With no event left, the target is the last whole wall-clock second not after the
        // deadline. Starting on a whole second with the deadline at 7.3 s, that is 7 s. The
        // timeout itself is left to the ticking below.
        const int64_t target = next_ < ev.size() ? ev[next_].at : (base + deadline) / second * second - base;
        if (target > now_) {
            now_ = target;  // where ticking would have stopped too, the next look goes on from here
            return;
        }
    }
    // The next tick, but no further than the next event or the next turn of the
    // seconds, so that waits on the clock end where they would on the machine.
    int64_t until = now_ + tick;
    const int64_t wall = script_.startmicros + now_;
    // On a whole second the distance is a full second, so this never stops the clock. At 1.990000
    // s it allows 10000 microseconds at most.
    until = std::min(until, now_ + (second - wall % second));
    // An event already due but held back by waiting input is passed over, since stopping at its
    // time would not move the clock forward.
    if (next_ < ev.size() && ev[next_].at > now_ && ev[next_].at < until) until = ev[next_].at;
    now_ = until;
    // The run ends only on an idle look, with the script used up, the timeout past and no key left
    // to read. ended() turns this into status -1.
    if (next_ == ev.size() && now_ > deadline && !keyswaiting()) throw ScriptEnd{};
}

void HeadlessHost::announce(const Announcement& a) {
    if (!script_.say) return;
    flushoutput();
    const std::string text = utf8escaped(a.text);
    record("say " + std::string(sayname(a.kind)) + " " + std::to_string(a.row) + " " + std::to_string(a.col) + " \"" +
           text + "\"");
}

void HeadlessHost::bell() {
    // Puts the text written before the bell ahead of it in the transcript.
    flushoutput();
    record("bell " + stamp());
}

void HeadlessHost::speaker(const SpeakerChange& c) {
    // The changes are kept only when a sound file is wanted; writeaudio() plays them back at the
    // end.
    if (!script_.audio.empty()) changes_.push_back(c);
    const uint32_t hz = c.hz();
    // A note is recorded when the sound changes, once its length is known. 440 Hz from 1 s to 1.5
    // s gives "note 440 Hz 500000 us at 1.500000", the stamp being its end.
    if (speakerhz_ && hz != speakerhz_ && script_.notes) {
        flushoutput();
        record("note " + std::to_string(speakerhz_) + " Hz " + std::to_string(now_ - speakersince_) + " us at " +
               stamp());
    }
    speakerhz_ = hz;
    speakersince_ = now_;
}

void HeadlessHost::writeaudio() {
    // The whole run, and the last note's fall to silence after it.
    SpeakerSound sound(0);
    for (const SpeakerChange& c : changes_) sound.change(c);
    // In nanoseconds: the clock's microseconds times 1000, the sound's own delay and 5 ms more.
    const int64_t end = now_ * 1000 + SpeakerSound::delaynanos + 5'000000;
    if (!writewav(script_.audio, sound, size_t(end * SpeakerSound::rate / 1000000000))) {
        // A file that cannot be written is noted in the transcript and does not throw, so the rest
        // of the run's result still reaches the caller.
        t_.audioerror = "cannot write " + script_.audio;
        record("audio: " + t_.audioerror);
    }
}

void HeadlessHost::output(const char* s, size_t n) {
    // Gathered so that many small writes make one output line. The bound is tested after adding,
    // so a single large write may exceed it.
    pending_.append(s, n);
    if (!sink_) t_.output.append(s, n);
    if (pending_.size() >= pendingbound) flushoutput();
}

int64_t HeadlessHost::nowmicros() {
    // A program that reads the clock may be waiting for a certain time, so poll() must go on
    // ticking and not skip ahead.
    quietpolls_ = 0;
    return script_.startmicros + now_;
}

// Thrown so that the program's stack unwinds back to run(), where ended() takes the status out.
void HeadlessHost::exit(int status) { throw ProgramExit{status}; }

}  // namespace tesk

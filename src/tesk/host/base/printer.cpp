/*
 * Reads a printer setting into a destination, then turns the PC's printed bytes into jobs sent
 * there. put() opens a job on demand through startjob(), decodes the byte from the active code
 * page and passes the text to send(); endjob() closes the job from tick(), initialise() or
 * finish(). The first failure is kept in error_ and refuses each later byte, while lost_ marks a
 * command that stopped reading until its exit status is known. A PDF is the exception to job by
 * job output: it stays open across jobs until finish().
 */
#include "printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <tesk/files/files.h>
#include <tesk/paper/paper.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>

// POSIX leaves this declaration to the program; passing it on gives the printer's command the same
// environment.
extern char** environ;

namespace tesk {

namespace {

// Words as sh splits plain words: blanks between, '...' literal, "..." with \ before
// " \ $ ` and newline, \ outside quotes taking the next character as it is.
bool splitwords(const std::string& s, std::vector<std::string>& words, std::string& why) {
    words.clear();
    std::string w;
    bool inword = false;
    for (size_t i = 0; i < s.size(); i++) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            // A moved-from string has no specified content, so w is cleared before the next word.
            // The flag, not w's length, decides whether a word exists: '' yields an empty
            // argument, and a"b"c joins into abc.
            if (inword) words.push_back(std::move(w));
            w.clear();
            inword = false;
        } else if (c == '\'') {
            const size_t end = s.find('\'', i + 1);
            if (end == std::string::npos) return why = "a quote (') is not closed", false;
            w.append(s, i + 1, end - i - 1);
            i = end;
            inword = true;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < s.size() && s[j] != '"'; j++) {
                // Stepping over the backslash here also keeps an escaped quote from ending the
                // loop: "a\"b" gives a"b. Before any other character the backslash stays in the
                // word.
                if (s[j] == '\\' && j + 1 < s.size() && std::strchr("\"\\$`\n", s[j + 1])) j++;
                w += s[j];
            }
            if (j >= s.size()) return why = "a quote (\") is not closed", false;
            i = j;
            inword = true;
        } else if (c == '\\') {
            if (i + 1 < s.size()) w += s[++i];
            inword = true;
        } else {
            w += c;
            inword = true;
        }
    }
    if (inword) words.push_back(std::move(w));
    return true;
}

}  // namespace

// On false, out may already hold a kind and part of its words, so only a successful result is
// usable. Prefixes are tested in order, and file: reaches names that would otherwise mean
// something else: file:none prints to a file called none.
bool PrinterSetting::parse(const std::string& text, PrinterSetting& out, std::string& why) {
    out = PrinterSetting{};
    if (text.empty() || text == "none") return true;
    if (text[0] == '|') {
        out.kind = command;
        if (!splitwords(text.substr(1), out.argv, why)) return false;
        if (out.argv.empty()) return why = "a command is missing after |", false;
        return true;
    }
    if (text.rfind("pdf:", 0) == 0) {
        out.kind = pdf;
        out.path = text.substr(4);
    } else {
        out.kind = file;
        out.path = text.rfind("file:", 0) == 0 ? text.substr(5) : text;
    }
    if (out.path.empty()) return why = "a file name is missing", false;
    return true;
}

bool PrinterSetting::fromenvironment(PrinterSetting& out, std::string& why) {
    const char* v = std::getenv("TESK_PRINTER");
    if (!parse(v ? v : "", out, why)) {
        why = "TESK_PRINTER: " + why;
        return false;
    }
    return true;
}

// What an open job holds, defined here so the header needs none of these types. The constructor
// and destructor must therefore stay in this file, where Sink is complete.
struct SettingPrinter::Sink {
    FileWriter file;   // a file's job
    pid_t child = -1;  // a command's job ...
    int input = -1;    // ... and its standard input, a socket so that a command gone
                       // away fails the send instead of signalling the program
    std::unique_ptr<PdfPages> pdf;
    std::unique_ptr<TextPager> pager;
    std::vector<std::vector<std::string>> pages;
};

SettingPrinter::SettingPrinter(PrinterSetting setting)
    : setting_(std::move(setting)), sink_(std::make_unique<Sink>()) {}

// Ending an open job here can still call echo and jobend, so whatever they refer to must outlive
// the printer. After an explicit finish() there is nothing left to end.
SettingPrinter::~SettingPrinter() { finish(); }

void SettingPrinter::fail(const std::string& why) {
    // Only the first reason is kept, as later failures may merely follow from it. Nothing clears
    // it, so one failure stops printing for the life of the object.
    if (error_.empty()) error_ = why;
}

uint8_t SettingPrinter::status() {
    if (setting_.kind == PrinterSetting::none) return printerbits::ioerror;
    if (!error_.empty() || lost_) return printerbits::ioerror | printerbits::notbusy;
    return printerbits::selected | printerbits::notbusy;
}

// Does nothing when a job is already open. injob_ is set only once the destination has opened, so
// a failed start leaves no job for endjob() to close.
bool SettingPrinter::startjob() {
    if (injob_) return true;
    Sink& s = *sink_;
    switch (setting_.kind) {
    case PrinterSetting::none: return false;
    case PrinterSetting::nowhere: break;
    case PrinterSetting::file:
        if (!s.file.openappend(setting_.path)) {
            fail("cannot print to " + setting_.path + ": " + s.file.reason());
            return false;
        }
        break;
    case PrinterSetting::command: {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            fail(std::string("cannot start the printer's command: ") + std::strerror(errno));
            return false;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The copy on descriptor 0 loses the close-on-exec flag, while both original ends keep it.
        // The command thus holds no copy of the host's end, and sees end of input once endjob()
        // closes that.
        posix_spawn_file_actions_adddup2(&fa, pair[1], 0);
        // What the command says (lp's request id) would land on the program's screen.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        // These pointers refer to the strings in setting_, which must stay unchanged until the
        // spawn returns; the list has to end in a null pointer.
        for (std::string& a : setting_.argv) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(pair[1]);
        // The spawn call returns its error number instead of setting errno.
        if (rc != 0) {
            ::close(pair[0]);
            fail("cannot run " + setting_.argv[0] + ": " + std::strerror(rc));
            return false;
        }
        s.child = pid;
        s.input = pair[0];
        break;
    }
    case PrinterSetting::pdf:
        if (!s.pdf) {
            s.pdf = std::make_unique<PdfPages>(papersize(), 66, 80);
            s.pager = std::make_unique<TextPager>(66, 80);
            if (!s.pdf->open(setting_.path, "Printed")) {
                fail("cannot print to " + setting_.path + ": " + s.pdf->reason());
                s.pdf.reset();
                return false;
            }
        }
        break;
    }
    injob_ = true;
    return true;
}

bool SettingPrinter::send(std::string_view utf8) {
    if (echo) echo(utf8);
    Sink& s = *sink_;
    switch (setting_.kind) {
    case PrinterSetting::none: return false;
    case PrinterSetting::nowhere: break;
    case PrinterSetting::file:
        if (!s.file.write(utf8)) fail("cannot print to " + setting_.path + ": " + s.file.reason());
        break;
    case PrinterSetting::command:
        // A stream socket may take only part of the text, so the loop goes on from what was
        // accepted: 3 of 10 bytes sent leaves 7 for the next call.
        for (size_t done = 0; done < utf8.size();) {
            const ssize_t n = ::send(s.input, utf8.data() + done, utf8.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // Said at the job's end, with the command's status when it failed.
                lost_ = true;
                return false;
            }
            done += size_t(n);
        }
        break;
    case PrinterSetting::pdf:
        s.pager->add(utf8, s.pages);
        for (const auto& p : s.pages) s.pdf->page(p);
        s.pages.clear();
        break;
    }
    return error_.empty();
}

bool SettingPrinter::put(uint8_t byte) {
    if (setting_.kind == PrinterSetting::none || !error_.empty() || lost_) return false;
    if (!startjob()) return false;
    lastput_ = now_;
    // Any byte after a form feed clears this, so a printout of several pages stays one job while
    // its bytes keep coming.
    fed_ = byte == '\f';
    std::string out;
    // A held return is dropped before a line feed and sent before anything else: A CR LF becomes A
    // LF, while A CR B keeps its CR. Holding one sends nothing yet still counts as taken.
    if (cr_ && byte != '\n') out += '\r';
    cr_ = false;
    // A file and a command get Linux's line ends; a PDF's pager honours the return.
    if (byte == '\r' && setting_.kind != PrinterSetting::pdf) cr_ = true;
    else if (byte < 0x20 || byte == 0x7F) out += char(byte);
    else out += decodepage(activecodepage(), std::string_view(reinterpret_cast<const char*>(&byte), 1));
    return out.empty() || send(out);
}

void SettingPrinter::initialise() {
    if (injob_) endjob();
}

void SettingPrinter::tick(int64_t micros) {
    now_ = micros;
    // With a form feed taken at 5000000, a tick at 6900000 leaves the job open and one at 7000000
    // ends it. A job whose last byte is not a form feed is never ended here.
    if (injob_ && fed_ && now_ - lastput_ >= idlemicros) endjob();
}

void SettingPrinter::endjob() {
    if (!injob_) return;
    injob_ = false;
    // A return still held has no successor to decide it, so it goes out now, before the
    // destination is closed.
    if (cr_) send("\r");
    cr_ = fed_ = false;
    Sink& s = *sink_;
    switch (setting_.kind) {
    case PrinterSetting::none:
    case PrinterSetting::nowhere: break;
    case PrinterSetting::file:
        if (!s.file.commit()) fail("cannot print to " + setting_.path + ": " + s.file.reason());
        break;
    case PrinterSetting::command: {
        ::close(s.input);
        // The input is closed before the wait: a command that reads to the end of its input would
        // otherwise never exit, and the wait would never return.
        s.input = -1;
        int st = 0;
        while (::waitpid(s.child, &st, 0) < 0 && errno == EINTR) {}
        s.child = -1;
        // The command's own failure is reported ahead of the lost connection, being the likelier
        // cause. A command ended by a signal has no exit status to quote.
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
            fail("the printer's command " + setting_.argv[0] + " failed" +
                 (WIFEXITED(st) ? " with status " + std::to_string(WEXITSTATUS(st)) : std::string()));
        else if (lost_) fail("the printer's command " + setting_.argv[0] + " stopped taking the printout");
        lost_ = false;
        break;
    }
    case PrinterSetting::pdf: break;  // one document for the whole run, finished at the end
    }
    if (jobend) jobend();
}

bool SettingPrinter::finish() {
    endjob();
    Sink& s = *sink_;
    if (s.pdf) {
        // The pager may still hold a last, unfilled page, which has to reach the document before
        // it is finished.
        s.pager->end(s.pages);
        for (const auto& p : s.pages) s.pdf->page(p);
        s.pages.clear();
        if (!s.pdf->finish()) fail("cannot print to " + setting_.path + ": " + s.pdf->reason());
        s.pdf.reset();
    }
    return error_.empty();
}

}  // namespace tesk

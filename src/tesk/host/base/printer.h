/// \file
/// Where the PC's printer sends its paper, from the user's setting TESK_PRINTER:
///   (unset), "" or "none"   no printer: a program finds it not selected
///   |COMMAND ARGS...        each job into the command's standard input, e.g. "|lp -d office"
///   pdf:FILE                every page printed laid out in FILE, a PDF, at the program's end
///   FILE (or file:FILE)     each job added to the end of FILE
/// The command is split into words as a shell would split plain words (quotes and
/// backslashes as in sh), and run without a shell: no variable, wildcard or redirection
/// is ever expanded. The bytes are the PC's code page: a file and a command get UTF-8
/// with the PC's CR LF line ends as LF, a PDF the letters in its typeface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tesk/pc/host.h>

namespace tesk {

/// What a printer setting says.
struct PrinterSetting {
    /// Where the paper goes; `nowhere` is a printer that takes every byte and keeps none
    /// (a script's, whose transcript shows what was printed).
    enum Kind { none, file, command, pdf, nowhere } kind = none;  ///< which of them
    std::string path;                                             ///< the file or the PDF
    std::vector<std::string> argv;                                ///< the command and its arguments
    /// The setting's text read; false with why for a text that names nothing usable
    /// (an empty command, an unclosed quote).
    static bool parse(const std::string& text, PrinterSetting& out, std::string& why);
    /// TESK_PRINTER read (none when unset); false with why.
    static bool fromenvironment(PrinterSetting& out, std::string& why);
};

/// The printer a host offers, sending jobs where the setting says. A job starts at the
/// first byte printed and ends at a form feed followed by `idlemicros` with nothing
/// printed (tick tells the time), at initialise, or at the program's end (finish).
class SettingPrinter final : public Printer {
public:
    explicit SettingPrinter(PrinterSetting setting);  ///< a printer sending jobs where setting says
    ~SettingPrinter() override;                       ///< the job in hand ended, as at finish
    SettingPrinter(const SettingPrinter&) = delete;
    SettingPrinter& operator=(const SettingPrinter&) = delete;

    uint8_t status() override;
    bool put(uint8_t byte) override;
    void initialise() override;

    /// The host's clock, microseconds: a job idle long enough after a form feed is done.
    void tick(int64_t micros);
    /// The program has ended: the job done, a PDF finished. True when every job reached
    /// its destination; else error() says why.
    bool finish();
    /// Why printing failed, for the user ("" while it has not).
    const std::string& error() const { return error_; }
    /// Called with each printed piece in UTF-8 as it is taken (for a transcript).
    std::function<void(std::string_view)> echo;
    /// Called as each job ends, after its last piece.
    std::function<void()> jobend;

    /// Idle time that ends a job after a form feed.
    static constexpr int64_t idlemicros = 2'000000;

private:
    bool startjob();
    void endjob();
    bool send(std::string_view utf8);
    void fail(const std::string& why);

    PrinterSetting setting_;
    std::string error_;
    bool injob_ = false;
    bool cr_ = false;      // a carriage return held back, to see whether a line feed follows
    bool fed_ = false;     // the last byte was a form feed
    bool lost_ = false;    // the command stopped reading: the job is lost
    int64_t now_ = 0;      // the clock at the last tick
    int64_t lastput_ = 0;  // ... and at the last byte
    struct Sink;
    std::unique_ptr<Sink> sink_;
};

}  // namespace tesk

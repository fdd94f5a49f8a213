/// \file
/// Text on paper: the sheet's size from the user's setting or locale, and pages of
/// fixed-width text written as a PDF in a monospaced typeface that has the letters of
/// every code page (DejaVu Sans Mono), so columns line up as on a printer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

/// A sheet of paper, in points (1/72 inch).
struct PaperSize {
    const char* name = "A4";  ///< "A4" or "Letter"
    double width = 595.276;   ///< across, in points
    double height = 841.89;   ///< down, in points
};

/// A4 or Letter: TESK_PAPER ("a4" or "letter", any case) when set, else the locale's
/// country (LC_PAPER, LC_ALL or LANG: the United States, Canada, Mexico and a few more
/// use Letter), else A4.
PaperSize papersize();

/// Pages of text written as a PDF through the safe writer (files.h): either the whole
/// document is there once finish() says so, or the file is as it was.
class PdfPages {
public:
    /// Pages of `lines` lines of up to `columns` characters, the type sized to fit both.
    PdfPages(PaperSize paper, int lines, int columns);
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    /// False, with reason(), when path cannot be written.
    bool open(const std::string& path, const std::string& title);
    /// One page of lines, UTF-8; lines past the page's length are cut off.
    void page(const std::vector<std::string>& lines);
    /// Ends the document and puts it in place; false with reason().
    bool finish();
    /// Pages written so far.
    int pages() const { return pages_; }
    /// Why the last call failed.
    const std::string& reason() const { return reason_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    PaperSize paper_;
    int lines_, columns_;
    int pages_ = 0;
    std::string reason_;
};

/// Cuts printed text into pages as a printer does: a line feed ends a line, a form feed
/// the page, a carriage return goes back to the start of the line (what follows
/// overwrites it), a tab moves to the next multiple of 8, and a page is full at `lines`
/// lines; a line longer than `columns` goes on to the next. Takes UTF-8 text piece by
/// piece and hands over each page as it is done.
class TextPager {
public:
    /// Pages of `lines` lines of `columns` characters.
    TextPager(int lines, int columns) : lines_(lines), columns_(columns) {}
    /// Takes more text; whole pages go to `out` (UTF-8 lines).
    void add(std::string_view utf8, std::vector<std::vector<std::string>>& out);
    /// The last page, if anything is on it.
    void end(std::vector<std::vector<std::string>>& out);

private:
    void newline(std::vector<std::vector<std::string>>& out);
    void newpage(std::vector<std::vector<std::string>>& out);
    int lines_, columns_;
    std::vector<std::string> page_;
    std::u32string line_;
    size_t col_ = 0;
    bool started_ = false;  // something is on the page (a blank line counts)
};

}  // namespace tesk

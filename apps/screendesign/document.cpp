/*
 * Opens a design, a screen image or a form as one Document and writes it back in its own kind.
 * Whatever the kind, each screen is held as a page in doc.form.pages, and the page's image is what
 * saving works from: design text is made again from it in doc.codepage. opendocument settles the
 * kind and the code page, which documentbytes and savedocument then rely on. A form is written out
 * and parsed again by checkform before savedocument touches the disk.
 */
#include "document.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tesk/files/files.h>

namespace screendesign {

namespace {

constexpr size_t largest = 1 << 20;  // a design or form this big is not one

bool endswith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool formname(const std::string& path) { return endswith(lower(path), ".form"); }
bool imagename(const std::string& path) {
    const std::string p = lower(path);
    return endswith(p, ".s") || endswith(p, ".img") || endswith(p, ".scr") || endswith(p, ".bin");
}

// Whether the text's first statement is a form's "form TABLE" line.
bool looksform(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#') continue;
        // The first line that is neither blank nor a # comment decides. The blank after the word
        // is part of the match, so a longer word beginning with form does not count.
        return line.compare(b, 5, "form ") == 0;
    }
    return false;
}

std::string basename(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirname(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A bare name gives the current directory and /a.form gives /, so a slash and a file name can
    // be put after the result.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A table name from the file's name: lower-case letters, digits and single
// underscores, starting with a letter.
std::string tablename(const std::string& path) {
    std::string stem = basename(path);
    // A dot in first place does not start an extension, so .form keeps its stem and yields form.
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    std::string t;
    for (char c : lower(stem)) {
        const bool letter = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
        // Nothing is taken until the first letter, and a run of other characters becomes one
        // underscore: 2024 Client-List.form gives client_list.
        if (t.empty() && !letter) continue;
        if (letter || digit) t += c;
        else if (!t.empty() && t.back() != '_') t += '_';
        // The cut at 40 can fall just after an underscore, so trailing ones are removed after the
        // loop.
        if (t.size() == 40) break;
    }
    while (!t.empty() && t.back() == '_') t.pop_back();
    return t.empty() ? "cards" : t;
}

tesk::ScreenImage blankimage() {
    tesk::ScreenImage image;
    // A cell is two bytes, the character and then its attribute, hence the step of two.
    for (size_t i = 0; i < image.size(); i += 2) {
        image[i] = ' ';
        image[i + 1] = 0x07;
    }
    return image;
}

bool readfile(const std::string& path, std::string& bytes, std::string& error) {
    const tesk::ReadOutcome r = tesk::readwhole(path, largest, bytes);
    // Too large has its own message, as the file may be perfectly readable. error is left alone on
    // success.
    if (r.kind == tesk::ReadOutcome::toolarge) error = path + ": larger than 1 MiB: not a design, an image or a form";
    else if (!r) error = path + ": cannot read it: " + r.reason();
    return bool(r);
}

}  // namespace

const char* kindname(Kind k) {
    switch (k) {
    case Kind::design: return "design";
    case Kind::image: return "image";
    case Kind::form: return "form";
    }
    return "?";
}

bool opendocument(const std::string& path, Document& doc, std::string& error, int codepage) {
    // Starts afresh, so nothing of an earlier document remains. On failure doc may be partly
    // filled and should not be used.
    doc = Document{};
    doc.path = path;
    // 0 means the caller chose no page, and the Document's own default stands until the file or
    // its kind settles it.
    if (codepage) {
        doc.codepage = codepage;
        doc.pagechosen = true;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // A missing file is a new document, not an error; any other failure of stat is reported.
        if (errno != ENOENT) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        // With no contents to look at, the name alone decides, and one that is neither a form's
        // nor an image's starts a design.
        doc.kind = formname(path) ? Kind::form : imagename(path) ? Kind::image : Kind::design;
        if (doc.kind == Kind::form) {
            // A new form names the page it is given; without one, its designs are in
            // code page 437's codes and it runs in the clerk's page.
            doc.form.codepage = codepage;
            doc.form.pageline = codepage != 0;
            doc.codepage = codepage ? codepage : 437;
            doc.pagechosen = true;
        }
        cardfile::Page page;
        page.number = 1;
        page.image = blankimage();
        // The design text is made from the blank image, so the two agree from the start.
        page.design = tesk::showimage(page.image, doc.codepage);
        doc.form.pages.push_back(page);
        if (doc.kind == Kind::form) doc.form.table = tablename(path);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + ": a directory";
        return false;
    }
    doc.existed = true;
    std::string bytes;
    if (!readfile(path, bytes, error)) return false;
    // Either sign is enough: a form under another name is known by its first statement, and a
    // .form file is parsed as a form whatever it holds, so that its mistakes are reported as a
    // form's.
    if (formname(path) || looksform(bytes)) {
        doc.kind = Kind::form;
        std::vector<cardfile::FormError> errors;
        if (!cardfile::parseform(bytes, path, dirname(path), doc.form, errors)) {
            // One error a line, the last line break taken off again.
            for (const cardfile::FormError& e : errors) error += cardfile::describe(e) + "\n";
            if (!error.empty()) error.pop_back();
            return false;
        }
        // The form's own page, or 437, replaces a page given by the caller.
        doc.codepage = doc.form.codepage ? doc.form.codepage : 437;  // its designs' codes
        doc.pagechosen = true;
        return true;
    }
    cardfile::Page page;
    page.number = 1;
    tesk::DesignError derr;
    // A file of exactly an image's size with an image's name is taken as an image without being
    // compiled. Every other file is tried as a design first, and one of that size that fails to
    // compile is still taken as an image.
    const bool design = bytes.size() != page.image.size() || !imagename(path);
    int named = 437;  // a design names its page, or it is 437's
    if (design && tesk::compiledesign(bytes, page.image, named, derr)) {
        doc.kind = Kind::design;
        doc.codepage = named;
        doc.pagechosen = true;
    } else if (bytes.size() == page.image.size()) {
        doc.kind = Kind::image;
        // The copy fills the whole image, so nothing a failed compile may have left in it remains.
        std::memcpy(page.image.data(), bytes.data(), bytes.size());
    } else {
        // Reached only after a failed compile, as a file that skipped compiling has the image's
        // size and took the branch above; derr is therefore set.
        error = path + ":" + std::to_string(derr.line) + ":" + std::to_string(derr.column) + ": " + derr.message;
        return false;
    }
    page.design = tesk::showimage(page.image, doc.codepage);
    doc.form.pages.push_back(page);
    return true;
}

namespace {

// A form's page written inline: a form that names its page compiles its designs in it,
// so they need not name it again (a design file, read alone too, does).
std::string inlinedesign(const Document& doc, const tesk::ScreenImage& image) {
    std::string d = tesk::showimage(image, doc.codepage);
    // Erases through the first line break. Were there none, npos + 1 wraps to 0 and nothing is
    // erased.
    if (doc.form.pageline && d.rfind("codepage ", 0) == 0) d.erase(0, d.find('\n') + 1);
    return d;
}

}  // namespace

std::string documentbytes(const Document& doc) {
    switch (doc.kind) {
    // A design and an image are their first page, so pages must not be empty.
    case Kind::design: return tesk::showimage(doc.form.pages[0].image, doc.codepage);
    case Kind::image:
        return std::string(reinterpret_cast<const char*>(doc.form.pages[0].image.data()),
                           doc.form.pages[0].image.size());
    case Kind::form: {
        // Works on a copy, so doc keeps its pages as they are. A page with a design file keeps its
        // reference to it, and only inline pages get fresh text.
        cardfile::Form f = doc.form;
        for (cardfile::Page& p : f.pages)
            if (p.designfile.empty()) p.design = inlinedesign(doc, p.image);
        return cardfile::writeform(f);
    }
    }
    return {};
}

std::string checkform(const Document& doc) {
    if (doc.kind != Kind::form) return {};
    // Every page inline, so the check reads no design file.
    cardfile::Form f = doc.form;
    for (cardfile::Page& p : f.pages) {
        p.designfile.clear();
        p.design = inlinedesign(doc, p.image);
    }
    // Parsed into a form that is thrown away: only the errors matter. This is the parser
    // opendocument uses, so a form that passes here can be read back by it.
    cardfile::Form back;
    std::vector<cardfile::FormError> errors;
    if (cardfile::parseform(cardfile::writeform(f), basename(doc.path), dirname(doc.path), back, errors)) return {};
    std::string out;
    // The messages alone: their lines are of a file that was never written.
    for (const cardfile::FormError& e : errors) out += e.message + "\n";
    if (!out.empty()) out.pop_back();
    return out;
}

bool writeatomic(const std::string& path, const std::string& bytes, std::string& error) {
    std::string why;
    if (tesk::writewhole(path, bytes, why)) return true;
    error = path + ": " + why + ", not saved";
    return false;
}

bool savedocument(Document& doc, std::string& error) {
    if (doc.kind == Kind::form) {
        // Comes before any write, so a refused form leaves the design files as they were too.
        if (const std::string bad = checkform(doc); !bad.empty()) {
            // Only the first message is shown; when there is just one, find gives npos and substr
            // takes it whole.
            error = "The form would not run in cardfile: " + bad.substr(0, bad.find('\n'));
            return false;
        }
        for (cardfile::Page& p : doc.form.pages) {
            p.design = tesk::showimage(p.image, doc.codepage);
            if (p.designfile.empty()) continue;
            // A relative name is taken from the form's directory, not the current one, as
            // opendocument gives parseform that directory.
            const std::string file = p.designfile[0] == '/' ? p.designfile : dirname(doc.path) + "/" + p.designfile;
            if (!writeatomic(file, p.design, error)) return false;
        }
    }
    // Comes after the design files, so the form is written only once the files it names have been.
    if (!writeatomic(doc.path, documentbytes(doc), error)) return false;
    // Set only after a successful write, so a failed save leaves a new document marked as not yet
    // on disk.
    doc.existed = true;
    return true;
}

}  // namespace screendesign

#include "actions.h"

#include <iostream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <tesk/files/files.h>

#include "csvio.h"
#include "tableio.h"

namespace cardfile {

std::string counted(long n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many.empty() ? one + "s" : many);
}

int checkaction(const std::string& formpath, const Form& form) {
    std::cout << formpath << ": " << counted(long(form.fields.size()), "field") << " on "
              << counted(long(form.pages.size()), "page") << ", table " << form.table << ": good\n";
    return 0;
}

int checkdbaction(const std::string& dbpath) {
    const std::string wrong = checksqlite(dbpath);
    if (!wrong.empty()) {
        std::cerr << "cardfile: " << wrong << "\n";
        return 1;
    }
    std::cout << dbpath << ": every page checked: good\n";
    return 0;
}

bool isdbf(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = char(std::tolower(uint8_t(c)));
    return ext == ".dbf";
}

int importaction(const std::string& csv, const Form& form, Store& store, const std::string& dbpath,
                 const CellCheck& check, const ImportFrom& from) {
    std::vector<CsvProblem> problems;
    const bool dbf = isdbf(csv);
    try {
        long repeats = 0, deleted = 0;
        const long rows = dbf ? importdbf(csv, form, store, from.dbfcodepage, problems, repeats, deleted, check)
                          : !from.columns.empty()
                              ? importfixed(csv, from.columns, form, store, problems, repeats, check)
                              : importcsv(csv, form, store, problems, repeats, check);
        if (problems.empty()) {
            std::cout << csv << ": " << counted(rows, "record") << " added to " << withoutpassword(dbpath);
            if (repeats > 0)
                std::cout << "; " << counted(repeats, "of them repeats", "of them repeat")
                          << " a record stored before (an import always adds)";
            if (deleted > 0) std::cout << "; " << counted(deleted, "record") << " marked deleted left out";
            std::cout << "\n";
            return 0;
        }
    } catch (const StoreError& e) {
        problems.push_back({0, e.what()});
    }
    for (const CsvProblem& p : problems) {
        std::cerr << csv;
        // A table's rows are its records, by number; a text file's are its lines.
        if (p.line) std::cerr << (dbf ? ": record " : ":") << p.line;
        std::cerr << ": " << p.reason << "\n";
    }
    std::cerr << csv << ": refused; the database is as it was\n";
    return 1;
}

int exportaction(const std::string& csv, const Form& form, Store& store, int dbfcodepage) {
    std::string why;
    long rows = 0;
    try {
        int page = 0;
        if (isdbf(csv) ? exportdbf(csv, form, store, dbfcodepage, why, rows, page)
                       : exportcsv(csv, form, store, why, rows)) {
            std::cout << csv << ": " << counted(rows, "record") << " written";
            if (page == 65001)
                std::cout << " in UTF-8, as code page " << (form.codepage ? form.codepage : 437)
                          << " lacks characters they hold (a .cpg file beside it says so)";
            else if (page) std::cout << " in code page " << page;
            std::cout << "\n";
            return 0;
        }
    } catch (const StoreError& e) {
        why = e.what();
    }
    std::cerr << "cardfile: " << why << "\n";
    return 1;
}

int makeformaction(const std::string& dbf, const std::string& formpath, int codepage) {
    std::string path = formpath;
    if (path.empty()) {
        const size_t slash = dbf.rfind('/'), dot = dbf.rfind('.');
        path = (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? dbf : dbf.substr(0, dot)) +
               ".form";
    }
    std::string why, summary;
    const std::string text = makeform(dbf, codepage, why, summary);
    if (text.empty()) {
        std::cerr << "cardfile: " << why << "\n";
        return 1;
    }
    // Never over a file that is there, whatever it is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            std::cerr << "cardfile: " << path << " is there already; --make-form never writes over a file\n";
        else std::cerr << "cardfile: cannot write " << path << ": " << tesk::fileerror(errno) << "\n";
        return 1;
    }
    bool ok = true;
    for (size_t at = 0; ok && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) at += size_t(n);
    }
    const int error = errno;
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        std::cerr << "cardfile: cannot write " << path << ": " << tesk::fileerror(error) << "\n";
        return 1;
    }
    std::cout << path << ": " << summary << ", made for " << dbf << "\n";
    return 0;
}

}  // namespace cardfile

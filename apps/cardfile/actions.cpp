/*
 * Carries out the jobs the command line asks for besides the screen: checks, import, export and
 * writing a form file. cardfilemain picks one, hands it what it needs, such as a form already read
 * or an open store, and returns its status: 0 when done, 1 when not. Failures arrive as a reason
 * string, a list of problems or a StoreError, and are turned into messages here. The import and
 * the server check print the database's name only through withoutpassword, since it can be a
 * connection string.
 */
#include "actions.h"

#include <iostream>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <tesk/files/files.h>

#include "csvio.h"
#include "kinds.h"
#include "tableio.h"
#include "values.h"

namespace cardfile {

// An empty many means one with an s added: counted(2, "field") gives "2 fields" and counted(1,
// "field") "1 field". Zero takes the plural too.
std::string counted(long n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many.empty() ? one + "s" : many);
}

// Has nothing left to test: cardfilemain calls it only once readform has accepted the form, so it
// reports and returns 0.
int checkaction(const std::string& formpath, const Form& form) {
    std::cout << formpath << ": " << counted(long(form.fields.size()), "field") << " on "
              << counted(long(form.pages.size()), "page") << ", table " << form.table << ": good\n";
    return 0;
}

int checkdbaction(const std::string& dbpath) {
    // checksqlite answers with the reason for a failure, so an empty string means that the file
    // passed.
    const std::string wrong = checksqlite(dbpath);
    if (!wrong.empty()) {
        std::cerr << "cardfile: " << wrong << "\n";
        return 1;
    }
    std::cout << dbpath << ": every page checked: good\n";
    return 0;
}

// Goes on past bad values so that one run reports as many as it can. Messages gather in wrong and
// are printed together at the end; an empty list is what makes the check good.
int checkserveraction(const std::string& db, const Form& form) {
    std::vector<Column> columns;
    // Columns go in the order of the form's fields; the loop below relies on it when it pairs
    // r.values[i] with form.fields[i].
    for (const Field& f : form.fields) columns.push_back({f.name, numeric(f.kind), f.search});
    const std::string shown = withoutpassword(db);
    std::vector<std::string> wrong;
    long records = 0, bad = 0;
    try {
        // Opening checks the table's columns and their types.
        const std::unique_ptr<Store> store = openstore(db, form.table, columns);
        if (!store->hastable()) {
            std::cerr << "cardfile: " << shown << ": there is no table " << form.table << "\n";
            return 1;
        }
        store->each([&](const Record& r) {
            records++;
            for (size_t i = 0; i < form.fields.size(); i++) {
                const std::string why = checkstored(form.fields[i], r.values[i]);
                // bad goes up only for a refused value, because the test before it short-circuits.
                // The first ten get a message each and the rest are just counted, so 13 bad values
                // give ten messages and "and 3 more values the form refuses".
                if (!why.empty() && bad++ < 10)
                    wrong.push_back("record " + std::to_string(r.id) + ": " + form.fields[i].name + ": " + why);
            }
        });
        if (bad > 10) wrong.push_back("and " + counted(bad - 10, "more value") + " the form refuses");
        if (const std::string keys = store->audit(); !keys.empty()) wrong.push_back(keys);
    } catch (const StoreError& e) {
        // Joins what was already gathered, so values refused before the store failed are still
        // reported.
        wrong.push_back(e.what());
    }
    if (!wrong.empty()) {
        for (const std::string& w : wrong) std::cerr << "cardfile: " << shown << ": " << w << "\n";
        return 1;
    }
    std::cout << shown << ": table " << form.table << ", " << counted(records, "record") << " checked: good\n";
    return 0;
}

bool isdbf(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    // The cast to uint8_t matters: tolower is undefined for a negative char, which a byte above
    // 127 can be.
    for (char& c : ext) c = char(std::tolower(uint8_t(c)));
    return ext == ".dbf";
}

// Success is told by problems staying empty, not by the row count. A StoreError is put into the
// same list, so both kinds of refusal end in the loop at the bottom and return 1.
int importaction(const std::string& csv, const Form& form, Store& store, const std::string& dbpath,
                 const CellCheck& check, const ImportFrom& from) {
    std::vector<CsvProblem> problems;
    const bool dbf = isdbf(csv);
    // Another import into the table goes first; this one says that it waits.
    store.onwait([&](int seconds) {
        // Speaks at 1 second, then at 10, 20, 30 and so on, so a long wait doesn't fill the
        // screen.
        if (seconds == 1 || seconds % 10 == 0)
            std::cerr << csv << ": waiting for another import into " << form.table << " to end (" << seconds << " s)\n";
    });
    try {
        long repeats = 0, deleted = 0;
        bool rebuilt = false;
        // The .dbf extension is tried first and wins over columns; columns then mean fixed-width
        // text, and anything else is read as CSV.
        const long rows =
            dbf ? importdbf(csv, form, store, from.dbfcodepage, problems, repeats, deleted, check, &rebuilt)
            : !from.columns.empty() ? importfixed(csv, from.columns, form, store, problems, repeats, check, &rebuilt)
                                    : importcsv(csv, form, store, problems, repeats, check, &rebuilt);
        if (problems.empty()) {
            std::cout << csv << ": " << counted(rows, "record") << " added to " << withoutpassword(dbpath);
            if (repeats > 0)
                std::cout << "; " << counted(repeats, "of them repeats", "of them repeat")
                          << " a record stored before (an import always adds)";
            if (deleted > 0) std::cout << "; " << counted(deleted, "record") << " marked deleted left out";
            // Which way the indexes went: built after the load on a table nobody was
            // using, or kept up row by row so that clerks go on searching and saving.
            if (rebuilt) std::cout << "; the indexes built after the load";
            std::cout << "\n";
            return 0;
        }
    } catch (const StoreUnknown& e) {
        // Neither added nor refused may be said.
        std::cerr << csv << ": not known yet whether it was added: " << e.what() << "\n";
        // Leaves here because the closing line below says that the database is unchanged, which
        // isn't known in this case.
        return 1;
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
        // Stays 0 for a CSV file, which exportcsv writes without being given page, so no code page
        // is mentioned then.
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
        // Puts a store failure where the exporters leave their own reason, so one message below
        // serves both.
        why = e.what();
    }
    std::cerr << "cardfile: " << why << "\n";
    return 1;
}

int makeformaction(const std::string& dbf, const std::string& formpath, int codepage) {
    std::string path = formpath;
    if (path.empty()) {
        // A dot counts as the extension's only after the last slash: "old/cards.dbf" gives
        // "old/cards.form", while "v1.2/cards" keeps its whole name and gives "v1.2/cards.form".
        const size_t slash = dbf.rfind('/'), dot = dbf.rfind('.');
        path = (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? dbf : dbf.substr(0, dot)) +
               ".form";
    }
    std::string why, summary;
    const std::string text = makeform(dbf, codepage, why, summary);
    // makeform runs before the file is created, so a table it can't use leaves no empty form file
    // behind.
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
    // write may take fewer bytes than it was given, so at moves on by what was taken. A call
    // interrupted by a signal is tried again from the same place.
    for (size_t at = 0; ok && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) at += size_t(n);
    }
    const int error = errno;
    // Success is claimed only once every byte is written and fsync has passed.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    // The unfinished file is removed; left there, it would make the next run stop at EEXIST.
    if (!ok) {
        ::unlink(path.c_str());
        std::cerr << "cardfile: cannot write " << path << ": " << tesk::fileerror(error) << "\n";
        return 1;
    }
    std::cout << path << ": " << summary << ", made for " << dbf << "\n";
    return 0;
}

}  // namespace cardfile

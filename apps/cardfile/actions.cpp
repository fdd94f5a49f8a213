#include "actions.h"

#include <iostream>
#include <vector>

#include "csvio.h"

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

int importaction(const std::string& csv, const Form& form, Store& store, const std::string& dbpath,
                 const CellCheck& check) {
    std::vector<CsvProblem> problems;
    try {
        long repeats = 0;
        const long rows = importcsv(csv, form, store, problems, repeats, check);
        if (problems.empty()) {
            std::cout << csv << ": " << counted(rows, "record") << " added to " << withoutpassword(dbpath);
            if (repeats > 0)
                std::cout << "; " << counted(repeats, "of them repeats", "of them repeat")
                          << " a record stored before (an import always adds)";
            std::cout << "\n";
            return 0;
        }
    } catch (const StoreUnknown& e) {
        // Neither added nor refused may be said.
        std::cerr << csv << ": not known yet whether it was added: " << e.what() << "\n";
        return 1;
    } catch (const StoreError& e) {
        problems.push_back({0, e.what()});
    }
    for (const CsvProblem& p : problems) {
        std::cerr << csv;
        if (p.line) std::cerr << ":" << p.line;
        std::cerr << ": " << p.reason << "\n";
    }
    std::cerr << csv << ": refused; the database is as it was\n";
    return 1;
}

int exportaction(const std::string& csv, const Form& form, Store& store) {
    std::string why;
    long rows = 0;
    try {
        if (exportcsv(csv, form, store, why, rows)) {
            std::cout << csv << ": " << counted(rows, "record") << " written\n";
            return 0;
        }
    } catch (const StoreError& e) {
        why = e.what();
    }
    std::cerr << "cardfile: " << why << "\n";
    return 1;
}

}  // namespace cardfile

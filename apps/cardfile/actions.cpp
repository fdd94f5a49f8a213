#include "actions.h"

#include <iostream>
#include <memory>
#include <vector>

#include "csvio.h"
#include "kinds.h"
#include "values.h"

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

int checkserveraction(const std::string& db, const Form& form) {
    std::vector<Column> columns;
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
                if (!why.empty() && bad++ < 10)
                    wrong.push_back("record " + std::to_string(r.id) + ": " + form.fields[i].name + ": " + why);
            }
        });
        if (bad > 10) wrong.push_back("and " + counted(bad - 10, "more value") + " the form refuses");
        if (const std::string keys = store->audit(); !keys.empty()) wrong.push_back(keys);
    } catch (const StoreError& e) {
        wrong.push_back(e.what());
    }
    if (!wrong.empty()) {
        for (const std::string& w : wrong) std::cerr << "cardfile: " << shown << ": " << w << "\n";
        return 1;
    }
    std::cout << shown << ": table " << form.table << ", " << counted(records, "record") << " checked: good\n";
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

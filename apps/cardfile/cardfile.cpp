// cardfile's command line: what is asked for, checked, then done by its action.
#include "cardfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tesk/files/files.h>
#include <tesk/pc/pc.h>
#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>
#include <tesk/version.h>

#include "actions.h"
#include "choices.h"
#include "engine.h"
#include "formfile.h"
#include "reports.h"
#include "session.h"
#include "store.h"
#include "values.h"

namespace cardfile {

namespace {

const char usage[] =
    "usage: cardfile [--db DB] FORM             search, browse, edit, add and delete records\n"
    "       cardfile [--db DB] [--keep-unshown] --import CSV FORM\n"
    "                                             add the CSV file's rows as new records (always\n"
    "                                             added, even when the same as records stored);\n"
    "                                             --keep-unshown takes characters that the code page\n"
    "                                             the form names lacks, kept, shown as a stand-in\n"
    "       cardfile [--db DB] [--dbf-codepage N] [--columns PLACES] --import FILE FORM\n"
    "                                             the same from a dBase table (FILE.dbf, its memos\n"
    "                                             beside it) or fixed-width text (--columns \"name\n"
    "                                             1-20, city 21-38\", or the form's columns line)\n"
    "       cardfile [--db DB] --export CSV FORM  write every record to a CSV file (or FILE.dbf)\n"
    "       cardfile [--dbf-codepage N] --make-form FILE.dbf [FORM]\n"
    "                                             write a form file for a dBase table (FILE.form\n"
    "                                             unless named; never over a file)\n"
    "       cardfile [--db DB] --report NAME --to FILE FORM\n"
    "                                             print the form's report, labels or letter NAME\n"
    "                                             to FILE.pdf, FILE.csv or text (FILE.txt; - for\n"
    "                                             standard output)\n"
    "       cardfile --check FORM                 check the form file\n"
    "       cardfile [--db DB] --check-db FORM    check every page of a SQLite file, or the\n"
    "                                             server's table for the form, its values included\n"
    "       cardfile --help | --version\n"
    "DB is a SQLite file, made when missing (FORM with its extension replaced by .db\n"
    "unless --db names one), or a PostgreSQL server's database: postgresql://... or\n"
    "postgresql:KEY=VALUE..., with libpq's PG* settings. docs/cardfile.md tells the rest.\n";

std::string defaultdb(const std::string& form) {
    const size_t slash = form.rfind('/');
    const size_t dot = form.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return form + ".db";
    return form.substr(0, dot) + ".db";
}

// A form named bare that is not here: the installed sample of that name, if there is
// one, found beside the program as formdemo's images are.
std::string installedform(const std::string& form) {
    struct stat st {};
    if (form.find('/') != std::string::npos || ::stat(form.c_str(), &st) == 0) return form;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return form;
    std::string dir(self, size_t(n));
    dir.erase(dir.rfind('/') + 1);
    const std::string sample = dir + CARDFILE_SAMPLES + "/" + form;
    return ::stat(sample.c_str(), &st) == 0 ? sample : form;
}

// A code page --dbf-codepage names: the PC's, a Windows one, or UTF-8; 0 for none.
int dbfpagesetting(const std::string& n) {
    if (n == "utf8" || n == "UTF-8" || n == "utf-8" || n == "65001") return 65001;
    if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int page = std::stoi(n);
    return tesk::codepagechars(page) || (page >= 1250 && page <= 1258) ? page : 0;
}

std::vector<Column> columnsof(const Form& form) {
    std::vector<Column> c;
    for (const Field& f : form.fields) c.push_back({f.name, numeric(f.kind), f.search});
    return c;
}

// What the command line asks for.
struct Options {
    std::string db, csvin, csvout, formpath, makeform, columns, report, reportto;
    bool check = false, checkdb = false, keepunshown = false;
    int dbfpage = 0;
    int rest = 0;  // argv's first word after the form file
};

constexpr int goon = -1;  // the command line is read: on to what it asks

// The options up to the form file, each read as it comes; goon, or the status to end with
// (--help and --version answered).
int readoptions(int argc, char** argv, Options& o) {
    int i = 1;
    for (; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                std::cerr << "cardfile: " << a << (a == "--db" ? " needs a database" : " needs a file name") << "\n"
                          << usage;
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        }
        if (a == "--version") {
            std::cout << "cardfile " << TESK_VERSION << "\n";
            return 0;
        }
        if (a == "--check") o.check = true;
        else if (a == "--check-db") o.checkdb = true;
        else if (a == "--keep-unshown") o.keepunshown = true;
        else if (a == "--db") {
            if (!value(o.db)) return 2;
            // Nobody reads the password in the process list.
            const std::string title = withoutpassword(o.db);
            std::memset(argv[i], 0, o.db.size());
            std::memcpy(argv[i], title.data(), std::min(title.size(), o.db.size()));
        } else if (a == "--import") {
            if (!value(o.csvin)) return 2;
        } else if (a == "--export") {
            if (!value(o.csvout)) return 2;
        } else if (a == "--report") {
            if (a.empty() || i + 1 >= argc) {
                std::cerr << "cardfile: --report needs a report's name\n" << usage;
                return 2;
            }
            o.report = argv[++i];
        } else if (a == "--to") {
            if (!value(o.reportto)) return 2;
        } else if (a == "--make-form") {
            if (!value(o.makeform)) return 2;
        } else if (a == "--columns") {
            if (!value(o.columns)) return 2;
        } else if (a == "--dbf-codepage") {
            std::string n;
            if (!value(n)) return 2;
            o.dbfpage = dbfpagesetting(n);
            if (!o.dbfpage) {
                std::cerr << "cardfile: --dbf-codepage takes one of the PC's code pages (437, 850, 852, 857, 860, 863, "
                             "865, 866, 737), a Windows one (1250-1258) or utf8, not \""
                          << n << "\"\n";
                return 2;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << "cardfile: unknown option " << a << "\n" << usage;
            return 2;
        } else {
            o.formpath = a;
            i++;
            break;
        }
    }
    o.rest = i;
    return goon;
}

// The options together: what cannot be asked at once; goon, or the status to end with.
int checkoptions(int argc, char** argv, bool takesrest, const Options& o, ImportFrom& from) {
    const int i = o.rest;
    if (o.formpath.empty()) {
        std::cerr << "cardfile: no form file named\n" << usage;
        return 2;
    }
    if (i < argc &&
        (!takesrest || o.check || o.checkdb || !o.csvin.empty() || !o.csvout.empty() || !o.report.empty())) {
        std::cerr << "cardfile: unexpected " << argv[i] << " after the form file\n" << usage;
        return 2;
    }
    if (int(!o.csvin.empty()) + int(!o.csvout.empty()) + int(o.checkdb) + int(o.check) + int(!o.report.empty()) > 1) {
        std::cerr << "cardfile: --check, --check-db, --import, --export and --report are done one at a time\n";
        return 2;
    }
    if (o.report.empty() != o.reportto.empty()) {
        std::cerr << "cardfile: --report NAME and --to FILE go together\n" << usage;
        return 2;
    }
    if ((!o.columns.empty() || o.dbfpage) && o.csvin.empty() && !(o.dbfpage && isdbf(o.csvout))) {
        std::cerr << "cardfile: --columns and --dbf-codepage go with --import (--dbf-codepage with --export FILE.dbf "
                     "too)\n"
                  << usage;
        return 2;
    }
    from.dbfcodepage = o.dbfpage;
    if (!o.columns.empty()) {
        if (const std::string why = parsecolumns(o.columns, from.columns); !why.empty()) {
            std::cerr << "cardfile: --columns: " << why << "\n";
            return 2;
        }
    }
    if (o.keepunshown && o.csvin.empty()) {
        std::cerr << "cardfile: --keep-unshown goes with --import\n" << usage;
        return 2;
    }
    return goon;
}

using Lookups = std::vector<std::unique_ptr<Allowed>>;

// The choices' values and the lookups' stores, a field each: a form whose lists are missing
// is not run, nor its database made. goon, or the status to end with.
int openlookups(const Form& form, const std::string& formpath, const std::string& dbpath, bool importing,
                Lookups& allowed) {
    allowed.resize(form.fields.size());
    for (size_t f = 0; f < form.fields.size(); f++) {
        const Field& field = form.fields[f];
        if (field.kind == Kind::choice) allowed[f] = std::make_unique<Allowed>(field);
        if (field.kind != Kind::lookup) continue;
        // The other form's database, where its own cardfile keeps it.
        const std::string path = lookuppath(formpath, field);
        Form other;
        std::vector<FormError> theirs;
        if (!readform(path, other, theirs)) {
            std::cerr << "cardfile: " << field.name << " looks its values up in " << path << ", which has errors\n";
            return 1;
        }
        size_t column = 0;
        while (column < other.fields.size() && other.fields[column].name != field.lookupfield) column++;
        // On a server the other form is a table of the same database; else its file,
        // where its own cardfile keeps it.
        const bool server = isserver(dbpath);
        const std::string otherdb = server ? dbpath : defaultdb(path);
        struct stat st {};
        if (!server && ::stat(otherdb.c_str(), &st) != 0) {
            std::cerr << "cardfile: " << field.name << " looks its values up in " << otherdb
                      << ", which is missing (run cardfile " << path << " to make it)\n";
            return 1;
        }
        try {
            std::unique_ptr<Store> values = openstore(otherdb, other.table, columnsof(other));
            if (server && !values->hastable()) {
                std::cerr << "cardfile: " << field.name << " looks its values up in the table " << other.table << " of "
                          << withoutpassword(dbpath)
                          << ", which is missing (import its records first: cardfile --db DB --import CSV " << path
                          << ")\n";
                return 1;
            }
            if (!importing) values->refold();
            allowed[f] = std::make_unique<Allowed>(std::move(values), column);
        } catch (const StoreError& e) {
            std::cerr << "cardfile: " << withoutpassword(otherdb) << ": " << e.what() << "\n";
            return 1;
        }
    }
    return goon;
}

// What an import asks of a cell besides its field's rule: a character the form's page
// lacks is refused (unless kept), and a lookup's value must be one of the other form's, as
// typing it would.
CellCheck importcheck(const Form& form, const Lookups& allowed, bool keepunshown) {
    return [&form, &allowed, keepunshown](size_t f, std::string& v) -> std::string {
        const Field& field = form.fields[f];
        if (const char32_t c = keepunshown || !form.codepage ? 0 : unshown(form.codepage, v, field.lines > 0)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
            std::string shown;
            if (c >= 0x20 && c != tesk::badutf8) tesk::pututf8(shown, c);
            return "\"" + v + "\": " + (shown.empty() ? "" : shown + " (") + code + (shown.empty() ? "" : ")") +
                   " is not in the form's code page " + std::to_string(form.codepage) +
                   " (--keep-unshown imports it as it is)";
        }
        const Allowed* a = allowed[f].get();
        if (form.fields[f].kind != Kind::lookup || !a) return "";
        // Kept as the other form spells it, as the screen keeps it.
        if (const auto kept = a->find(v)) {
            v = *kept;
            return "";
        }
        std::string near;
        for (const std::string& n : a->nearest(v, 3)) near += (near.empty() ? "" : ", ") + n;
        return "\"" + v + "\" is not one of the " + form.fields[f].name + " values" +
               (near.empty() ? "" : " (nearest: " + near + ")");
    };
}

}  // namespace

int cardfilemain(int argc, char** argv, tesk::Runner runner, bool takesrest) {
    if (argc < 2) {
        std::cerr << usage;
        return 2;
    }
    Options o;
    if (const int status = readoptions(argc, argv, o); status != goon) return status;
    if (!o.makeform.empty()) {
        if (o.rest < argc || o.check || o.checkdb || !o.csvin.empty() || !o.csvout.empty() || !o.db.empty() ||
            !o.columns.empty()) {
            std::cerr << "cardfile: --make-form takes a dBase table and, after it, the form file to write alone\n"
                      << usage;
            return 2;
        }
        return makeformaction(o.makeform, o.formpath, o.dbfpage);
    }
    ImportFrom from;
    if (const int status = checkoptions(argc, argv, takesrest, o, from); status != goon) return status;
    // Past the file-size limit the database and the export fail as on a full disk.
    tesk::nosizesignal();
    // An installed sample's records go beside the clerk, not into the shared folder.
    const std::string formpath = installedform(o.formpath);
    if (o.db.empty() && formpath != o.formpath) o.db = defaultdb(o.formpath);
    Form form;
    std::vector<FormError> errors;
    if (!readform(formpath, form, errors)) {
        for (const FormError& e : errors) std::cerr << describe(e) << "\n";
        std::cerr << formpath << ": " << counted(long(errors.size()), "error") << "; nothing was run\n";
        return 1;
    }
    if (o.check) return checkaction(formpath, form);
    const std::string dbpath = o.db.empty() ? defaultdb(formpath) : o.db;
    if (o.checkdb) return isserver(dbpath) ? checkserveraction(dbpath, form) : checkdbaction(dbpath);

    Lookups allowed;
    if (const int status = openlookups(form, formpath, dbpath, !o.csvin.empty(), allowed); status != goon)
        return status;
    std::unique_ptr<Store> store;
    try {
        store = openstore(dbpath, form.table, columnsof(form));
        // A search finds by the folded copies: made again first if an earlier fold made
        // them. An import does so in its own transaction; an export has no need.
        if (o.csvin.empty() && o.csvout.empty() && o.report.empty()) store->refold();
    } catch (const StoreError& e) {
        // A file's messages name it already; a server's say which database, secrets cut.
        std::cerr << "cardfile: " << (isserver(dbpath) ? withoutpassword(dbpath) + ": " : "") << e.what() << "\n";
        return 1;
    }
    if (!o.csvin.empty()) {
        // A form that names its page holds what is typed to it, and the capitals are its
        // own. One that names none is shown in each clerk's page: nothing is refused.
        if (form.codepage) tesk::setcodepage(form.codepage);
        // Fixed-width text by the form's columns, unless the file is a CSV or a table.
        if (from.columns.empty() && !isdbf(o.csvin) &&
            (o.csvin.size() < 4 || o.csvin.substr(o.csvin.size() - 4) != ".csv"))
            from.columns = form.columns;
        return importaction(o.csvin, form, *store, dbpath, importcheck(form, allowed, o.keepunshown), from);
    }
    if (!o.csvout.empty()) return exportaction(o.csvout, form, *store, o.dbfpage);
    if (!o.report.empty()) return reportaction(o.report, o.reportto, form, *store);
    return runsession(std::move(form), std::move(store), std::move(allowed), runner, argc, argv, o.rest);
}

}  // namespace cardfile

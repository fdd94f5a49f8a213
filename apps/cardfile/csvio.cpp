#include "csvio.h"

#include <csv.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "values.h"

#include <tesk/files/files.h>

namespace cardfile {

namespace {

// RFC 4180 keeps blanks around a value; libcsv would trim them.
int nospace(unsigned char) { return 0; }

constexpr long maxproblems = 1000;  // kept for the report; the rest are only counted

struct Reader : RowSink {
    Reader(const Form& f, std::vector<CsvProblem>& p, const CellCheck& c) : form(f), problems(p), check(c) {}
    const Form& form;
    Store::Batch* batch = nullptr;
    std::vector<CsvProblem>& problems;
    const CellCheck& check;
    std::vector<std::string> cells;
    std::vector<int> columnfield;  // field index of each CSV column, from the header
    long line = 1;                 // the line being fed
    long rowline = 1;              // where the current row started
    bool inheader = true;
    long rows = 0;
    long bad = 0;
    std::unordered_set<size_t> stored;  // the records there before, hashed: a word each
    long repeats = 0;
    std::exception_ptr failure = nullptr;  // the engine's, kept out of libcsv's C frames

    void problem(long at, std::string why) override {
        bad++;
        if (long(problems.size()) < maxproblems) problems.push_back({at, std::move(why)});
    }

    void columns(std::vector<int> fields) override {
        columnfield = std::move(fields);
        inheader = false;
    }

    void header(const std::vector<std::string>& names, long at) override {
        cells = names;
        rowline = at;
        endheader();
    }

    void row(std::vector<std::string>& values, long at) override {
        cells.swap(values);
        rowline = at;
        endrow();
        cells.swap(values);
    }

    void endheader() {
        std::map<int, int> seen;
        std::string names;
        for (const Field& f : form.fields) names += (names.empty() ? "" : " ") + f.name;
        for (size_t c = 0; c < cells.size(); c++) {
            // Field names are lower case; a header written in capitals still names them.
            std::string name = cells[c];
            for (char& ch : name) ch = char(std::tolower(uint8_t(ch)));
            int found = -1;
            for (size_t i = 0; i < form.fields.size(); i++)
                if (form.fields[i].name == name) found = int(i);
            if (found < 0) problem(rowline, "unknown column \"" + cells[c] + "\" (the form's fields: " + names + ")");
            else if (seen.count(found)) problem(rowline, "column \"" + cells[c] + "\" a second time");
            seen[found] = 1;
            columnfield.push_back(found);
        }
        inheader = false;
    }

    void endrow() {
        if (inheader) return endheader();
        // A blank last line is no row.
        if (cells.size() == 1 && cells[0].empty()) return;
        if (cells.size() != columnfield.size()) {
            problem(rowline, std::to_string(cells.size()) + " columns where the header has " +
                                 std::to_string(columnfield.size()));
            return;
        }
        std::vector<Value> values(form.fields.size());
        bool ok = true;
        for (size_t c = 0; c < cells.size(); c++) {
            const int i = columnfield[size_t(c)];
            if (i < 0) continue;
            const Field& f = form.fields[size_t(i)];
            std::string why, kept = cells[c];
            bool good = fromcsv(f, cells[c], values[size_t(i)], why);
            if (good && check && !kept.empty() && !(why = check(size_t(i), kept)).empty()) good = false;
            if (good && kept != cells[c]) good = fromcsv(f, kept, values[size_t(i)], why);  // as the check spells it
            if (!good) {
                problem(rowline, form.fields[size_t(i)].name + ": " + why);
                ok = false;
            }
        }
        for (size_t i = 0; i < form.fields.size(); i++)
            if (form.fields[i].required && std::holds_alternative<std::monostate>(values[i])) {
                problem(rowline, form.fields[i].name + ": a value is required");
                ok = false;
            }
        if (!ok) return;
        // Computed amounts are worked out as the screen works them out, never taken on
        // trust, and held to the same rule as a typed amount.
        for (size_t i = 0; i < form.fields.size(); i++) {
            const Field& f = form.fields[i];
            if (f.kind != Kind::computed) continue;
            values[i] = termsum(form, f, values);
            if (const std::string why = checkstored(f, values[i]); !why.empty()) {
                problem(rowline, f.name + ": worked out as " + tocsv(f, values[i]) + ", " + why);
                return;
            }
        }
        rows++;
        if (!stored.empty() && stored.count(key(values))) repeats++;  // no key made for an empty table
        if (bad == 0) batch->add(values);
    }

    // A record's values hashed, to tell one already stored; a rare collision only
    // miscounts the repeats told.
    size_t key(const std::vector<Value>& values) const {
        std::string k;
        for (size_t i = 0; i < form.fields.size(); i++) {
            k += tocsv(form.fields[i], values[i]);
            k += '\0';
        }
        return std::hash<std::string>{}(k);
    }
};

void onfield(void* data, size_t n, void* r) {
    auto* rd = static_cast<Reader*>(r);
    rd->cells.emplace_back(data ? static_cast<const char*>(data) : "", data ? n : 0);
}

void onrow(int, void* r) {
    auto* rd = static_cast<Reader*>(r);
    if (!rd->failure) {
        try {
            rd->endrow();
        } catch (...) {
            rd->failure = std::current_exception();
        }
    }
    rd->cells.clear();
    // Each line is fed on its own, so a row ends on the line being fed.
    rd->rowline = rd->line + 1;
}

// An import's end, whatever its rows came from: the problems summed up, and the batch
// committed only when there were none.
long finish(Reader& rd, Store::Batch& batch, std::vector<CsvProblem>& problems, long& repeats, bool* rebuilt) {
    if (rd.inheader && rd.bad == 0) rd.problem(1, "no header row of field names");
    if (rd.bad > long(problems.size()))
        problems.push_back({0, "and " + std::to_string(rd.bad - long(problems.size())) + " more"});
    if (rd.bad > 0) return 0;  // the batch goes without a commit: nothing was added
    batch.commit();
    if (rebuilt) *rebuilt = batch.rebuilt();
    repeats = rd.repeats;
    return rd.rows;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

long importcsv(const std::string& path, const Form& form, Store& store, std::vector<CsvProblem>& problems,
               long& repeats, const CellCheck& check, bool* rebuilt) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) {
        problems.push_back({0, "cannot read " + path});
        return 0;
    }
    // About as many rows as lines, for the engine to prepare for.
    long lines = 0;
    {
        static char chunk[1 << 16];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;)
            for (const char* p = chunk; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(chunk + got - p))));
                 p++)
                lines++;
        std::rewind(in.get());
    }
    // The records there before are read first: an engine may stream the batch over the
    // one connection it reads on.
    Reader rd(form, problems, check);
    store.each([&](const Record& r) { rd.stored.insert(rd.key(r.values)); });
    std::unique_ptr<Store::Batch> batch = store.batch(lines);
    rd.batch = batch.get();
    csv_parser p;
    csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL);
    csv_set_space_func(&p, nospace);
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> parser(&p, csv_free);
    // Fed a line at a time, so that a row is known by the line it starts on.
    char* buf = nullptr;
    const std::unique_ptr<char*, void (*)(char**)> line(&buf, [](char** b) { std::free(*b); });
    size_t cap = 0;
    bool first = true;
    bool failed = false;
    for (ssize_t got; !rd.failure && (got = ::getline(&buf, &cap, in.get())) > 0;) {
        const char* s = buf;
        size_t n = size_t(got);
        if (first && n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0) s += 3, n -= 3;  // a byte-order mark
        first = false;
        if (csv_parse(&p, s, n, onfield, onrow, &rd) != n) {
            rd.problem(rd.rowline, std::string("not CSV: ") + csv_strerror(csv_error(&p)));
            failed = true;
            break;
        }
        rd.line++;
    }
    if (!failed && !rd.failure && csv_fini(&p, onfield, onrow, &rd) != 0)
        rd.problem(rd.rowline, "not CSV: a quoted value is never closed");
    if (rd.failure) std::rethrow_exception(rd.failure);
    if (std::ferror(in.get())) rd.problem(rd.line, "the file could not be read to its end");
    return finish(rd, *batch, problems, repeats, rebuilt);
}

long importrows(const Form& form, Store& store, std::vector<CsvProblem>& problems, long& repeats,
                const CellCheck& check, long expected, const std::function<void(RowSink&)>& feed, bool* rebuilt) {
    Reader rd(form, problems, check);
    store.each([&](const Record& r) { rd.stored.insert(rd.key(r.values)); });
    std::unique_ptr<Store::Batch> batch = store.batch(expected);
    rd.batch = batch.get();
    feed(rd);
    return finish(rd, *batch, problems, repeats, rebuilt);
}

bool exportcsv(const std::string& path, const Form& form, Store& store, std::string& why, long& rows) {
    tesk::FileWriter out;
    if (!out.open(path)) {
        why = "cannot write " + path + ": " + out.reason();
        return false;
    }
    rows = 0;
    std::string buf;
    auto cell = [&](const std::string& s, bool first) {
        if (!first) buf += ',';
        // Quoted only when the value needs it, as people write CSV by hand.
        if (s.find_first_of(",\"\r\n") == std::string::npos && (s.empty() || (s.front() != ' ' && s.back() != ' '))) {
            buf += s;
            return;
        }
        buf += '"';
        for (const char c : s) {
            if (c == '"') buf += '"';
            buf += c;
        }
        buf += '"';
    };
    bool ok = true;
    auto endrow = [&] {
        buf += "\r\n";
        if (buf.size() >= 1 << 16) {
            ok = ok && out.write(buf);
            buf.clear();
        }
    };
    for (size_t i = 0; i < form.fields.size(); i++) cell(form.fields[i].name, i == 0);
    endrow();
    store.each([&](const Record& r) {
        if (!ok) return;
        for (size_t i = 0; i < form.fields.size(); i++) cell(tocsv(form.fields[i], r.values[i]), i == 0);
        endrow();
        rows++;
    });
    if (!(ok && out.write(buf) && out.commit())) {
        why = "cannot write " + path + ": " + out.reason();
        return false;
    }
    return true;
}

}  // namespace cardfile

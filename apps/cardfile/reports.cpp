/*
 * Turns a form's report and the store's records into pages of text, a PDF or CSV rows. planof
 * changes the report's names into field indexes and sort keys, and eachselected streams the
 * matching records. For a list, walk turns that stream into group and total events, which
 * ListPages sets on pages and CsvRows writes as rows; labels and letters take the records
 * directly. layout runs the pass twice, first to count pages and then to deliver them with the
 * count known. writereport picks the output by the path's ending, and reportaction wraps it for
 * the command line.
 */
#include "reports.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <tesk/files/files.h>
#include <tesk/paper/paper.h>
#include <tesk/text/cp437.h>

#include "fold.h"
#include "values.h"

namespace cardfile {

namespace {

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (binary 10xxxxxx): an e with
// an acute accent is two bytes and counts as 1.
size_t chars(const std::string& s) {
    size_t n = 0;
    for (const char c : s) n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

// Cut to width characters, padded on the right (or on the left, right-aligned).
std::string fit(const std::string& s, size_t width, bool right = false) {
    std::string out;
    size_t n = 0, at = 0;
    while (at < s.size() && n < width) {
        // Takes a lead byte with its continuation bytes, so that a cut does not split a character.
        size_t next = at + 1;
        while (next < s.size() && (uint8_t(s[next]) & 0xC0) == 0x80) next++;
        out.append(s, at, next - at);
        at = next;
        n++;
    }
    // n stops at width, so the difference cannot wrap below zero. "ab" in 5 becomes "ab" and three
    // blanks, or three blanks and "ab" when right-aligned.
    const std::string pad(width - n, ' ');
    return right ? pad + out : out + pad;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The local date as MM/DD/YYYY, ten characters; reportwidth counts on that length for the header.
std::string datetext(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

// Gives fields.size() for a name the form lacks. Callers that may meet such a name compare first;
// planof uses the index at once for the selection and grouping, so those names have to be the
// form's own.
size_t indexof(const Form& form, const std::string& name) {
    for (size_t i = 0; i < form.fields.size(); i++)
        if (form.fields[i].name == name) return i;
    return form.fields.size();
}

// A digits field is not among these; it is set right when the report sums it, see summed().
bool rightaligned(const Field& f) { return f.kind == Kind::money || f.kind == Kind::computed; }

// A place's value: a field's as written in CSV, or the report's own.
using Places = std::function<std::string(const std::string&)>;
// Replaces the {name} places in text. What value() returns is appended and not looked at again, so
// braces inside a record's data stay as they are.
std::string fill(const std::string& text, const Places& value) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t open = text.find('{', at);
        if (open == std::string::npos) {
            out.append(text, at);
            break;
        }
        const size_t close = text.find('}', open);
        out.append(text, at, open - at);
        // A brace that is not closed is ordinary text, copied with the rest.
        if (close == std::string::npos) {
            out.append(text, open);
            break;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        // placesin decides whether the braces hold a place; if not, they are copied with their
        // content.
        const std::vector<std::string> named = placesin("{" + name + "}");
        out += named.empty() ? text.substr(open, close - open + 1) : value(name);
        at = close + 1;
    }
    return out;
}

// The function returned refers to form and rec, so it must not be kept beyond the record it was
// made for; the date is copied.
Places recordplaces(const Form& form, const Record& rec, const std::string& date) {
    return [&form, &rec, date](const std::string& name) {
        // Tested before the fields, so it wins over a field of the same name.
        if (name == "date") return date;
        const size_t i = indexof(form, name);
        return i < form.fields.size() ? tocsv(form.fields[i], rec.values[i]) : std::string();
    };
}

// What the engine is asked for, and what is left to check as the records come.
struct Plan {
    std::vector<Criterion> criteria;
    std::vector<SortKey> keys;
    // SIZE_MAX stands for none, here and in group.
    size_t filter = SIZE_MAX;  // a field that is not searched, held to the prefix here
    std::string prefix;        // folded
    size_t group = SIZE_MAX;
    // In the order of the report's own columns and sums: the pages use one index for both lists.
    std::vector<size_t> columns, sums;
    // One flag for each of the form's fields, by field index.
    std::vector<bool> read;  // the fields the pass reads: what it shows, sums, groups and checks
};

// counting: the pass that counts the pages, which reads only what decides their breaks.
Plan planof(const Form& form, const Report& r, bool counting) {
    Plan p;
    if (!r.selectfield.empty()) {
        const size_t i = indexof(form, r.selectfield);
        // A searched field is left to the engine; another is read and tested record by record in
        // eachselected.
        if (form.fields[i].search) p.criteria.push_back({i, fold(r.selectprefix)});
        else {
            p.filter = i;
            p.prefix = fold(r.selectprefix);
        }
    }
    if (!r.group.empty()) {
        p.group = indexof(form, r.group);
        // The group is the first sort key, so that its records arrive together; walk starts a new
        // group whenever the value changes.
        p.keys.push_back({p.group, false});
    }
    for (const ReportOrder& o : r.order) {
        const size_t i = indexof(form, o.field);
        // When the order begins with the group's field, it just sets that key's direction. Grouped
        // by state and ordered by state descending, then name, the keys are state descending and
        // name, not state twice.
        if (i != p.group || p.keys.size() > 1) p.keys.push_back({i, o.descending});
        else p.keys[0].descending = o.descending;
    }
    for (const ReportColumn& c : r.columns) p.columns.push_back(indexof(form, c.field));
    for (const std::string& s : r.sums) p.sums.push_back(indexof(form, s));
    p.read.assign(form.fields.size(), false);
    if (p.filter != SIZE_MAX) p.read[p.filter] = true;
    if (p.group != SIZE_MAX) p.read[p.group] = true;
    // A letter's values may hold line ends (a note), which move its page breaks.
    if (!counting || r.kind == Report::letter) {
        // A counting pass over a list or labels skips this, so its records are good for counting
        // and not for showing.
        for (const size_t c : p.columns) p.read[c] = true;
        for (const size_t c : p.sums) p.read[c] = true;
        // Labels and letters name their fields inside the text, so the places there are looked up
        // too; one that is no field, such as the date, is passed over.
        std::vector<std::string> texts = r.lines;
        texts.push_back(r.text);
        for (const std::string& t : texts)
            for (const std::string& place : placesin(t))
                if (const size_t i = indexof(form, place); i < form.fields.size()) p.read[i] = true;
    }
    return p;
}

void eachselected(const Form& form, const Plan& p, Store& store, const std::function<void(const Record&)>& f) {
    // The filter's prefix was folded in planof and the value is folded here, so both sides compare
    // alike; rfind from 0 tests the start alone.
    store.sorted(p.criteria, p.keys, p.read, [&](const Record& rec) {
        if (p.filter != SIZE_MAX && fold(tocsv(form.fields[p.filter], rec.values[p.filter])).rfind(p.prefix, 0) != 0)
            return;
        f(rec);
    });
}

// A value summed: cents for money, the number for digits; blank or not a number is 0.
int64_t amount(const Value& v) {
    if (const auto* n = std::get_if<int64_t>(&v)) return *n;
    if (const auto* t = std::get_if<std::string>(&v)) {
        // Eighteen digits fit in 64 bits whatever they are; nineteen may not, so a longer number
        // counts as 0.
        if (t->empty() || t->find_first_not_of("0123456789") != std::string::npos || t->size() > 18) return 0;
        return std::strtoll(t->c_str(), nullptr, 10);
    }
    return 0;
}

// A digits value is text in the record, but its sum is a number, so it is written directly; other
// kinds go through tocsv as their own values do.
std::string amounttext(const Field& f, int64_t sum) {
    return f.kind == Kind::digits ? std::to_string(sum) : tocsv(f, Value(sum));
}

std::string counted(long n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

// The walk of a list report: its records in order, each group's start and end, the total.
struct ListEvents {
    virtual ~ListEvents() = default;
    // For a grouped report the calls come as heading, rows, groupend for one group after another,
    // then total once. Without a group there are just rows and the total. The sums are in the
    // order of Plan::sums.
    virtual void heading(const std::string& value) = 0;
    virtual void row(const Record& rec) = 0;
    virtual void groupend(const std::string& value, long count, const std::vector<int64_t>& sums) = 0;
    virtual void total(long count, const std::vector<int64_t>& sums) = 0;
};

void walk(const Form& form, const Plan& p, Store& store, ListEvents& e) {
    std::vector<int64_t> groupsums(p.sums.size()), totals(p.sums.size());
    long groupcount = 0, count = 0;
    std::string groupkey, groupvalue;
    // A flag rather than a test for an empty key: a blank value is a group too, and must get its
    // heading when it comes first.
    bool ingroup = false;
    eachselected(form, p, store, [&](const Record& rec) {
        if (p.group != SIZE_MAX) {
            const Field& g = form.fields[p.group];
            std::string value = tocsv(g, rec.values[p.group]);
            // The engine orders a searched field by its fold: a group is one folded value.
            std::string key = g.search ? fold(value) : value;
            if (!ingroup || key != groupkey) {
                // The old group has to be closed before its sums and count are cleared for the new
                // one.
                if (ingroup) e.groupend(groupvalue, groupcount, groupsums);
                std::fill(groupsums.begin(), groupsums.end(), 0);
                groupcount = 0;
                groupkey = std::move(key);
                groupvalue = std::move(value);
                ingroup = true;
                e.heading(groupvalue);
            }
        }
        for (size_t s = 0; s < p.sums.size(); s++) {
            const int64_t a = amount(rec.values[p.sums[s]]);
            groupsums[s] += a;
            totals[s] += a;
        }
        groupcount++;
        count++;
        e.row(rec);
    });
    // No later record closes the last group. With no records there is no group, but the total
    // still comes, with zeros.
    if (ingroup) e.groupend(groupvalue, groupcount, groupsums);
    e.total(count, totals);
}

// Pages of a list report: header, column headings, the body, the footer at the foot.
class ListPages final : public ListEvents {
public:
    ListPages(const Form& form, const Report& r, const Plan& p, std::string date, int pages, bool counting,
              const std::function<void(const ReportPage&)>& f)
        : form_(form),
          r_(r),
          p_(p),
          date_(std::move(date)),
          pages_(pages),
          counting_(counting),
          f_(f),
          width_(size_t(reportwidth(r))),
          body_(std::max(r.length - 6, 1)) {}

    void heading(const std::string& value) override {
        // A heading and at least a record on the same page.
        ingroup_ = false;
        // The 3 are a blank, the heading and one record. On a body of 60, a heading after 57 lines
        // stays (60); after 58 it would need 61, so the page is marked full and the next add()
        // turns it.
        if (lines_ && lines_ + 3 > body_) lines_ = body_;
        if (lines_) add("");
        // Set while ingroup_ is still false, so that a page turned by the heading itself does not
        // claim to continue a group.
        groupvalue_ = value;
        add(counting_ ? "" : groupname() + ": " + value);
        ingroup_ = true;
    }
    void row(const Record& rec) override {
        // A record takes one line whatever it holds, so counting needs no text.
        if (counting_) return add("");
        std::string l;
        for (size_t c = 0; c < p_.columns.size(); c++) {
            const Field& f = form_.fields[p_.columns[c]];
            if (c) l += ' ';
            const std::string v = tocsv(f, rec.values[p_.columns[c]]);
            const size_t w = size_t(r_.columns[c].width);
            // An amount too wide for its column is never shown cut: stars say so.
            const bool right = rightaligned(f) || summed(p_.columns[c]);
            // In a column of 6, the amount 1234.50 shows as six stars, while a name of seven
            // letters loses its last.
            l += right && chars(v) > w ? std::string(w, '*') : fit(v, w, right);
        }
        add(trimmed(l));
    }
    void groupend(const std::string& value, long count, const std::vector<int64_t>& sums) override {
        // ingroup_ is still true here, so a total pushed to a new page stands under the group's
        // "(continued)" line.
        summary("Total for " + value + ": " + counted(count), sums, '-');
    }
    void total(long count, const std::vector<int64_t>& sums) override {
        // The grand total belongs to no group and must not be put under the last one's name.
        ingroup_ = false;
        if (lines_) add("");
        summary("Grand total: " + counted(count), sums, '=');
        // add() sends a page when a further line needs room, so the last page is still waiting
        // here.
        if (lines_ || page_ == 0) newpage();
    }

private:
    // A summed digits field is set right too, its figures under its sum's.
    bool summed(size_t field) const { return std::find(p_.sums.begin(), p_.sums.end(), field) != p_.sums.end(); }

    // The column's heading when the group's field is shown, otherwise the field's name with a
    // capital. Needs a report with a group, since it changes the name's first character.
    std::string groupname() const {
        for (const ReportColumn& c : r_.columns)
            if (c.field == r_.group) return c.heading;
        std::string name = r_.group;
        name[0] = char(std::toupper(uint8_t(name[0])));
        return name;
    }

    // A rule under the summed columns, then the words and the sums on one line, or on two
    // where the words would run into the first sum.
    void summary(const std::string& words, const std::vector<int64_t>& sums, char rule) {
        if (lines_ + 2 > body_) lines_ = body_;  // the rule and the sums together, on the next page
        // Two rows of blanks as wide as the report; the sums and rules are written into them by
        // column position.
        std::string line(width_, ' '), rules(width_, ' ');
        // The leftmost column a sum reaches; width_ means that no sum has a column.
        size_t firstsum = width_, extra = 0;
        std::string after;
        for (size_t s = 0; s < p_.sums.size(); s++) {
            const Field& f = form_.fields[p_.sums[s]];
            const std::string text = amounttext(f, sums[s]);
            size_t at = 0;
            bool shown = false;
            for (size_t c = 0; c < p_.columns.size(); c++) {
                const size_t w = size_t(r_.columns[c].width);
                if (p_.columns[c] == p_.sums[s]) {
                    // A sum wider than its column reaches left into the space before it.
                    const size_t n = std::max(chars(text), w), from = at + w >= n ? at + w - n : 0;
                    // A sum of 10 characters in a column of 8 that starts at 20 begins at 20 + 8 -
                    // 10, or 18, so its last digit still lines up with the column.
                    line.replace(from, n, fit(text, n, true));
                    rules.replace(from, n, std::string(n, rule));
                    firstsum = std::min(firstsum, from);
                    shown = true;
                }
                // The blank between columns is the extra 1, as in row().
                at += w + 1;
            }
            // A summed field that is not a column has no place of its own, so its name and sum
            // follow at the line's end.
            if (!shown) after.append("  ").append(f.name).append(" ").append(text), extra++;
        }
        if (counting_) {
            add("");
            add("");
            if (chars(words) + 1 > firstsum && firstsum < width_) add("");
            return;
        }
        if (firstsum < width_) add(trimmed(rules));
        // The 1 keeps a blank between them: words of 25 characters fit before a sum at 26, but not
        // before one at 25.
        if (chars(words) + 1 > firstsum) {
            add(words);
            add(trimmed(line) + after);
        } else {
            // The words take the place of as many blanks. This counts characters, since a group's
            // value may have letters of several bytes and would otherwise push the sums out of
            // line.
            add(trimmed(words + line.substr(chars(words))) + after);
        }
        (void)extra;
    }

    // A line of the body; a group that goes on over a page says so at the new page's top.
    void add(std::string l) {
        // Turned when a line arrives that has no room, not when the page fills, so a full last
        // page is not followed by an empty one.
        if (lines_ >= body_) {
            newpage();
            if (ingroup_) {
                if (!counting_) body.push_back(groupname() + ": " + groupvalue_ + " (continued)");
                lines_++;
            }
        }
        // lines_ counts in both passes, while the text is kept just for the one that shows it.
        if (!counting_) body.push_back(std::move(l));
        lines_++;
    }

    void newpage() {
        page_++;
        if (!counting_) {
            ReportPage pg;
            pg.number = page_;
            pg.pages = pages_;
            // A name other than these three gives the number of pages.
            const Places places = [&](const std::string& n) {
                return n == "title"  ? r_.title
                       : n == "date" ? date_
                       : n == "page" ? std::to_string(page_)
                                     : std::to_string(pages_);
            };
            // The header is cut to the report's width; a footer longer than that is left whole.
            pg.lines.push_back(trimmed(fit(fill(r_.header, places), width_)));
            pg.lines.emplace_back();
            std::string heads, rule;
            for (size_t c = 0; c < r_.columns.size(); c++) {
                const size_t w = size_t(r_.columns[c].width);
                const bool right = rightaligned(form_.fields[p_.columns[c]]) || summed(p_.columns[c]);
                heads.append(c ? " " : "").append(fit(r_.columns[c].heading, w, right));
                rule.append(c ? " " : "").append(w, '-');
            }
            pg.lines.push_back(trimmed(heads));
            pg.lines.push_back(rule);
            for (std::string& l : body) pg.lines.push_back(std::move(l));
            while (int(pg.lines.size()) < r_.length - 1) pg.lines.emplace_back();
            // The blanks above bring the page to one line short of its length, so the footer is
            // its last line.
            const std::string foot = fill(r_.footer, places);
            const size_t n = chars(foot);
            // Centred, the odd blank to the right: 9 characters in 80 get 35 blanks before them.
            pg.lines.push_back(trimmed(n < width_ ? std::string((width_ - n) / 2, ' ') + foot : foot));
            f_(pg);
        } else {
            // The counting pass delivers a page with its number and no lines.
            ReportPage pg;
            pg.number = page_;
            f_(pg);
        }
        body.clear();
        // Also clears the mark of a page that was declared full early.
        lines_ = 0;
    }

    // These references, and the one to the callback, are not copies: what they refer to must
    // outlive the object.
    const Form& form_;
    const Report& r_;
    const Plan& p_;
    std::string date_;
    int pages_;
    bool counting_;
    const std::function<void(const ReportPage&)>& f_;
    size_t width_;
    // Six less than the page's length: header, blank, headings and their rule above, a blank and
    // the footer below. A page of 66 has 60; a very short page still gets 1.
    int body_;
    // lines_ may be set to body_ before the page is really full, which makes the next add() start
    // a new one.
    int lines_ = 0, page_ = 0;
    std::vector<std::string> body;
    std::string groupvalue_;
    bool ingroup_ = false;
};

// Labels: so many across and down, filled left to right, then down, a page at a time.
void labelpages(const Form& form, const Report& r, const Plan& p, Store& store, const std::string& date, int pages,
                bool counting, const std::function<void(const ReportPage&)>& f) {
    // Without a width the labels share 80 columns: 3 across get 26 each. Without a height there is
    // one blank line below the text.
    const size_t width = size_t(r.labelwidth ? r.labelwidth : 80 / r.across);
    const int height = r.labelheight ? r.labelheight : int(r.lines.size()) + 1;
    const int down = std::max(r.length / height, 1);
    // With 66 lines, labels of 6 and 3 across, 11 rows fit, so a page takes 33.
    const size_t perpage = size_t(down * r.across);
    std::vector<std::vector<std::string>> labels;
    int page = 0;
    auto flush = [&] {
        ReportPage pg;
        pg.number = ++page;
        pg.pages = pages;
        if (!counting) {
            // Goes on while a row has a label to start it: 4 labels at 3 across make two rows, the
            // second with one label.
            for (int row = 0; row * r.across < int(labels.size()); row++)
                for (int l = 0; l < height; l++) {
                    std::string line;
                    for (int c = 0; c < r.across; c++) {
                        const size_t k = size_t(row * r.across + c);
                        // Null for a label that is not there or has fewer lines; blanks fill its
                        // place, so that the labels to its right stay in their columns.
                        const std::string* t =
                            k < labels.size() && size_t(l) < labels[k].size() ? &labels[k][size_t(l)] : nullptr;
                        line += fit(t ? *t : "", width);
                    }
                    pg.lines.push_back(trimmed(line));
                }
            while (!pg.lines.empty() && pg.lines.back().empty()) pg.lines.pop_back();
        }
        f(pg);
        labels.clear();
    };
    eachselected(form, p, store, [&](const Record& rec) {
        if (!counting) {
            const Places places = recordplaces(form, rec, date);
            std::vector<std::string> label;
            // A line whose places are all empty (a second street line) is left out.
            for (const std::string& l : r.lines) {
                std::string t = trimmed(fill(l, places));
                // A line of two empty places with a comma between comes out as "," and is dropped,
                // and the lines below move up. A line without places stays, so a blank line in the
                // layout is kept.
                if (t.find_first_not_of(" ,") == std::string::npos && !placesin(l).empty()) continue;
                label.push_back(std::move(t));
            }
            labels.push_back(std::move(label));
        } else {
            // Counting needs the number of labels, not their text.
            labels.emplace_back();
        }
        if (labels.size() == perpage) flush();
    });
    // The last page is seldom full. A report without records still gets one empty page.
    if (!labels.empty() || page == 0) flush();
}

// Letters: the text with each record's values in it, a letter from a fresh page.
void letterpages(const Form& form, const Report& r, const Plan& p, Store& store, const std::string& date, int pages,
                 bool counting, const std::function<void(const ReportPage&)>& f) {
    int page = 0;
    eachselected(form, p, store, [&](const Record& rec) {
        // Filled in when counting too, because a value with line ends in it makes the letter
        // longer.
        const std::string text = fill(r.text, recordplaces(form, rec, date));
        if (counting) {
            size_t lines = 1;
            for (const char c : text) lines += c == '\n';
            // A line end at the close of the text ends the last line and starts no other: "a\nb\n"
            // is two lines.
            if (!text.empty() && text.back() == '\n') lines--;
            // Rounded up to whole pages: 70 lines at 66 to the page are 2.
            page += int((lines + size_t(r.length) - 1) / size_t(r.length));
            return;
        }
        ReportPage pg;
        pg.pages = pages;
        size_t at = 0;
        while (at <= text.size()) {
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos) nl = text.size();
            // The text ended with a line end, so there is no further line. Without one, the last
            // step takes at past the size and the loop ends by itself.
            if (nl == text.size() && at == text.size()) break;
            std::string l = text.substr(at, nl - at);
            // A line end may be CR and LF; the CR is not part of the line.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            pg.lines.push_back(trimmed(std::move(l)));
            // A full page goes out at once and the letter runs on over the next.
            if (int(pg.lines.size()) == r.length) {
                pg.number = ++page;
                f(pg);
                pg.lines.clear();
            }
            at = nl + 1;
        }
        // Empty when the letter filled its last page exactly, and no blank page follows then.
        if (!pg.lines.empty()) {
            pg.number = ++page;
            f(pg);
        }
    });
    if (counting && page == 0) page = 1;
    // The pages were added up letter by letter and are reported together here, as numbers without
    // lines.
    if (counting) {
        ReportPage pg;
        for (int i = 1; i <= page; i++) {
            pg.number = i;
            f(pg);
        }
    } else if (page == 0) {
        ReportPage pg;
        pg.number = 1;
        pg.pages = pages;
        f(pg);
    }
}

void pass(const Form& form, const Report& r, Store& store, const std::string& date, int pages, bool counting,
          const std::function<void(const ReportPage&)>& f) {
    // Lives to the end of the call, as the layouts use it by reference.
    const Plan p = planof(form, r, counting);
    if (r.kind == Report::labels) return labelpages(form, r, p, store, date, pages, counting, f);
    if (r.kind == Report::letter) return letterpages(form, r, p, store, date, pages, counting, f);
    ListPages lp(form, r, p, date, pages, counting, f);
    walk(form, p, store, lp);
}

// Any case in s matches, but tail must be given in small letters.
bool endswith(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(uint8_t(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

std::string csvcell(const std::string& v) {
    // Quoted only where a comma, a quote or a line end would break the row; a quote inside is
    // doubled, so 12" pipe becomes "12"" pipe".
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string q = "\"";
    for (const char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// A list report as CSV: a row a record, marked "record"; a row at each group's end and
// one for the total, marked so, with the count and the sums in their columns.
class CsvRows final : public ListEvents {
public:
    // Writes the heading row at once, so the file must be open already. When the group's field is
    // not a column, it gets one of its own after "row".
    CsvRows(const Form& form, const Report& r, const Plan& p, tesk::FileWriter& out) : form_(form), p_(p), out_(out) {
        std::string h = "row";
        shown_ = p.group == SIZE_MAX;
        for (const size_t c : p.columns) shown_ |= c == p.group;
        if (!shown_) h.append(",").append(csvcell(form.fields[p.group].name));
        for (const ReportColumn& c : r.columns) h.append(",").append(csvcell(c.heading));
        for (const size_t s : p.sums) h.append(",sum of ").append(csvcell(form.fields[s].name));
        out_.write(h + ",count\r\n");
    }
    // Nothing to write: the group's value stands in the rows themselves.
    void heading(const std::string&) override {}
    void row(const Record& rec) override {
        std::string l = "record";
        if (!shown_) l.append(",").append(csvcell(tocsv(form_.fields[p_.group], rec.values[p_.group])));
        for (const size_t c : p_.columns) l.append(",").append(csvcell(tocsv(form_.fields[c], rec.values[c])));
        // Empty cells for the sums and the count, so that a record has as many cells as the
        // heading row.
        l += std::string(p_.sums.size(), ',') + ",\r\n";
        out_.write(l);
    }
    void groupend(const std::string& value, long count, const std::vector<int64_t>& sums) override {
        summary("group", value, count, sums);
    }
    void total(long count, const std::vector<int64_t>& sums) override { summary("total", "", count, sums); }

private:
    void summary(const char* kind, const std::string& value, long count, const std::vector<int64_t>& sums) {
        std::string l = kind;
        if (!shown_) l.append(",").append(csvcell(value));
        // The group's value goes under its own column and the others stay blank; for the total the
        // value is empty.
        for (const size_t c : p_.columns) l.append(",").append(c == p_.group ? csvcell(value) : std::string());
        for (size_t s = 0; s < sums.size(); s++) l.append(",").append(amounttext(form_.fields[p_.sums[s]], sums[s]));
        out_.write(l + "," + std::to_string(count) + "\r\n");
    }
    const Form& form_;
    const Plan& p_;
    tesk::FileWriter& out_;
    bool shown_ = true;  // the group's field is one of the columns
};

}  // namespace

// The pointer leads into form.reports, so it holds just as long as that list is unchanged. Null
// when no report has the name.
const Report* findreport(const Form& form, const std::string& name) {
    for (const Report& r : form.reports)
        if (r.name == name) return &r;
    return nullptr;
}

int reportwidth(const Report& r) {
    if (r.kind == Report::labels) return (r.labelwidth ? r.labelwidth : 80 / r.across) * r.across;
    if (r.kind == Report::letter) return 80;
    // Starts at -1 because the last column has no blank after it: widths 10 and 8 give 19.
    int w = -1;
    for (const ReportColumn& c : r.columns) w += c.width + 1;
    // Room for the default header: the title, two blanks and the date.
    return std::max(w, int(chars(r.title)) + 12);
}

void layout(const Form& form, const Report& r, Store& store, std::time_t today,
            const std::function<void(const ReportPage&)>& f) {
    // Made once, so both passes carry the same date.
    const std::string date = datetext(today);
    int pages = 0;
    // The number of pages is not known yet, so 0 is passed; the callback just counts.
    pass(form, r, store, date, 0, true, [&](const ReportPage&) { pages++; });
    pass(form, r, store, date, pages, false, f);
}

bool writereport(const Form& form, const Report& r, Store& store, const std::string& path, std::time_t today,
                 std::string& why, int& pages) {
    pages = 0;
    // Checked before a file is opened.
    if (!r.letterproblem.empty()) {
        why = r.letterproblem;
        return false;
    }
    // The ending is tested on path, so "-" gets plain text.
    const std::string target = path == "-" ? "/dev/stdout" : path;
    if (endswith(path, ".pdf")) {
        tesk::PdfPages pdf(tesk::papersize(), r.length, reportwidth(r));
        if (!pdf.open(target, r.kind == Report::list ? r.title : r.name)) {
            why = "cannot write " + path + ": " + pdf.reason();
            return false;
        }
        layout(form, r, store, today, [&](const ReportPage& pg) { pdf.page(pg.lines); });
        pages = pdf.pages();
        if (!pdf.finish()) {
            why = "cannot write " + path + ": " + pdf.reason();
            return false;
        }
        return true;
    }
    tesk::FileWriter out;
    if (!out.open(target)) {
        why = "cannot write " + path + ": " + out.reason();
        return false;
    }
    if (endswith(path, ".csv") && r.kind == Report::list) {
        const Plan p = planof(form, r, false);
        CsvRows rows(form, r, p, out);
        walk(form, p, store, rows);
        // Rows have no pages; reportaction leaves the count out when it is 0.
        pages = 0;
    } else if (endswith(path, ".csv")) {
        why = "a CSV file takes a report's rows; labels and letters go to .txt or .pdf";
        return false;
    } else {
        std::string text;
        layout(form, r, store, today, [&](const ReportPage& pg) {
            text.clear();
            // The form feed comes before a page, from the second on, so that none follows the
            // last.
            if (pg.number > 1) text += '\f';
            for (size_t i = 0; i < pg.lines.size(); i++) text.append(i ? "\n" : "").append(pg.lines[i]);
            out.write(text);
            pages++;
        });
        out.write("\n");
    }
    // The writes above are not checked one by one; whether the file was written is asked here.
    if (!out.commit()) {
        why = "cannot write " + path + ": " + out.reason();
        return false;
    }
    return true;
}

// Returns the exit status, 0 when written and 1 otherwise; messages about a failure go to standard
// error.
int reportaction(const std::string& name, const std::string& to, const Form& form, Store& store) {
    const Report* r = findreport(form, name);
    if (!r) {
        std::string names;
        for (const Report& o : form.reports) names.append(names.empty() ? "" : ", ").append(o.name);
        std::cerr << "cardfile: the form has no report " << name
                  << (names.empty() ? std::string(" (it defines none)") : " (it has " + names + ")") << "\n";
        return 1;
    }
    std::string why;
    int pages = 0;
    try {
        if (writereport(form, *r, store, to, std::time(nullptr), why, pages)) {
            // With "-" the report itself is on standard output, where this message would be mixed
            // into it.
            if (to != "-") {
                std::cout << to << ": " << name;
                if (pages) std::cout << ", " << pages << (pages == 1 ? " page" : " pages");
                std::cout << " written\n";
            }
            return 0;
        }
    } catch (const StoreError& e) {
        // A failure of the store is reported in the same way as one of writing.
        why = e.what();
    }
    std::cerr << "cardfile: " << why << "\n";
    return 1;
}

}  // namespace cardfile

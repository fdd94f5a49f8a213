#include "session.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/console/cursor.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/output.h>
#include <tesk/console/window.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/fieldextra.h>
#include <tesk/forms/fieldtable.h>
#include <tesk/forms/filters.h>
#include <tesk/forms/menu.h>
#include <tesk/forms/navigate.h>
#include <tesk/forms/screen.h>
#include <tesk/forms/validators.h>
#include <tesk/pc/pc.h>
#include <tesk/ui/console.h>
#include <tesk/ui/popup.h>
#include <tesk/video/video.h>

#include "choices.h"
#include "fold.h"
#include "formfile.h"
#include "kinds.h"
#include "matchlist.h"
#include "picker.h"
#include "reportview.h"
#include "screens.h"
#include "status.h"
#include "store.h"
#include "values.h"

namespace cardfile {

namespace {

namespace ui = tesk::ui;

using tesk::KeyCode;
using tesk::ScreenImage;
using tesk::ScreenSave;

struct Program;
struct OnScreen;

// What a field's hooks are handed as its context: the program, and which field.
struct Hooked {
    Program* program = nullptr;
    size_t field = 0;
};

// The program's state: one form, one store, while the screen program runs.
struct Program {
    Form form;
    std::unique_ptr<Store> store;
    std::array<char*, maxfields> buffers{};
    std::array<Hooked, maxfields> hooked{};         // by field: its hooks' context
    std::vector<tesk::FieldDef> defs;               // page 1's fields, then page 2's
    std::vector<size_t> fieldof;                    // the form's field of each def
    size_t count1 = 0;                              // defs on page 1
    ScreenImage images[2][3]{};                     // by page, then search, browse and edit
    std::vector<std::unique_ptr<Allowed>> allowed;  // by field: a choice or lookup field's values
    bool listing = false;                           // matches shown as a list, not one at a time
    // Which screen the clerk is on, for the help box; and whether F1 was asked for,
    // since a choice from the state list ends the field as Enter does.
    bool searching = false;
    bool helped = false;
    // News from other clerks, and the timer that stands in for it.
    OnScreen* onscreen = nullptr;  // the record on the screen, if any
    bool shared = false;           // the store tells of other clerks' saves
    int retrytimer = -1;           // while the server is away; on a file, while a record is edited
    int retries = 0;               // tries at connecting again since the connection was lost
    bool lookagain = false;        // the timer, not the server, watched for a moment: who else edits
    // Where in its wait the next try falls.
    std::minstd_rand random{std::random_device{}()};
};

const Field& fieldat(const Program& p, size_t def) { return p.form.fields[p.fieldof[def]]; }
char* buffer(const Program& p, size_t field) { return p.buffers[field]; }
std::string textof(const Program& p, size_t field) {
    return std::string(buffer(p, field), size_t(fieldchars(p.form.fields[field])));
}
void settext(const Program& p, size_t field, const std::string& text) {
    std::memcpy(buffer(p, field), text.data(), std::min(text.size(), size_t(fieldchars(p.form.fields[field]))));
}

std::string pc(const std::string& utf8) { return topc(utf8); }

// The keys of the screen the clerk is on, and the field's own help, in a box over the
// form for up to 20 seconds or until a key.
void helpbox(const Program& p, const Field& f) {
    static const char* const searchlines[] = {
        "The search form: type the start of any",
        "highlighted field, in any case.",
        "",
        "  Enter      search",
        "  F5         enter a new record",
        "  F7         the form's reports",
        "  Tab        next field; Shift-Tab back",
        "  PgDn PgUp  the other page's fields",
        "  Esc        leave cardfile",
        "",
        "Matches come one at a time with the",
        "record menu: Edit, Skip (the next",
        "match), Delete (asks first), Stop.",
        nullptr,
    };
    static const char* const editlines[] = {
        "Editing a record: type over a field.",
        "",
        "  Tab Enter  next field (what you typed",
        "             is kept); Shift-Tab back",
        "  PgDn PgUp  the other page",
        "  Esc        the end-of-form menu:",
        "             Save this record, or Quit",
        "             (asks when you changed it)",
        "  F3         the field as it was",
        "  F10        every editing key",
        nullptr,
    };
    const char* const* lines = p.searching ? searchlines : editlines;
    std::vector<std::string> text;
    if (!f.help.empty()) {
        // The field's help, cut into lines of the box's width.
        std::string h = pc(f.help);
        while (!h.empty()) {
            size_t cut = h.size() <= 40 ? h.size() : h.rfind(' ', 40);
            if (cut == std::string::npos || cut == 0) cut = std::min<size_t>(40, h.size());
            text.push_back(h.substr(0, cut));
            h.erase(0, cut);
            while (!h.empty() && h[0] == ' ') h.erase(0, 1);
        }
        text.emplace_back("");
    }
    for (int i = 0; lines[i]; i++) text.emplace_back(lines[i]);
    ScreenSave save;
    ScreenImage* image = tesk::savescreen(&save);
    tesk::conshape(0x20, 0x20);
    tesk::console.attribute = tesk::console.palette[2];
    const int top = std::max(1, 11 - int(text.size()) / 2);
    tesk::framewindow(17, top, 62, top + int(text.size()) + 1);
    for (size_t i = 0; i < text.size(); i++) {
        tesk::congoto(1, int(i) + 1);
        tesk::writestr(text[i].c_str());
    }
    // Heard as one text, the lines joined and their runs of blanks made one; a blank
    // line ends a sentence.
    std::string said;
    bool sentence = false;
    for (const std::string& line : text) {
        if (line.find_first_not_of(' ') == std::string::npos) {
            sentence = true;
            continue;
        }
        if (!said.empty()) said += sentence && said.back() != '.' ? ". " : " ";
        sentence = false;
        for (const char c : line)
            if (c != ' ' || (!said.empty() && said.back() != ' ')) said += c;
        while (!said.empty() && said.back() == ' ') said.pop_back();
    }
    tesk::announce(tesk::Say::help, said.c_str(), top + 1, 19);
    tesk::timedkey(200);
    tesk::restorescreen(image, &save);
}

// The field's smallest and largest values, as the toolkit's rules say them.
int16_t inrange(const Field& f, char* text, int16_t width) {
    if (f.least.empty() && f.most.empty()) return 1;
    switch (f.kind) {
    case Kind::money: {
        auto cents = [&](const std::string& v, int32_t none) {
            Value c;
            std::string why;
            return !v.empty() && fromcsv(f, v, c, why) ? int32_t(std::get<int64_t>(c)) : none;
        };
        return tesk::checkamount(text, width, cents(f.least, INT32_MIN), cents(f.most, INT32_MAX));
    }
    case Kind::digits: {
        // The rule the import keeps; the toolkit's message where it says why.
        const std::string why = checkstored(f, fromtext(f, std::string(text, size_t(width))));
        if (why.empty()) return 1;
        auto number = [](const std::string& v, int32_t none) {
            long long n = 0;
            return v.empty() || !wholenumber(v, n) ? none : int32_t(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
        };
        if (!tesk::checknumber(text, width, number(f.least, INT32_MIN), number(f.most, INT32_MAX))) return 0;
        ui::message("Not allowed: " + pc(why));
        return 0;
    }
    default: {
        // Bounds are written YYYY-MM-DD; the field is MM/DD/YY.
        const std::string least = f.least.empty() ? "" : totext(f, Value(f.least));
        const std::string most = f.most.empty() ? "" : totext(f, Value(f.most));
        return tesk::checkdaterange(text, width, least.empty() ? nullptr : least.c_str(),
                                    most.empty() ? nullptr : most.c_str());
    }
    }
}

// A choice or lookup field's text: one of its values in any case, written back as the
// value is spelt, or refused with the nearest ones named.
int16_t allowedvalue(const Program& p, size_t field, char* text, int16_t width) {
    const Field& f = p.form.fields[field];
    const Value given = fromtext(f, std::string(text, size_t(width)));
    const auto* t = std::get_if<std::string>(&given);
    const std::string typed = t ? *t : std::string();
    try {
        if (const auto v = p.allowed[field]->find(typed)) {
            const std::string shown = totext(f, Value(*v));
            shown.copy(text, std::min(shown.size(), size_t(width)));
            return 1;
        }
        std::string near;
        for (const std::string& v : p.allowed[field]->nearest(typed, 3)) {
            const std::string add = (near.empty() ? "" : ", ") + pc(v);
            if (near.size() + add.size() > 40) break;
            near += add;
        }
        ui::message("Not one of the " + f.name + " values. Nearest: " + (near.empty() ? "none" : near));
    } catch (const StoreError& e) {
        ui::message("Cannot look it up: " + pc(e.what()));
    }
    return 0;
}

// F1 in a choice or lookup field: its values in a pick list, from what was typed.
int16_t pick(const Program& p, size_t field, char* text, int16_t width) {
    const Field& f = p.form.fields[field];
    // What was typed, the help request's mark over its first letter.
    std::string typed = std::string(1, tesk::helpmarked()) + std::string(text + 1, size_t(width - 1));
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    std::optional<std::string> chosen;
    try {
        if (p.allowed[field]->after("", 1, true).empty()) {
            ui::message("There are no " + f.name + " values to choose from.");
            return 0;
        }
        chosen = pickvalue(*p.allowed[field], frompc(typed), f.col + 1, f.row + 2, f.width);
    } catch (const StoreError& e) {
        ui::message("Cannot look it up: " + pc(e.what()));
        return 0;
    }
    if (!chosen) return 0;
    const std::string t = totext(f, Value(*chosen));
    t.copy(text, std::min(t.size(), size_t(width)));
    return 1;
}

// A choice or lookup field offers the first of its values that starts with what was
// typed.
int16_t complete(const Program& p, size_t field, const char* text, int16_t typed, char* into, int16_t width) {
    const Field& f = p.form.fields[field];
    std::string start = frompc(std::string(text, size_t(typed)));
    if (start.find_first_not_of(' ') == std::string::npos) return 0;
    try {
        const auto v = p.allowed[field]->complete(start);
        if (!v) return 0;
        const std::string t = totext(f, Value(*v));
        t.copy(into, std::min(t.size(), size_t(width)));  // the editor pads the rest
        return 1;
    } catch (const StoreError&) {
        return 0;  // the refusal on leaving says why
    }
}

// What a screen reader hears of a field besides its label and value: its kind and rule.
std::string heardas(const Field& f) {
    std::string w;
    switch (f.kind) {
    case Kind::text: w = f.lines > 1 ? "notes of " + std::to_string(f.lines) + " rows" : "text"; break;
    case Kind::upper: w = "capitals"; break;
    case Kind::digits: w = "digits"; break;
    case Kind::phone: w = "telephone number"; break;
    case Kind::date: w = "a date, month/day/year"; break;
    case Kind::longdate: w = "a date, month/day/year in four digits"; break;
    case Kind::money: w = "money"; break;
    case Kind::state: w = "a state's two letters, F1 lists them"; break;
    case Kind::yesno: w = "yes or no"; break;
    case Kind::today: w = "the day it was first saved"; break;
    case Kind::computed: w = "worked out"; break;
    case Kind::choice:
        w = "choice, one of";
        for (size_t i = 0; i < f.choices.size() && i < 6; i++) w += (i ? ", " : " ") + pc(f.choices[i]);
        if (f.choices.size() > 6) w += ", and " + std::to_string(f.choices.size() - 6) + " more on F1";
        break;
    case Kind::lookup: w = "one of the " + f.lookupfield + " values of " + pc(f.lookupform) + ", F1 lists them"; break;
    }
    if (!f.least.empty() && !f.most.empty()) w += ", from " + pc(f.least) + " to " + pc(f.most);
    else if (!f.least.empty()) w += ", at least " + pc(f.least);
    else if (!f.most.empty()) w += ", at most " + pc(f.most);
    if (f.required) w += ", required";
    return w;
}

// F1: the field's own help, then whatever help its kind gives.
int16_t check(Program& p, size_t field, char* text, int16_t col, int16_t row, int16_t width) {
    const Field& f = p.form.fields[field];
    const std::string blank = blanktext(f);
    if (text[0] == tesk::helprequest && p.allowed[field]) return pick(p, field, text, width);
    if (text[0] == tesk::helprequest) {
        p.helped = true;
        helpbox(p, f);
        // Then whatever help the kind gives: the state list, the yes/no menu, ...
        switch (f.kind) {
        case Kind::state: return tesk::validstate(text, col, row, width);
        case Kind::yesno: return tesk::yesnomenu(text, col, row, width);
        case Kind::date: return tesk::validdate(text, col, row, width);
        case Kind::longdate: return validlongdate(text, col, row, width);
        case Kind::money: return tesk::moneyright(text, col, row, width);
        default: return 0;
        }
    }
    // A search asks for a start, which no kind's rule need accept.
    if (p.searching) return 1;
    // A blank field is always allowed here: a required one is asked for when saved.
    if (std::string(text, size_t(width)) == blank.substr(0, size_t(width))) return 1;
    switch (f.kind) {
    case Kind::state: return tesk::validstate(text, col, row, width);
    case Kind::date: return tesk::validdate(text, col, row, width) && inrange(f, text, width);
    case Kind::longdate: return validlongdate(text, col, row, width) && inrange(f, text, width);
    case Kind::money: return tesk::moneyright(text, col, row, width) && inrange(f, text, width);
    case Kind::digits: return inrange(f, text, width);
    case Kind::choice:
    case Kind::lookup: return allowedvalue(p, field, text, width);
    default: return 1;
    }
}

// The sum of a computed field's terms as they stand on the screen, the way it is
// stored; one too large to hold shows as stand-ins and is refused at the save.
int64_t sumnow(const Program& p, const Field& f) {
    std::vector<Value> terms(p.form.fields.size());
    for (size_t j = 0; j < terms.size(); j++)
        if (p.form.fields[j].kind == Kind::money) terms[j] = fromtext(p.form.fields[j], textof(p, j));
    return termsum(p.form, f, terms);
}

int16_t compute(const Program& p, size_t field, char* text, int16_t, int16_t, int16_t width) {
    const Field& f = p.form.fields[field];
    const std::string shown = totext(f, Value(sumnow(p, f)));
    shown.copy(text, std::min(shown.size(), size_t(width)));
    return 1;
}

// The editor's hooks learn the text and where it is, not the field: it is in their
// context, found by the field being edited, or by the buffer a worked-out field is
// handed.
const Hooked* hookedby(void* context) { return static_cast<const Hooked*>(context); }

int16_t checkhook(char* text, int16_t col, int16_t row, int16_t width) {
    const Hooked* h = hookedby(tesk::editingcontext());
    return h ? check(*h->program, h->field, text, col, row, width) : int16_t(1);
}

int16_t computehook(char* text, int16_t col, int16_t row, int16_t width) {
    const Hooked* h = hookedby(tesk::buffercontext(text));
    return h ? compute(*h->program, h->field, text, col, row, width) : int16_t(1);
}

// A completion is asked for the field being edited.
int16_t completehook(const char* text, int16_t typed, char* into, int16_t width) {
    const Hooked* h = hookedby(tesk::editingcontext());
    return h ? complete(*h->program, h->field, text, typed, into, width) : int16_t(0);
}

tesk::CharFilter filterof(Kind k) {
    switch (k) {
    case Kind::text: return lettersfilter;
    case Kind::upper: return capitalsfilter;
    case Kind::digits: return tesk::numberfilter;
    case Kind::phone: return tesk::phonefilter;
    case Kind::date:
    case Kind::longdate: return datefilter;
    case Kind::money: return tesk::moneyfilter;
    case Kind::state: return tesk::upperfilter;
    case Kind::yesno: return answerfilter;
    case Kind::choice:
    case Kind::lookup: return lettersfilter;
    default: return nullptr;  // worked out or filled in, never typed
    }
}

void builddefs(Program& p) {
    for (int page = 1; page <= 2; page++)
        for (size_t i = 0; i < p.form.fields.size(); i++) {
            const Field& f = p.form.fields[i];
            if (f.page != page) continue;
            tesk::FieldDef d{&p.buffers[i],
                             nullptr,
                             int16_t(f.col),
                             int16_t(f.row),
                             int16_t(f.wide ? -f.width : f.width),
                             f.kind == Kind::computed ? computehook : nullptr,
                             filterof(f.kind),
                             f.kind == Kind::computed ? computehook
                             : f.kind == Kind::today  ? nullptr
                                                      : checkhook};
            p.defs.push_back(d);
            p.fieldof.push_back(i);
            if (page == 1) p.count1++;
        }
}

// The bottom row's keys, written over whatever screen is up.
void showkeys(const char* keys) {
    const auto attribute = tesk::console.attribute;
    tesk::console.attribute = tesk::console.palette[2];
    std::string line(keys);
    line.resize(80, ' ');
    tesk::showfield(line.c_str(), 0, keyrow, 80);
    tesk::console.attribute = attribute;
}

// A menu of answers under a question left on the screen; returns the answer's index.
int ask(const std::string& question, const std::vector<std::string>& answers) {
    ScreenSave save;
    ScreenImage* image = tesk::savescreen(&save);
    ui::status(question);
    showkeys(menukeys);
    // Esc is no answer: the question stays until one is chosen.
    int r;
    do r = ui::menu(answers, 29, 12);
    while (r == ui::none);
    tesk::restorescreen(image, &save);
    return r;
}

// The stored values of every field as its text now stands; a field left as it was
// shown keeps its stored value exactly.
struct Loaded {
    Record record;
    std::vector<std::string> shown;
    bool fresh = true;  // a new record, not yet stored
};

void show(const Program& p, const Record& r, Loaded& l) {
    l.record = r;
    l.shown.clear();
    for (size_t i = 0; i < p.form.fields.size(); i++) {
        const std::string t = totext(p.form.fields[i], r.values[i]);
        settext(p, i, t);
        l.shown.push_back(t);
    }
    // Computed fields as their terms make them now.
    for (size_t i = 0; i < p.form.fields.size(); i++)
        if (p.form.fields[i].kind == Kind::computed) {
            compute(p, i, buffer(p, i), 0, 0, int16_t(fieldchars(p.form.fields[i])));
            l.shown[i] = textof(p, i);
        }
}

std::vector<bool> changes(const Program& p, const Loaded& l) {
    std::vector<bool> which(p.form.fields.size());
    for (size_t i = 0; i < which.size(); i++) which[i] = l.fresh || textof(p, i) != l.shown[i];
    return which;
}

// Whether the clerk changed anything since the record was shown.
bool edited(const Program& p, const Loaded& l) {
    for (size_t i = 0; i < p.form.fields.size(); i++)
        if (textof(p, i) != l.shown[i]) return true;
    return false;
}

std::vector<Value> values(const Program& p, const Loaded& l) {
    const std::vector<bool> which = changes(p, l);
    std::vector<Value> v(which.size());
    for (size_t i = 0; i < which.size(); i++)
        v[i] = which[i] ? fromtext(p.form.fields[i], textof(p, i)) : l.record.values[i];
    // Worked out from the amounts themselves, never read back from their text.
    for (size_t i = 0; i < which.size(); i++)
        if (which[i] && p.form.fields[i].kind == Kind::computed) v[i] = Value(sumnow(p, p.form.fields[i]));
    return v;
}

// Why the values cannot be stored, held to the rule the import keeps; empty when they can.
std::string refusal(const Program& p, const Loaded& l, const std::vector<Value>& v) {
    const std::vector<bool> which = changes(p, l);
    for (size_t i = 0; i < v.size(); i++)
        if (which[i])
            if (const std::string why = checkstored(p.form.fields[i], v[i]); !why.empty())
                return p.form.fields[i].name + " " + why;
    return "";
}

// ---- news from other clerks: the record on the screen kept up with their saves.

// The record the clerk has on the screen, and whether it is being edited.
struct OnScreen {
    Program& p;
    Loaded* l = nullptr;
    bool editing = false;
    std::string others;  // who else edits it, as last told
    OnScreen(Program& program, Loaded* at, bool edit);
    OnScreen(const OnScreen&) = delete;
    OnScreen& operator=(const OnScreen&) = delete;
    ~OnScreen();
};
OnScreen::OnScreen(Program& program, Loaded* at, bool edit) : p(program), l(at), editing(edit) {
    p.onscreen = this;
    p.store->showing(at->fresh ? 0 : at->record.id);
}
// What was said of the record holds no longer once it leaves the screen.
OnScreen::~OnScreen() {
    p.onscreen = nullptr;
    p.store->showing(0);
    clearfact();
}

// The values of the record as it is now, written over the old ones on page 1 as the
// record menu shows it; a cell that shows something else lies under the menu, which
// puts the form back when it closes and the form is drawn again from the new values.
void redraw(const Program& p, Loaded& l, const Record& now) {
    const std::vector<std::string> was = l.shown;
    show(p, now, l);
    for (size_t d = 0; d < p.count1; d++) {
        const tesk::FieldDef& f = p.defs[d];
        const size_t i = p.fieldof[d];
        const int n = std::min(int(was[i].size()), int(tesk::fieldcolumns(f)));
        std::vector<uint8_t> cells(size_t(n) * 2);
        tesk::vidgetcells(cells.data(), f.row, f.col, n, tesk::console.video);
        for (size_t k = 0; k < size_t(n); k++)
            if (cells[2 * k] == uint8_t(was[i][k])) cells[2 * k] = uint8_t(l.shown[i][k]);
        tesk::vidputcells(cells.data(), f.row, f.col, n, tesk::console.video);
    }
}

void watch(Program& p);

// The others editing the record on the screen, in a line: "" when nobody.
std::string otherstext(const std::vector<Store::Editor>& others) {
    std::string text;
    for (const Store::Editor& e : others) {
        char when[8] = "";
        const time_t t = time_t(e.since);
        tm local{};
        if (e.since > 0 && ::localtime_r(&t, &local)) std::strftime(when, sizeof when, "%H:%M", &local);
        text += (text.empty() ? "Being edited by " : ", ") + e.clerk + (*when ? std::string(" since ") + when : "");
    }
    return text;
}

// Who else edits the record being edited, said on the line over the keys when it changed.
void tellothers(Program& p) {
    OnScreen* const on = p.onscreen;
    if (p.lookagain || !on || !on->editing || on->l->fresh) return;
    const std::string now = otherstext(p.store->editors(on->l->record.id));
    if (now == on->others) return;
    // That the others left is said only over the line that named them, not over news.
    if (!now.empty() || saying(on->others)) sayfact(now.empty() ? "Nobody else is editing this record now." : now);
    on->others = now;
}

// Called from within the wait for keys when the server has news, or when the host
// dropped its descriptor (the connection lost).
void news(Program& p) {
    // Read first, watched after: reading may find the connection gone and close its
    // descriptor, which then must not be left in the host's wait.
    const Store::Changes c = p.store->changes();
    watch(p);
    if (!p.onscreen || p.onscreen->l->fresh) return;
    Loaded& l = *p.onscreen->l;
    if (std::find(c.editing.begin(), c.editing.end(), l.record.id) != c.editing.end()) tellothers(p);
    if (!c.all && std::find(c.ids.begin(), c.ids.end(), l.record.id) == c.ids.end()) return;
    std::optional<Record> now;
    try {
        now = p.store->load(l.record.id);
    } catch (const StoreError&) {
        return;
    }
    if (now && now->version == l.record.version) return;
    if (p.onscreen->editing) {
        sayfact(now ? "Someone changed this record: Save keeps their changes, asks where you both did."
                    : "Someone deleted this record: Save offers to keep yours as a new one.");
    } else if (!now) {
        sayfact("Someone deleted this record.");
    } else {
        redraw(p, l, *now);
        sayfact("Someone changed this record: it is shown as it is now.");
    }
}
void onnews(void* program) { news(*static_cast<Program*>(program)); }

void onretry(void* program) {
    Program& p = *static_cast<Program*>(program);
    uint64_t fired = 0;
    if (::read(p.retrytimer, &fired, sizeof fired) < 0) fired = 0;
    if (!p.shared) {
        // A file tells nothing: who else edits is looked at every few seconds.
        tellothers(p);
        return;
    }
    if (p.lookagain) {
        // Once the edit's form is up; then the server is watched again.
        p.lookagain = false;
        tellothers(p);
        news(p);
        return;
    }
    // Why not is for a clerk who asks for something; meanwhile only the next try.
    if (std::string why; !p.store->reconnect(why)) {
        watch(p);
        return;
    }
    news(p);  // everything is news after a loss
}

// The timer's next firing, after seconds (and, as a repeat, every period).
void arm(Program& p, double seconds, long period) {
    if (p.retrytimer < 0) p.retrytimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    itimerspec t{};
    t.it_value.tv_sec = time_t(seconds);
    t.it_value.tv_nsec = long((seconds - double(t.it_value.tv_sec)) * 1e9) + 1;
    t.it_interval.tv_sec = period;
    ::timerfd_settime(p.retrytimer, 0, &t, nullptr);
    tesk::watchdescriptor(p.retrytimer, onretry, &p);
}

// The store's descriptor watched while the clerk waits; while the server is away, a
// timer instead, so that the program tries again: soon, then less and less often (up to
// every 6 seconds), each clerk at a random point of the wait, so that an office's
// programs do not all knock at once when the server comes back.
void watch(Program& p) {
    if (!p.shared) return;
    if (p.lookagain) {
        tesk::watchdescriptor(p.retrytimer, onretry, &p);
        return;
    }
    if (const int fd = p.store->watchfd(); fd >= 0) {
        p.retries = 0;
        tesk::watchdescriptor(fd, onnews, &p);
        return;
    }
    const double most = std::min(6.0, 0.5 * double(1 << std::min(p.retries, 5)));
    p.retries++;
    arm(p, std::uniform_real_distribution<double>(most / 2, most)(p.random), 0);
}

int16_t runedit(Program& p) {
    const size_t n2 = p.defs.size() - p.count1;
    tesk::editexitkeys(nullptr, 0);
    if (n2 == 0) return tesk::editform(&p.images[0][2], p.defs.data(), int(p.count1));
    return tesk::editform2(&p.images[0][2], p.defs.data(), int(p.count1), &p.images[1][2], p.defs.data() + p.count1,
                           int(n2));
}

// The fields both clerks changed, each with its value now and the clerk's, in a box
// that leaves those fields' rows of the form in sight, and what to do about them.
enum class Clash { theirs, mine, edit };
Clash clashbox(const Program& p, const std::vector<size_t>& clashes, const Record& now, const Record& mine) {
    constexpr size_t most = 8;  // lines of fields; the rest are counted
    const size_t lines = std::min(clashes.size(), most) + (clashes.size() > most ? 1 : 0);
    auto cut = [](std::string t, size_t width) {
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (t.size() > width) t = t.substr(0, width - 1) + char(0xAF);  // », cut short
        t.resize(width, ' ');
        return t;
    };
    std::vector<std::string> text{"Someone else changed these fields too:",
                                  cut("Field", 15) + cut("Theirs now", 30) + "Yours"};
    for (size_t k = 0; k < std::min(clashes.size(), most); k++) {
        const size_t i = clashes[k];
        const Field& f = p.form.fields[i];
        text.push_back(cut(pc(f.name), 14) + " " + cut(totext(f, now.values[i]), 29) + " " +
                       cut(totext(f, mine.values[i]), 29));
    }
    if (clashes.size() > most) text.push_back("and " + std::to_string(clashes.size() - most) + " more");
    // The box and the menu under it (which the toolkit keeps above row 20) as high as
    // they must be to cover none of the fields, or the fewest.
    const int height = int(lines) + 4, menurows = 5;
    int best = 1, fewest = INT32_MAX;
    for (int top = 1; top + height + 1 <= 15; top++) {
        int covered = 0;
        for (const size_t i : clashes) {
            const Field& f = p.form.fields[i];
            for (int r = f.row; r < f.row + std::max(1, f.lines); r++)
                covered += r >= top && r < top + height + menurows;
        }
        if (covered < fewest) best = top, fewest = covered;
    }
    ScreenSave save;
    ScreenImage* image = tesk::savescreen(&save);
    tesk::conshape(0x20, 0x20);
    tesk::console.attribute = tesk::console.palette[2];
    tesk::framewindow(2, best + 1, 79, best + height);  // counted from 1, the text within from 0
    for (size_t k = 0; k < text.size(); k++) {
        tesk::congoto(1, int(k));
        tesk::writestr(text[k].c_str());
    }
    showkeys(menukeys);
    const int r = ui::menu({"Take theirs", "Keep mine", "Go back to editing"}, 30, best + height + 1);
    tesk::restorescreen(image, &save);
    return r == 0 ? Clash::theirs : r == 1 ? Clash::mine : Clash::edit;
}

// Saves the record on the screen; false when it is still to be edited.
bool save(Program& p, Loaded& l) {
    clearfact();  // what the save does next answers it
    // Amounts worked out from what is on the screen now, not when last shown.
    for (size_t i = 0; i < p.form.fields.size(); i++)
        if (p.form.fields[i].kind == Kind::computed)
            compute(p, i, buffer(p, i), 0, 0, int16_t(fieldchars(p.form.fields[i])));
    if (!l.fresh && !edited(p, l)) {
        ui::message("Nothing was changed.");
        return true;
    }
    for (size_t i = 0; i < p.form.fields.size(); i++)
        if (p.form.fields[i].required && isblanktext(p.form.fields[i], textof(p, i))) {
            ui::message("Not saved: a value is required in " + p.form.fields[i].name + ".");
            return false;
        }
    if (const std::string why = refusal(p, l, values(p, l)); !why.empty()) {
        ui::message("Not saved: " + pc(why));
        return false;
    }
    try {
        if (l.fresh) {
            const Record r = p.store->insert(values(p, l));
            ui::message("Record " + std::to_string(r.id) + " saved.");
            return true;
        }
        // Only what this clerk changed is written, each field over what it was when
        // loaded: others' changes to other fields stay, and only where both changed a
        // field is the clerk asked.
        Record mine = l.record;
        mine.values = values(p, l);
        std::vector<bool> which = changes(p, l);
        std::vector<Value> was = l.record.values;
        for (;;) {
            std::vector<size_t> clashes;
            const Record typed = mine;
            const Outcome o = p.store->update(mine, which, was, &clashes);
            if (o == Outcome::done) {
                show(p, mine, l);
                ui::message("Record " + std::to_string(mine.id) + " saved.");
                return true;
            }
            std::optional<Record> now;
            if (o == Outcome::changed) now = p.store->load(l.record.id);
            if (!now) {
                if (ask("Someone deleted this record since you opened it.",
                        {"Save yours as a new record", "Drop your changes"}) == 0) {
                    const Record r = p.store->insert(mine.values);
                    ui::message("Record " + std::to_string(r.id) + " saved.");
                }
                return true;
            }
            const Clash c = clashbox(p, clashes, *now, typed);
            if (c == Clash::edit) return false;
            for (const size_t i : clashes) {
                if (c == Clash::mine) {
                    was[i] = now->values[i];  // over theirs, unless it changes again
                } else {
                    which[i] = false;
                    mine.values[i] = now->values[i];
                }
            }
            if (std::find(which.begin(), which.end(), true) == which.end()) {
                show(p, *now, l);
                ui::message("Nothing of yours was left to save: the record is shown as it is now.");
                return true;
            }
        }
    } catch (const StoreUnknown& e) {
        ui::message("Not known yet whether it was saved: " + pc(e.what()));
        return false;
    } catch (const StoreError& e) {
        ui::message("Not saved: " + pc(e.what()));
        return false;
    }
}

// Edits until saved or dropped.
void edit(Program& p, Loaded& l) {
    const OnScreen here(p, &l, true);
    // Who else edits it is said once the form is up: on a server by the news of this
    // clerk's own mark, on a file by a look every few seconds.
    struct Mark {
        Mark(Program& program, const Loaded& l) : p(program), on(!l.fresh) {
            if (!on) return;
            p.store->editing(l.record.id);
            p.lookagain = p.shared;
            arm(p, 0.05, p.shared ? 0 : 3);
        }
        ~Mark() {
            if (!on) return;
            p.lookagain = false;
            if (!p.shared) {
                tesk::watchdescriptor(-1, nullptr, nullptr);
                ::timerfd_settime(p.retrytimer, 0, &stopped, nullptr);
            }
            p.store->editing(0);
            watch(p);
        }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;
        Program& p;
        bool on;
        itimerspec stopped{};
    } mark(p, l);
    for (;;) {
        if (p.shared) news(p);
        const int16_t r = runedit(p);
        if (r == tesk::savethisrecord) {
            if (save(p, l)) return;
            continue;
        }
        if (edited(p, l)) {
            if (ask(l.fresh ? "Quit without saving this new record?" : "Quit without saving your changes?",
                    {"Go on editing", "Drop the changes"}) == 0)
                continue;
        }
        return;
    }
}

void blankfields(const Program& p) {
    for (size_t i = 0; i < p.form.fields.size(); i++) settext(p, i, blanktext(p.form.fields[i]));
}

void newrecord(Program& p) {
    if (p.store->readonly()) {
        ui::message("The database can only be read: no new records.");
        return;
    }
    Loaded l;
    Record r;
    for (const Field& f : p.form.fields) {
        Value v;
        std::string why;
        if (!f.initial.empty()) fromcsv(f, f.initial, v, why);
        r.values.push_back(v);
    }
    show(p, r, l);
    for (size_t i = 0; i < p.form.fields.size(); i++)
        if (p.form.fields[i].kind == Kind::today) {
            tesk::filltoday(buffer(p, i), 0, 0, 8);
            l.shown[i] = textof(p, i);
        }
    l.fresh = true;
    edit(p, l);
}

// The prefix a searched field asks for: what was typed, up to its last character.
std::string prefixof(const Program& p, size_t i) {
    const Field& f = p.form.fields[i];
    std::string t = textof(p, i);
    if (isblanktext(f, t)) return "";
    const std::string blank = blanktext(f);
    size_t end = t.size();
    while (end > 0 && t[end - 1] == blank[end - 1]) end--;
    return fold(frompc(t.substr(0, end)));
}

// One record with the record menu, until the clerk moves on from it.
enum class Then { next, back, stop, list };
Then onerecord(Program& p, Loaded& l, bool inlist) {
    for (;;) {
        tesk::showform(&p.images[0][1], p.defs.data(), int(p.count1));
        // F6 goes from one record at a time to the list; the wheel to the next match or
        // back to the one before.
        const KeyCode exits[] = {tesk::key::f6, tesk::key::mouse};
        if (!inlist) tesk::menuexitkeys(exits, 2);
        int16_t choice = 0;
        {
            const OnScreen here(p, &l, false);
            // News read in with the program's own statements wakes no wait: looked at now.
            if (p.shared) news(p);
            // The screen's key line is the record menu's own.
            tesk::menukeyline(nullptr);
            choice = tesk::recordmenu();
            tesk::menukeyline(menukeys);
        }
        tesk::menuexitkeys(nullptr, 0);
        if (choice == tesk::menuexit && tesk::menuexitkey() == tesk::key::mouse)
            return tesk::lastmouse().kind == tesk::MouseInfo::wheelup ? Then::back : Then::next;
        if (choice == tesk::menuexit) return Then::list;
        if (choice == tesk::stopsearching) return Then::stop;
        if (choice == tesk::leaverecord) return Then::next;
        if (choice == tesk::deletethisrecord) {
            if (ask("Delete this record for good?", {"No, keep it", "Yes, delete it"}) != 1) continue;
            try {
                const Outcome o = p.store->remove(l.record);
                if (o == Outcome::done) ui::message("Record deleted.");
                else if (o == Outcome::gone) ui::message("Someone else deleted it already.");
                else {
                    ui::message("Someone changed it since you opened it: not deleted.");
                    if (const auto fresh = p.store->load(l.record.id)) show(p, *fresh, l);
                    continue;
                }
            } catch (const StoreUnknown& e) {
                ui::message("Not known yet whether it was deleted: " + pc(e.what()));
                continue;
            } catch (const StoreError& e) {
                ui::message("Not deleted: " + pc(e.what()));
                continue;
            }
            return Then::next;
        }
        // Edit this record, as it is now: a file tells of nobody's saves while the menu
        // is up, and an edit that starts from old values asks about them at the save.
        if (p.store->readonly()) {
            ui::message("The database can only be read: no changes.");
            continue;
        }
        try {
            if (const auto now = p.store->load(l.record.id); now && now->version != l.record.version) show(p, *now, l);
        } catch (const StoreError&) {
            // Edited as shown; the save says what the server says.
        }
        edit(p, l);
        std::optional<Record> fresh;
        try {
            fresh = p.store->load(l.record.id);
        } catch (const StoreError& e) {
            ui::message("Cannot read the record again: " + pc(e.what()));
            return Then::stop;
        }
        if (fresh) show(p, *fresh, l);
        else return Then::next;
    }
}

// The matches as a list: a line opens in the form and comes back to the list.
// Returns the match to go on from one at a time, or nothing when the clerk is done.
// found: false when nothing matched.
std::optional<Match> listmatches(Program& p, const std::vector<Criterion>& criteria, const std::optional<Match>& from,
                                 bool& found) {
    MatchList list(p.form, *p.store, criteria);
    if (from) list.startat(*from);
    else if (list.empty()) {
        ui::message("No record matches.");
        found = false;
        return std::nullopt;
    }
    for (;;) {
        const MatchList::Choice c = list.run();
        if (c.asked == MatchList::Asked::leave) return std::nullopt;
        if (c.asked == MatchList::Asked::cards) {
            p.listing = false;
            return c.match;
        }
        Loaded l;
        show(p, c.match.record, l);
        l.fresh = false;
        if (onerecord(p, l, true) == Then::stop) return std::nullopt;
        list.refresh();
    }
}

// Where next stands to give the match before the one at (the one at again, with the
// error tune, when it is the first).
Position backfrom(const Program& p, const std::vector<Criterion>& criteria, const Position& at) {
    const std::vector<Match> before = p.store->page(criteria, at, 2, true);
    if (before.empty()) tesk::errortune();
    return before.size() == 2 ? before[1].at : Position{};
}

// False when the search found nothing or could not be made: the clerk's search stays
// on the screen to be mended.
bool browse(Program& p) {
    std::vector<Criterion> criteria;
    for (size_t i = 0; i < p.form.fields.size(); i++)
        if (p.form.fields[i].search)
            if (std::string start = prefixof(p, i); !start.empty()) criteria.push_back({i, start});
    Position at;
    long found = 0;
    std::optional<Match> resume;  // where one at a time goes on from after the list
    try {
        for (;;) {
            if (p.listing) {
                bool some = true;
                resume = listmatches(p, criteria, resume, some);
                if (!resume) return some;
                // On from the line chosen: it is shown first.
                at = resume->at;
                Loaded l;
                show(p, resume->record, l);
                l.fresh = false;
                found++;
                const Then t = onerecord(p, l, false);
                if (t == Then::stop) return true;
                if (t == Then::list) {
                    p.listing = true;
                    continue;
                }
                if (t == Then::back) at = backfrom(p, criteria, at);
                resume.reset();
            }
            std::optional<Record> r = p.store->next(criteria, at);
            if (!r) {
                ui::message(found ? "No more matching records." : "No record matches.");
                return found > 0;
            }
            found++;
            Loaded l;
            show(p, *r, l);
            l.fresh = false;
            const Then t = onerecord(p, l, false);
            if (t == Then::stop) return true;
            if (t == Then::list) {
                p.listing = true;
                resume = Match{*r, at};
            }
            if (t == Then::back) at = backfrom(p, criteria, at);
        }
    } catch (const StoreError& e) {
        ui::message("Cannot search: " + pc(e.what()));
        return found > 0;
    }
}

// The empty form the program opens on; returns what the clerk asked for.
enum class Asked { search, add, leave, reports };
Asked searchform(Program& p) {
    std::vector<size_t> searched[2];
    for (size_t d = 0; d < p.defs.size(); d++)
        if (fieldat(p, d).search) searched[d < p.count1 ? 0 : 1].push_back(d);
    if (searched[0].empty() && searched[1].empty()) {
        tesk::showform(&p.images[0][0], p.defs.data(), int(p.count1));
        const std::vector<std::string> items{"Browse every record", "Enter a new record", "Leave cardfile"};
        showkeys(menukeys);
        int r;
        do r = ui::menu(items, 27, 0);  // Esc is no answer here
        while (r == ui::none);
        return r == 0 ? Asked::search : r == 1 ? Asked::add : Asked::leave;
    }
    p.searching = true;
    struct Done {
        Program& p;
        ~Done() { p.searching = false; }
    } done{p};
    int page = searched[0].empty() ? 1 : 0;
    size_t cur = 0;
    const KeyCode exits[] = {tesk::key::f5, tesk::key::f6, tesk::key::f7};
    for (;;) {
        tesk::showform(&p.images[page][0], page == 0 ? p.defs.data() : p.defs.data() + p.count1,
                       int(page == 0 ? p.count1 : p.defs.size() - p.count1));
        const std::vector<size_t>& list = searched[page];
        bool flip = false;
        while (!flip) {
            const tesk::FieldDef& d = p.defs[list[cur]];
            tesk::editexitkeys(exits, 3);
            p.helped = false;
            // No advance: filling a field must not ask for the search as Enter does.
            const KeyCode k = tesk::editfield(*d.bufvar, d.col, d.row, d.width, 0, d.filter, d.validate);
            tesk::editexitkeys(nullptr, 0);
            switch (k) {
            case tesk::key::enter:
                if (!p.helped) return Asked::search;
                cur = (cur + 1) % list.size();
                break;
            case tesk::key::esc: return Asked::leave;
            case tesk::key::f5: return Asked::add;
            case tesk::key::f6: p.listing = true; return Asked::search;
            case tesk::key::f7: return Asked::reports;
            case tesk::key::up: cur = cur == 0 ? list.size() - 1 : cur - 1; break;
            case tesk::key::pgup:
            case tesk::key::pgdn:
                if (!searched[1 - page].empty()) {
                    page = 1 - page;
                    cur = 0;
                    flip = true;
                }
                break;
            case tesk::key::f2: break;
            case tesk::key::mouse: {
                // A click on a searched field of this page goes to it; elsewhere, nowhere.
                const tesk::MouseInfo& m = tesk::lastmouse();
                for (size_t j = 0; j < list.size(); j++) {
                    const tesk::FieldDef& g = p.defs[list[j]];
                    if (m.row == g.row && m.col >= g.col && m.col < g.col + tesk::fieldcolumns(g)) cur = j;
                }
                break;
            }
            default: cur = (cur + 1) % list.size(); break;
            }
        }
    }
}

// The clerk's work, from the first search form to Esc there.
void clerk(Program& p) {
    // The form's own page, whatever the user's: its designs and texts are in it.
    if (p.form.codepage) tesk::setcodepage(p.form.codepage);
    tesk::editkeepsonleave(true);
    tesk::editaccepthigh(true);
    // A clerk's Enter after a full field would otherwise skip the next one.
    tesk::editstayatend(!p.form.advance);
    tesk::editreplaceontype(true);
    // A refused value, and the field under a pick list left with Esc, as the clerk had it.
    tesk::editkeepsrefused(true);
    // The end-of-form menu and the lists F1 opens show the keys they take.
    tesk::menukeyline(menukeys);
    tesk::mouseon(true);
    p.listing = !p.form.list.empty();
    // Notes get their rows, choices and lookups their completion, before the buffers are made.
    for (size_t i = 0; i < p.form.fields.size(); i++) {
        const Field& f = p.form.fields[i];
        tesk::FieldExtra x;
        if (p.allowed[i]) x.complete = completehook;
        x.lines = int16_t(f.lines);
        x.label = pc(f.label);
        x.rule = heardas(f);
        p.hooked[i] = {&p, i};
        x.context = &p.hooked[i];
        tesk::setfieldextra(&p.buffers[i], x);
    }
    // Coloured as the toolkit colours the images it reads.
    for (size_t page = 0; page < p.form.pages.size(); page++)
        for (const Screen sc : {Screen::search, Screen::browse, Screen::edit}) {
            ScreenImage& image = p.images[page][int(sc)];
            image = pageimage(p.form, page, sc);
            if (tesk::console.video->mode == 3) recolour(image);
        }
    tesk::allocfields(p.defs.data(), int(p.defs.size()));
    p.shared = p.store->watchfd() >= 0;
    watch(p);
    if (p.store->readonly()) {
        const std::string why = p.store->readonlywhy();
        ui::message("The database can only be read: search and browse only" + (why.empty() ? "" : "; " + pc(why)) +
                    ".");
    } else if (const std::string off = p.store->liveoff(); !off.empty()) {
        ui::message("Live refresh is off: " + pc(off) + ".");
    }
    bool keep = false;  // the search form as the clerk left it
    for (bool running = true; running;) {
        if (!keep) blankfields(p);
        keep = false;
        switch (searchform(p)) {
        case Asked::search: keep = !browse(p); break;
        case Asked::add: newrecord(p); break;
        case Asked::leave: running = false; break;
        case Asked::reports: reportsscreen(p.form, *p.store); break;
        }
    }
    tesk::watchdescriptor(-1, nullptr, nullptr);
    if (p.retrytimer >= 0) ::close(p.retrytimer);
    p.retrytimer = -1;
}

int screenprogram(Program& p) {
    {
        const ui::Console console;
        clerk(p);
    }
    tesk::freefields(p.defs.data(), int(p.defs.size()));
    // Closed here: a host may end the process as soon as the program returns.
    p.store.reset();
    return 0;
}

}  // namespace

int runsession(Form form, std::unique_ptr<Store> store, std::vector<std::unique_ptr<Allowed>> allowed,
               tesk::Runner runner, int argc, char** argv, int first) {
    Program program;
    program.form = std::move(form);
    program.store = std::move(store);
    program.allowed = std::move(allowed);
    builddefs(program);
    return tesk::runwithrest(runner, argc, argv, first, [&program] { return screenprogram(program); });
}

}  // namespace cardfile

#include <tesk/ui/form.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <tesk/console/keyboard.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/state.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/fieldextra.h>
#include <tesk/forms/navigate.h>
#include <tesk/forms/screen.h>
#include <tesk/forms/speech.h>
#include <tesk/pc/textscreen.h>
#include <tesk/ui/error.h>
#include <tesk/ui/internal/kinds.h>
#include <tesk/ui/popup.h>

namespace tesk::ui {

namespace {

// The forms being run, innermost last, each its one or two pages: the editor's hooks are
// plain functions, and find their field through the form being edited.
using Pages = std::array<Form*, 2>;
std::vector<Pages> running;

// Holds the entry for one scope, so that an exception thrown by a check still takes it off the
// stack.
struct Running {
    Running(Form* first, Form* second) { running.push_back({first, second}); }
    ~Running() { running.pop_back(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

}  // namespace

// The hook is told no page, so each page has its own instance: with a field at column 10, row 5 on
// both pages, the position alone would not tell them apart.
template <int Page>
int16_t Form::finish(char* text, int16_t col, int16_t row, int16_t width) {
    if (running.empty() || !running.back()[Page]) return 1;
    for (const auto& f : running.back()[Page]->fields_)
        if (f->col_ == col && f->row_ == row) return f->finish(text, col, row, width);
    return 1;
}

// Matching on the buffer rather than the position lets one function serve both pages and both hook
// places in the table.
int16_t Form::compute(char* text, int16_t, int16_t, int16_t) {
    if (running.empty()) return 1;
    for (Form* page : running.back())
        if (page)
            for (const auto& f : page->fields_)
                if (f->bufvar_ == text && f->compute_) f->compute_(*f);
    return 1;
}

namespace {

// The image as the screen shows it now: recoloured in mode 3, as the forms library does
// when it reads an image file.
ScreenImage* prepared(const Screen& screen, ScreenImage& image) {
    if (screen.empty()) return nullptr;
    std::copy(screen.cells().begin(), screen.cells().end(), image.cells);
    conensure();
    // Attributes are the odd bytes. Only the caller's copy is recoloured, since the cells of a
    // Screen are shared by its copies.
    if (console.video->mode == 3)
        for (size_t k = 1; k < sizeof image.cells; k += 2) image.cells[k] = tesk::recolour(image.cells[k]);
    return &image;
}

}  // namespace

Form::Form(Screen screen) : screen_(std::move(screen)) {}

Form::~Form() = default;

Field& Form::add(std::string name, Kind kind, int col, int row, int width) {
    // finish and compute run checks and setters while walking fields_; a push_back from one of
    // those could move the vector under the loop.
    for (const Pages& p : running)
        if (p[0] == this || p[1] == this) throw Error("a field added to a form while it runs");
    if (width == 0) width = kinds::width(kind);
    const std::string what = "the field " + name;
    if (width == 0) throw Error(what + " needs a width");
    if (kinds::width(kind) && width != kinds::width(kind))
        throw Error(what + " is " + std::to_string(kinds::width(kind)) + " wide, not " + std::to_string(width));
    if (width < 0 || col < 0 || row < 0 || row >= textscreen::rows || width > textscreen::columns - col)
        throw Error(what + " is off the screen");
    for (const auto& f : fields_) {
        if (f->name() == name) throw Error("two fields named " + name);
        // A field at column 10 of width 5 covers 10 to 14: a new one at 15 passes, as 15 < 15
        // fails, but one at 14 is refused.
        if (f->row() == row && col < f->column() + f->width() && f->column() < col + width)
            throw Error(what + " overlaps the field " + f->name());
    }
    // std::make_unique could not reach Field's private constructor, which is open to Form as a
    // friend.
    fields_.push_back(std::unique_ptr<Field>(new Field(std::move(name), kind, col, row, width)));
    return *fields_.back();
}

Field& Form::add(std::string name, std::vector<std::string> choices, int col, int row, int width) {
    if (choices.empty()) throw Error("the choice field " + name + " needs a choice");
    if (width == 0)
        for (const std::string& c : choices) width = std::max(width, int(std::min<size_t>(c.size(), 80)));
    Field& f = add(std::move(name), Kind::choice, col, row, width);
    try {
        f.choices(std::move(choices));
    } catch (...) {
        fields_.pop_back();
        throw;
    }
    return f;
}

Field& Form::field(std::string_view name) { return const_cast<Field&>(static_cast<const Form&>(*this).field(name)); }

const Field& Form::field(std::string_view name) const {
    for (const auto& f : fields_)
        if (f->name() == name) return *f;
    throw Error("no field named " + std::string(name));
}

void Form::reset() {
    for (const auto& f : fields_) f->settext(f->initial_);
}

Result Form::run() { return go(nullptr, false); }
Result Form::run(Form& second) { return go(&second, false); }
Result Form::browse() { return go(nullptr, true); }
Result Form::browse(Form& second) { return go(&second, true); }

// Each entry holds the address of a field's bufvar_, so the table is usable only while the fields
// live. A computed field gets no filter.
std::vector<FieldDef> Form::table(int page) {
    std::vector<FieldDef> t;
    for (const auto& f : fields_) {
        const auto col = int16_t(f->col_), row = int16_t(f->row_), width = int16_t(f->width_);
        if (f->compute_) t.push_back({&f->bufvar_, nullptr, col, row, width, compute, nullptr, compute});
        else
            t.push_back({&f->bufvar_, nullptr, col, row, width, kinds::display(f->kind_), kinds::filter(f->kind_),
                         page == 0 ? finish<0> : finish<1>});
    }
    return t;
}

void Form::requirechoices() const {
    for (const auto& f : fields_)
        if (f->kind_ == Kind::choice && f->choices_.empty())
            throw Error("the choice field " + f->name_ + " has no choices");
}

void Form::show() {
    requirechoices();
    const std::vector<FieldDef> t = table(0);
    ScreenImage image;
    ScreenImage* shown = prepared(screen_, image);
    const Running guard(this, nullptr);  // for the worked-out fields
    // The forms library draws nothing for a table of no fields; the screen is drawn here.
    if (shown) showscreen(shown);
    showform(nullptr, t.data(), int(t.size()));
}

namespace {

void display(const FieldDef& f) {
    if (f.display) f.display(*f.bufvar, f.col, f.row, f.width);
}

void hilite(const FieldDef& f) { hilitefield(*f.bufvar, f.col, f.row, f.width); }

bool editable(const std::vector<FieldDef>& t) {
    return std::any_of(t.begin(), t.end(), [](const FieldDef& f) { return f.filter != nullptr; });
}

// The field a click fell on, one the cursor may stop on, or -1.
int clicked(const std::vector<FieldDef>& t) {
    const MouseInfo& m = lastmouse();
    const int col = m.col - console.viewport.left, row = m.row - console.viewport.top;
    for (size_t i = 0; i < t.size(); i++)
        if (t[i].filter && row == t[i].row && col >= t[i].col && col < t[i].col + t[i].width) return int(i);
    return -1;
}

// The editor's settings the face's run wants, put back on every way out.
struct Settings {
    bool keeps = editkeepsonleave();
    int16_t tracking = console.tracking;
    Settings() {
        editkeepsonleave(true);
        console.tracking = 0;
    }
    ~Settings() {
        editkeepsonleave(keeps);
        console.tracking = tracking;
    }
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
};

}  // namespace

// The field editor over each field in turn, as the forms library's editform and editform2
// move (Enter, Tab, Down: next; Up, Shift-Tab: previous; PgUp and PgDn, or running off a
// page, to the other page), with the face's checks: a field's text is kept as typed and
// checked when the field is left; one refused keeps the cursor there, its text for the user
// to mend; Esc and F2 go to the end-of-form menu from any field, and the save checks all.
Result Form::edit(Form* second, ScreenImage* image1, ScreenImage* image2, const std::vector<FieldDef>& t1,
                  const std::vector<FieldDef>& t2) {
    Form* const forms[2] = {this, second};
    const std::vector<FieldDef>* const tables[2] = {&t1, &t2};
    ScreenImage* const images[2] = {image1, image2};
    const int pages = second ? 2 : 1;
    std::vector<std::string> before[2];
    for (int p = 0; p < pages; p++)
        for (const auto& f : forms[p]->fields_) before[p].emplace_back(f->buffer_.get(), size_t(f->width_));
    const auto draw = [&](int p) {
        if (images[p]) showscreen(images[p]);
        for (const FieldDef& f : *tables[p]) {
            display(f);
            hilite(f);
        }
    };
    const Settings settings;
    int page = 0;
    draw(0);
    if (!editable(t1) && (pages == 1 || !editable(t2))) {
        if (pages == 2) draw(1);
        return Result::leave;
    }
    if (!editable(t1)) draw(page = 1);
    int cur = 0;
    // A field refused is edited again with its text kept: a key typed first replaces it, a
    // key that moves the cursor first starts mending it.
    bool mending = false;
    const auto flip = [&] {
        page = pages - 1 - page;
        draw(page);
        if (!editable(*tables[page])) draw(page = 1 - page);
        cur = 0;
    };
    // Whether a field is at fault, the first on either page in table order: its reason shown
    // and the cursor put there.
    const auto fault = [&] {
        for (int p = 0; p < pages; p++)
            for (size_t i = 0; i < tables[p]->size(); i++) {
                Field& f = *forms[p]->fields_[i];
                if (!(*tables[p])[i].filter) continue;
                const bool blank = f.blankrequired();
                if (!blank && f.passed()) continue;
                if (p != page) draw(page = p);
                cur = int(i);
                if (blank) {
                    const SayingAs as(Say::refusal);
                    message(f.requiredmessage_);
                    return true;
                }
                const bool ok = f.verify();
                hilite((*tables[p])[i]);
                if (!ok) {
                    mending = true;
                    return true;
                }
            }
        return false;
    };
    for (;;) {
        const std::vector<FieldDef>& t = *tables[page];
        const FieldDef& d = t[size_t(cur)];
        Field& f = *forms[page]->fields_[size_t(cur)];
        KeyCode r = key::end;
        if (d.display) {
            display(d);
            hilite(d);
        }
        if (!d.filter) {
            d.validate(*d.bufvar, d.col, d.row, d.width);  // a worked-out field
            hilite(d);
        } else {
            const std::string was(f.buffer_.get(), size_t(f.width_));
            {
                // For this edit alone: a form a check runs has the program's setting.
                struct Put {
                    bool on = editreplaceontype();
                    ~Put() { editreplaceontype(on); }
                } put;
                if (mending) editreplaceontype(true);
                mending = false;
                r = editfield(f.buffer_.get(), d.col, d.row, d.width, 1, d.filter, d.validate);
            }
            const bool changed = was != std::string_view(f.buffer_.get(), size_t(f.width_));
            const bool moved = r == key::up || r == key::down || r == key::pgup || r == key::pgdn || r == key::mouse;
            if (r == key::enter || (moved && changed && checkonleave_)) {
                const bool ok = f.verify();
                hilite(d);
                if (!ok) {
                    mending = true;
                    continue;
                }
            }
        }
        switch (r) {
        case key::mouse:
            if (const int to = clicked(t); to >= 0) cur = to;
            break;
        case key::up:
            do cur = cur == 0 ? int(t.size()) - 1 : cur - 1;
            while (!t[size_t(cur)].filter);
            break;
        case key::enter:
        case key::down:
        case key::end:
            if (++cur < int(t.size())) break;
            if (pages == 2) flip();
            else cur = 0;
            break;
        case key::pgup:
            if (pages == 2) flip();
            else cur = 0;
            break;
        case key::pgdn:
            if (pages == 2) flip();
            else cur = int(t.size()) - 1;
            break;
        case key::esc:
        case key::f2: {
            const int16_t choice = endmenu();
            if (choice == savethisrecord && !fault()) return Result::save;
            if (choice == leaverecord) {
                for (int p = 0; p < pages; p++)
                    for (size_t i = 0; i < forms[p]->fields_.size(); i++) {
                        Field& g = *forms[p]->fields_[i];
                        const std::string& old = before[p][i];
                        if (!g.passed() && old != std::string_view(g.buffer_.get(), size_t(g.width_)))
                            std::memcpy(g.buffer_.get(), old.data(), old.size());
                    }
                return Result::leave;
            }
            break;
        }
        default: break;
        }
    }
}

Result Form::go(Form* second, bool browse) {
    if (second == this) throw Error("a form cannot be its own second page");
    requirechoices();
    if (second) second->requirechoices();
    const std::vector<FieldDef> t1 = table(0), t2 = second ? second->table(1) : std::vector<FieldDef>();
    ScreenImage image1, image2;
    ScreenImage* shown1 = prepared(screen_, image1);
    ScreenImage* shown2 = second ? prepared(second->screen_, image2) : nullptr;
    // A form run from inside another (from a check) gives that one its screen back.
    struct Covered {
        ScreenSave save;
        ScreenImage* saved = nullptr;
        explicit Covered(bool nested) {
            if (nested) saved = savescreen(&save);
        }
        ~Covered() {
            if (saved) restorescreen(saved, &save);
        }
        Covered(const Covered&) = delete;
        Covered& operator=(const Covered&) = delete;
    } covered(!running.empty());
    const Running guard(this, second);
    // What a screen reader hears of each field, for this run: its label and its kind's words.
    struct Spoken {
        std::vector<char**> vars;
        explicit Spoken(const std::vector<Form*>& forms) {
            for (Form* f : forms)
                for (const auto& field : f->fields_) {
                    FieldExtra x;
                    x.label = field->label_;
                    x.rule = kinds::words(field->kind_, field->choices_);
                    if (setfieldextra(&field->bufvar_, x)) vars.push_back(&field->bufvar_);
                }
        }
        ~Spoken() {
            for (char** v : vars) setfieldextra(v, FieldExtra{});
        }
        Spoken(const Spoken&) = delete;
        Spoken& operator=(const Spoken&) = delete;
    } spoken(second ? std::vector<Form*>{this, second} : std::vector<Form*>{this});
    if (browse) {
        if (shown1) showscreen(shown1);
        showform(nullptr, t1.data(), int(t1.size()));
        if (const int16_t r = recordmenu(); r != 0) return Result(r);
    }
    return edit(second, shown1, shown2, t1, t2);
}

}  // namespace tesk::ui

#include <tesk/ui/form.h>

#include <algorithm>
#include <array>

#include <tesk/console/state.h>
#include <tesk/forms/fieldextra.h>
#include <tesk/forms/navigate.h>
#include <tesk/forms/screen.h>
#include <tesk/pc/textscreen.h>
#include <tesk/ui/error.h>
#include <tesk/ui/internal/kinds.h>

namespace tesk::ui {

namespace {

// The forms being run, innermost last, each its one or two pages: the editor's hooks are
// plain functions, and find their field through the form being edited.
using Pages = std::array<Form*, 2>;
std::vector<Pages> running;

struct Running {
    Running(Form* first, Form* second) { running.push_back({first, second}); }
    ~Running() { running.pop_back(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

}  // namespace

template <int Page>
int16_t Form::finish(char* text, int16_t col, int16_t row, int16_t width) {
    if (running.empty() || !running.back()[Page]) return 1;
    for (const auto& f : running.back()[Page]->fields_)
        if (f->col_ == col && f->row_ == row) return f->finish(text, col, row, width);
    return 1;
}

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
    if (console.video->mode == 3)
        for (size_t k = 1; k < sizeof image.cells; k += 2) image.cells[k] = tesk::recolour(image.cells[k]);
    return &image;
}

}  // namespace

Form::Form(Screen screen) : screen_(std::move(screen)) {}

Form::~Form() = default;

Field& Form::add(std::string name, Kind kind, int col, int row, int width) {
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
        if (f->row() == row && col < f->column() + f->width() && f->column() < col + width)
            throw Error(what + " overlaps the field " + f->name());
    }
    fields_.push_back(std::unique_ptr<Field>(new Field(std::move(name), kind, col, row, width)));
    return *fields_.back();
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

void Form::show() {
    const std::vector<FieldDef> t = table(0);
    ScreenImage image;
    ScreenImage* shown = prepared(screen_, image);
    const Running guard(this, nullptr);  // for the worked-out fields
    showform(shown, t.data(), int(t.size()));
}

Result Form::go(Form* second, bool browse) {
    if (second == this) throw Error("a form cannot be its own second page");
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
    int16_t r = 0;
    if (browse) {
        showform(shown1, t1.data(), int(t1.size()));
        r = recordmenu();
    }
    if (r == 0)
        r = second ? editform2(shown1, t1.data(), int(t1.size()), shown2, t2.data(), int(t2.size()))
                   : editform(shown1, t1.data(), int(t1.size()));
    return Result(r);
}

}  // namespace tesk::ui

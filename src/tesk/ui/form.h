/// \file
/// A form that owns its fields: made, run and destroyed independently of any other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tesk/ui/field.h>
#include <tesk/ui/screen.h>

namespace tesk {
struct FieldDef;
struct ScreenImage;
}  // namespace tesk

namespace tesk::ui {

/// How a form's run ended.
enum class Result {
    save = 1,    ///< "Save this record"
    leave = 2,   ///< "Quit", or "Skip this record" when browsing
    remove = 3,  ///< "Delete this record" (browsing)
    stop = 4,    ///< "Stop searching" (browsing)
};

/// A form page: a screen behind it and the fields on it. Any number of forms may exist
/// at once, and a form may run while another waits on it (from a check, say): the
/// screen as it was comes back when the inner one ends.
class Form {
public:
    /// A form over this screen (none: over whatever is shown).
    explicit Form(Screen screen = Screen());
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    /// Adds a field at a column and row of the screen (from 0), edited in table order.
    /// width 0 is the kind's own width (telephone, state, date, yes/no); text, upper,
    /// digits and money fields need one. Throws Error for a name already used, a field
    /// off the screen, or one that overlaps another; also while the form runs.
    Field& add(std::string name, Kind kind, int col, int row, int width = 0);
    /// Adds a choice field with its choices (Field::choices) at once; width 0 is the widest
    /// choice's. Throws Error as the other add does and as choices does, the field not added.
    Field& add(std::string name, std::vector<std::string> choices, int col, int row, int width = 0);
    ///@{
    /// The field of that name; throws Error when there is none.
    Field& field(std::string_view name);
    const Field& field(std::string_view name) const;
    ///@}
    /// The fields in the order added.
    const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }

    /// Edits the form until the end-of-form menu (Esc or F2, from any field) gives
    /// Result::save or Result::leave. "Save this record" saves only a form whose every
    /// field passes its checks and whose every required field is filled: otherwise the
    /// first field at fault (in table order, page 1 first) shows its message and the
    /// cursor goes there. "Quit" leaves; a field whose text was changed and has not
    /// passed its checks (refused, or left with Esc) goes back to its text from before
    /// the run. Throws Error for a choice field without choices.
    Result run();
    /// Edits a form of two pages, this one and second: PgDn and PgUp, or running off a
    /// page, go to the other. Two pages may have fields at the same places. Throws Error
    /// for a form given as its own second page.
    Result run(Form& second);
    /// Shows the form and offers the record menu first: Result::remove or Result::stop
    /// come from it, "Edit this record" goes on to run.
    Result browse();
    /// The same for a form of two pages; the first is shown with the record menu.
    Result browse(Form& second);
    /// Draws the screen (when the form has one) and the fields, and returns; a form
    /// without fields draws its screen alone.
    void show();
    /// Whether a changed field left with Tab, Shift-Tab or an arrow is checked there, as
    /// Enter checks it (on, as a form starts); off, the checks wait for Enter or the
    /// save. Either way the text typed stays in the field.
    void checkonleave(bool on) { checkonleave_ = on; }
    /// Every field back to its initial text.
    void reset();

    /// The form's screen.
    const Screen& screen() const { return screen_; }

private:
    Result go(Form* second, bool browse);
    Result edit(Form* second, ScreenImage* image1, ScreenImage* image2, const std::vector<FieldDef>& t1,
                const std::vector<FieldDef>& t2);
    void requirechoices() const;
    std::vector<FieldDef> table(int page);
    // The hooks the editor calls: a field's checks on page 0 or 1 of the form being run,
    // found by where the field is; and a worked-out field, found by its buffer.
    template <int Page>
    static int16_t finish(char* text, int16_t col, int16_t row, int16_t width);
    static int16_t compute(char* text, int16_t col, int16_t row, int16_t width);

    Screen screen_;
    std::vector<std::unique_ptr<Field>> fields_;
    bool checkonleave_ = true;
};

}  // namespace tesk::ui

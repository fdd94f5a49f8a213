/// \file
/// Fields declared in code by kind, with their help, initial value and checks, and
/// their values read and written as C++ types.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::ui {

/// What a field holds, which decides what may be typed into it and how it is checked.
enum class Kind {
    text,       ///< any printable character; typed, ASCII and the letters of the PC's code page
    upper,      ///< the same, letters turned to upper case (the page's own capitals)
    digits,     ///< digits (and blanks)
    telephone,  ///< "(555) 410-1234": the punctuation fixed, letters allowed at the end; 14 wide
    state,      ///< a state code of the state table, chosen from its menu when unknown; 2 wide
    date,       ///< "MM/DD/YY", checked as a calendar date (blank: no date yet); 8 wide
    money,      ///< an amount in cents, laid out as "1,234.56" from the field's left
    yesno,      ///< "Y" or "N", a Yes/No menu on F1; 1 wide
    choice,     ///< one of the field's choices (Field::choices), picked from a list on F1
                ///< or when what was typed is none of them
    longdate,   ///< "MM/DD/YYYY", any year from 1 to 9999 (blank: no date yet); 10 wide
};

/// A field's text as its kind reads it. A check is given the text the user is finishing
/// with; a field gives its own through Field::value.
class Value {
public:
    /// The text of a field of this kind as it stands in the field (padded to its width).
    Value(Kind kind, std::string_view text) : kind_(kind), text_(text) {}

    Kind kind() const { return kind_; }  ///< the field's kind
    /// Without the blanks that pad it on either side.
    std::string text() const;
    /// A money field's amount in cents. Throws Error for another kind.
    int64_t cents() const;
    /// A date or longdate field's date; none while the field is blank. A date field's
    /// two-digit years 80-99 are 1980-1999, 00-79 are 2000-2079 (a longdate field takes
    /// the year whole). Throws Error for another kind, and for a text that is no date
    /// (the field's own check keeps such text out of a saved form).
    std::optional<std::chrono::year_month_day> date() const;
    /// A digits field's number; none while the field is blank. Throws Error for another
    /// kind, for digits with blanks between them, and for more than 18 digits.
    std::optional<int64_t> number() const;
    /// A yes/no field's answer. Throws Error for another kind.
    bool yes() const;

private:
    Kind kind_;
    std::string text_;
};

/// A check: given the value being finished, an empty string accepts it, and any other
/// string refuses it and is shown to the user as the reason. It may capture what it
/// needs (a limit, another field, the program's data) and may run another form. An
/// exception it throws ends the form's run and goes on to the caller of Form::run.
using Check = std::function<std::string(const Value&)>;

/// One field of a form, made by Form::add and owned by its form. The setters return
/// the field, so that a declaration reads as one statement.
class Field {
public:
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;
    ~Field();

    /// What F1 shows in the field, in place of the kind's own help.
    Field& help(std::string text);
    /// What a screen reader hears the field called (codes of the PC's code page), in
    /// place of the screen's text to its left on its row.
    Field& label(std::string text);
    /// The text the field starts with and goes back to on Form::reset; set at once.
    /// Throws Error as settext does, and for a choice field's text that is none of its
    /// choices (blank is allowed).
    Field& initial(std::string_view text);
    /// Adds a check, run after the kind's own when the user finishes the field with
    /// Enter, when a changed field is left with Tab, Shift-Tab or an arrow (unless the
    /// form's checkonleave is off), and for every field at "Save this record"; checks
    /// run in the order added and the first refusal counts. A refused text stays in the
    /// field for the user to mend, the reason shown. A text that has passed is not
    /// checked again at the save unless it changed.
    Field& check(Check c);
    /// Makes the field one that must be filled in before the form is saved: blank (a
    /// date or telephone field's empty template included) at "Save this record", the
    /// message is shown (by default "This field must be filled in") and the cursor goes
    /// to the field.
    Field& required(std::string message = "This field must be filled in");
    /// Whether the field is required.
    bool isrequired() const { return required_; }
    /// The values a choice field allows, in the order its pick list shows them; each no
    /// wider than the field. Throws Error for another kind, a value too wide, none, or
    /// an initial text already given that is none of them. A choice field must have its
    /// choices before its form is run or shown (Form::run throws Error otherwise).
    Field& choices(std::vector<std::string> values);
    /// Makes the field one the program works out and the user does not type (a total):
    /// f sets its value, through the setters, each time its form is drawn and each time
    /// the cursor passes it.
    Field& compute(std::function<void(Field&)> f);

    const std::string& name() const { return name_; }  ///< as given to Form::add
    Kind kind() const { return kind_; }                ///< what the field holds
    int column() const { return col_; }                ///< on the screen, from 0
    int row() const { return row_; }                   ///< on the screen, from 0
    int width() const { return width_; }               ///< in characters

    /// The field's text as it stands, read as its kind.
    Value value() const;
    ///@{
    /// The same as value().text(), value().cents(), value().date(), value().number()
    /// and value().yes().
    std::string text() const { return value().text(); }
    int64_t cents() const { return value().cents(); }
    std::optional<std::chrono::year_month_day> date() const { return value().date(); }
    std::optional<int64_t> number() const { return value().number(); }
    bool yes() const { return value().yes(); }
    ///@}

    /// Sets the text (codes of the PC's code page), padded with blanks; an upper field's
    /// letters are turned to upper case. Throws Error for a text longer than the field or with a character the
    /// field's kind refuses (a telephone number in its "(555) 410-1234" form).
    void settext(std::string_view text);
    /// Sets a money field's amount, laid out as the field shows it. Throws Error for
    /// another kind or an amount that does not fit (more than 32 bits, wider than the field).
    void setcents(int64_t cents);
    /// Sets a date field (a date outside 1980-2079 throws Error) or a longdate field;
    /// throws Error for another kind.
    void setdate(std::chrono::year_month_day date);
    /// Sets a yes/no field; throws Error for another kind.
    void setyes(bool yes);

private:
    friend class Form;
    Field(std::string name, Kind kind, int col, int row, int width);
    // The editor's hook: F1 answered by the field's help or its kind's; any other text
    // is taken as it stands, for the form to check (verify) once the field is left.
    int16_t finish(char* text, int16_t col, int16_t row, int16_t width);
    // The kind's check and the program's over the field's own text, which they may
    // rewrite; false (the reason shown) when one refuses. A pass is remembered.
    bool verify();
    // Whether the text has passed its checks as it stands.
    bool passed() const;
    // Whether the field is required and blank.
    bool blankrequired() const;
    bool choose(char* text, int16_t col, int16_t row, int16_t width);
    bool among(std::string_view text) const;

    std::string name_;
    Kind kind_;
    int col_, row_, width_;
    std::string help_;
    std::string label_;
    std::string initial_;
    std::vector<Check> checks_;
    bool required_ = false;
    std::string requiredmessage_;
    std::optional<std::string> passed_;  // the last text its checks accepted
    std::vector<std::string> choices_;
    std::function<void(Field&)> compute_;
    std::unique_ptr<char[]> buffer_;  // width characters and a zero, as the editor wants
    char* bufvar_;                    // what the field table points at
};

}  // namespace tesk::ui

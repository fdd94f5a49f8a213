// The list of matches: one record a line in the columns the form file chooses, read
// from the store a page at a time, so that nothing holds more than a screenful.
#pragma once

#include <string>
#include <vector>

#include "formfile.h"
#include "store.h"

namespace cardfile {

class MatchList {
public:
    // The columns: the form's list, or its searched fields; fields by index.
    MatchList(const Form& form, Store& store, std::vector<Criterion> criteria);

    enum class Asked { open, cards, leave };
    struct Choice {
        Asked asked = Asked::leave;
        Match match;  // the line chosen, for open and cards
    };
    // Shows the list where it was left (at the start the first time) and runs it until
    // the clerk opens a line, asks for one record at a time, or leaves.
    Choice run();
    // The list starts at this match (when coming from one record at a time).
    void startat(const Match& m);
    // Reads the lines shown again, after a record was changed or deleted.
    void refresh();
    // Whether the search found anything at all.
    bool empty();

    static constexpr int lines = 21;  // the list's rows on the screen

private:
    struct Col {
        size_t field;
        int width;
        std::string heading;  // in the screen's codes, not yet cut to the width
    };
    void draw() const;
    void drawline(int i) const;
    std::string cell(const Record& r, const Col& c) const;
    std::vector<Match> page(const Position& from, size_t n, bool backward) const;
    void fill(std::vector<Match> rows);
    void down(int n);
    void up(int n);
    void home();
    void end();
    bool jump(const std::string& typed);

    const Form& form_;
    Store& store_;
    std::vector<Criterion> criteria_;
    std::vector<Col> cols_;
    std::vector<Match> rows_;  // the lines on the screen, from the top
    int cursor_ = 0;
    bool started_ = false;
};

}  // namespace cardfile

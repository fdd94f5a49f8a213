// The editing model: the document under the cursor, every change to it and the undo
// that puts it back. Nothing here draws or reads a key, so each change can be tried on
// an Editor value alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tesk/design/design.h>

#include "document.h"
#include "formfile.h"
#include "linejoin.h"

namespace screendesign {

constexpr int rows = tesk::designrows, cols = tesk::designcolumns;
constexpr size_t undodepth = 2000;

// What undo puts back: every page's cells and every field.
struct Snapshot {
    std::vector<tesk::ImageBytes> pages;
    std::vector<cardfile::Field> fields;
    long version = 0;
    int page = 0, row = 0, col = 0;  // the cursor comes back with the change
};

struct Block {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool has(int r, int c) const { return r >= top && r <= bottom && c >= left && c <= right; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

struct Editor {
    Document doc;
    int page = 0;  // from 0
    int row = 0, col = 0;
    uint8_t attr = 0x07;
    bool insert = false;
    Stroke line = nostroke;
    bool marking = false;  // arrows stretch the block from the anchor
    bool marked = false;
    int anchorrow = 0, anchorcol = 0;
    bool mono = false;  // the view: the monochrome display's look
    std::vector<Snapshot> undo, redo;
    long version = 0, saved = 0, versions = 0;
    std::string note;      // said once on the status row
    bool leaving = false;  // the designer has chosen to leave
};

// The current page's cells.
tesk::ImageBytes& image(Editor& e);
const tesk::ImageBytes& image(const Editor& e);
uint8_t charat(const Editor& e, int r, int c);
uint8_t attrat(const Editor& e, int r, int c);
bool isform(const Editor& e);
int pagenumber(const Editor& e);  // from 1, as fields count pages
bool dirty(const Editor& e);

// The block between the anchor and the cursor.
Block block(const Editor& e);
void unmark(Editor& e);
// Starts a block at the cursor.
void anchor(Editor& e);
// The field with a cell at r, c of the page, and its index; null for none.
const cardfile::Field* fieldat(const Editor& e, int page, int r, int c, size_t* index = nullptr);

// Called before every change: what undo will put back. Every change below but
// placeblock calls it itself.
void change(Editor& e);
// False, with a note, when there is nothing to undo or redo.
bool undo(Editor& e);
bool redo(Editor& e);

// A character at the cursor in the current attribute (the rest of the row moved right
// first in insert mode); the cursor moves on.
void typechar(Editor& e, uint8_t ch);
// The rest of the row's characters one place left from column c; the row's
// attributes stay where they are painted.
void pullrow(Editor& e, int c);
// The block's cells set to a character in the current attribute (erase: a space), or
// painted.
void erase(Editor& e, const Block& b);
void fill(Editor& e, const Block& b, uint8_t ch);
void paint(Editor& e, const Block& b, uint8_t a);
// A frame on the block's edge, joined to any line it meets; false, with a note, for a
// block narrower or shorter than 2.
bool frame(Editor& e, const Block& b, Stroke s);
// The cursor one cell towards d, drawing the line mode's stroke as it goes unless
// marking; nothing at the screen's edge.
void step(Editor& e, Direction d, bool marking);
// The cursor after the row's text (the row's start on an empty row).
void rowend(Editor& e);
// The block's cells put with their top left at top, left; a move blanks the block
// first and takes the fields wholly inside along. No undo step: what is shown while
// the block is carried about is taken back. False, and nothing changed, when it would
// not fit on the screen.
bool placeblock(Editor& e, const Block& from, int top, int left, bool move);
// placeblock kept: an undo step, the block marked at its new place, the cursor on its
// top left.
bool copyblock(Editor& e, const Block& from, int top, int left, bool move);
// Adds a blank page 2 to a one-page form.
bool addpage(Editor& e);
// The fields, each an undo step; the cursor goes to a new one.
void addfield(Editor& e, const cardfile::Field& f);
void setfield(Editor& e, size_t i, const cardfile::Field& f);
void deletefield(Editor& e, size_t i);

}  // namespace screendesign

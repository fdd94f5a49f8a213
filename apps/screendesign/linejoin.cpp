/*
 * Draws lines cell by cell so that they join the box characters already there. drawstep changes
 * the two cells of one step, and for each of them joinat reads the present character as arms with
 * armsof, adds the new arm and has boxchar find the character for the result. The image holds two
 * bytes a cell, the character and then its attribute.
 */
#include "linejoin.h"

#include <tesk/text/codepage.h>
#include <tesk/text/cp437.h>

namespace screendesign {

namespace {

struct Box {
    uint8_t ch;
    // Weights of the arms up, down, left and right: 0 is no arm, and a larger number is a heavier
    // line.
    uint8_t u, d, l, r;
};

// Every box-drawing character of the code page with its arms.
constexpr Box boxes[] = {
    {0xC4, 0, 0, 1, 1}, {0xB3, 1, 1, 0, 0}, {0xDA, 0, 1, 0, 1}, {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1},
    {0xD9, 1, 0, 1, 0}, {0xC3, 1, 1, 0, 1}, {0xB4, 1, 1, 1, 0}, {0xC2, 0, 1, 1, 1}, {0xC1, 1, 0, 1, 1},
    {0xC5, 1, 1, 1, 1}, {0xCD, 0, 0, 2, 2}, {0xBA, 2, 2, 0, 0}, {0xC9, 0, 2, 0, 2}, {0xBB, 0, 2, 2, 0},
    {0xC8, 2, 0, 0, 2}, {0xBC, 2, 0, 2, 0}, {0xCC, 2, 2, 0, 2}, {0xB9, 2, 2, 2, 0}, {0xCB, 0, 2, 2, 2},
    {0xCA, 2, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xD5, 0, 1, 0, 2}, {0xB8, 0, 1, 2, 0}, {0xD4, 1, 0, 0, 2},
    {0xBE, 1, 0, 2, 0}, {0xC6, 1, 1, 0, 2}, {0xB5, 1, 1, 2, 0}, {0xD1, 0, 1, 2, 2}, {0xCF, 1, 0, 2, 2},
    {0xD8, 1, 1, 2, 2}, {0xD6, 0, 2, 0, 1}, {0xB7, 0, 2, 1, 0}, {0xD3, 2, 0, 0, 1}, {0xBD, 2, 0, 1, 0},
    {0xC7, 2, 2, 0, 1}, {0xB6, 2, 2, 1, 0}, {0xD2, 0, 2, 1, 1}, {0xD0, 2, 0, 1, 1}, {0xD7, 2, 2, 1, 1},
};

uint8_t heavier(uint8_t a, uint8_t b) { return a > b ? a : b; }

// Some code pages have letters at a few of these bytes. A byte counts as a line only where the
// page agrees with page 437, and an unknown page has none.
bool inpage(const Box& b, int codepage) {
    const tesk::CodePage* page = tesk::codepagechars(codepage);
    return page && (*page)[b.ch] == tesk::cp437[b.ch];
}

// 0 means that no character has exactly these arms or that the page lacks it.
uint8_t find(const Box& want, int codepage) {
    for (const Box& b : boxes)
        if (b.u == want.u && b.d == want.d && b.l == want.l && b.r == want.r) return inpage(b, codepage) ? b.ch : 0;
    return 0;
}

}  // namespace

Arms armsof(uint8_t ch, int codepage) {
    for (const Box& b : boxes)
        if (b.ch == ch) return inpage(b, codepage) ? Arms{{b.u, b.d, b.l, b.r}} : Arms{};
    return {};
}

uint8_t boxchar(Arms a, int codepage) {
    const uint8_t v = heavier(a.arm[up], a.arm[down]);
    const uint8_t h = heavier(a.arm[left], a.arm[right]);
    if (!v && !h) return 0;
    // Arms of one axis at one weight; a lone arm, with nothing across it, is the whole line.
    Box want{0, a.arm[up] ? v : uint8_t(0), a.arm[down] ? v : uint8_t(0), a.arm[left] ? h : uint8_t(0),
             a.arm[right] ? h : uint8_t(0)};
    // An arm up of weight 1 with nothing across becomes 1 up and 1 down, which is 0xB3.
    if (!h) want.u = want.d = v;
    if (!v) want.l = want.r = h;
    if (const uint8_t ch = find(want, codepage)) return ch;
    // Mixed weights may be missing from the page, so both axes are tried at the heavier one: 1 up
    // and down with 2 across is 0xD8, or else 2 all round, 0xCE.
    const uint8_t w = heavier(v, h);
    for (uint8_t* arm : {&want.u, &want.d, &want.l, &want.r})
        if (*arm) *arm = w;
    return find(want, codepage);
}

namespace {

// Indexed by Direction, in the order up, down, left, right that Arms uses too.
constexpr int drow[4] = {-1, 1, 0, 0}, dcol[4] = {0, 0, -1, 1};
constexpr Direction opposite[4] = {down, up, right, left};

bool inside(int row, int col) { return row >= 0 && row < tesk::designrows && col >= 0 && col < tesk::designcolumns; }
size_t at(int row, int col) { return size_t(row * tesk::designcolumns + col) * 2; }

}  // namespace

// The cell must be inside the image; drawstep checks that.
uint8_t joinat(const tesk::ScreenImage& image, int row, int col, Direction dir, Stroke s, int codepage) {
    Arms a = armsof(image[at(row, col)], codepage);
    for (const Direction d : {up, down, left, right}) {
        if (d == dir || !a.arm[d]) continue;
        const int r = row + drow[d], c = col + dcol[d];
        // An old arm stays only if the neighbour's arm meets it, so stubs pointing at nothing do
        // not turn into false junctions.
        if (!inside(r, c) || !armsof(image[at(r, c)], codepage).arm[opposite[d]]) a.arm[d] = nostroke;
    }
    a.arm[dir] = s;
    const bool vertical = dir == up || dir == down;
    // Without this boxchar would take the heavier weight, and a stroke of weight 1 could not thin
    // a line of weight 2.
    for (const Direction d : {up, down, left, right})
        if ((d == up || d == down) == vertical && a.arm[d]) a.arm[d] = s;
    return boxchar(a, codepage);
}

// Off the edge nothing is changed. On blank cells a step right at weight 1 gives 0xC4 twice; a
// step down from the second keeps its left arm and makes it 0xBF.
bool drawstep(tesk::ScreenImage& image, int row, int col, Direction dir, Stroke s, uint8_t attr, int codepage) {
    const int r = row + drow[dir], c = col + dcol[dir];
    if (!inside(row, col) || !inside(r, c)) return false;
    image[at(row, col)] = joinat(image, row, col, dir, s, codepage);
    image[at(row, col) + 1] = attr;
    image[at(r, c)] = joinat(image, r, c, opposite[dir], s, codepage);
    image[at(r, c) + 1] = attr;
    return true;
}

}  // namespace screendesign

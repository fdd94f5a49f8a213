// Box-drawing characters as four arms (up, down, left, right), each none, single or
// double, and the character a line drawn through a cell leaves there. Each call takes
// the design's code page: the national pages keep code page 437's box characters at
// their codes, but some give the joins of single with double lines to letters.
#pragma once

#include <cstdint>

#include <tesk/design/design.h>
#include <tesk/pc/textscreen.h>

namespace screendesign {

enum Direction : uint8_t { up, down, left, right };
enum Stroke : uint8_t { nostroke = 0, single = 1, doubled = 2 };

struct Arms {
    uint8_t arm[4] = {0, 0, 0, 0};  // by Direction: a Stroke
    bool operator==(const Arms&) const = default;
};

// The arms of a box-drawing character; none at all for any other character.
Arms armsof(uint8_t ch, int codepage = 437);
// The character for a set of arms. The code page joins only lines whose vertical arms
// share a weight and whose horizontal arms do, so a lone arm is drawn as the whole
// line and mixed weights on one axis take the heavier; a page without the join of a
// single and a double line draws it all in the heavier; 0 for no arms.
uint8_t boxchar(Arms a, int codepage = 437);
// The character the cell at row, col of the image shows once a line of the stroke
// leaves it towards dir: its own arms, less those whose neighbour does not join back
// (the far end of a line reads as an end, not as a crossing), with the stroke's arm;
// the stroke sets the weight of its own axis, the other axis keeps what was there.
uint8_t joinat(const tesk::ScreenImage& image, int row, int col, Direction dir, Stroke s, int codepage = 437);
// One step of a line from row, col towards dir: both cells joined, in attribute attr.
// False, and nothing changed, when the step would leave the screen.
bool drawstep(tesk::ScreenImage& image, int row, int col, Direction dir, Stroke s, uint8_t attr, int codepage = 437);

}  // namespace screendesign

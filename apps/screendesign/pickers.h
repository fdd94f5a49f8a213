// The pop-ups over the designer's screen: a question, the character and attribute
// pickers, the list of keys.
#pragma once

#include <cstdint>
#include <string>

#include <tesk/console/state.h>

#include "model.h"

namespace screendesign {

// A framed window over a saved screen, closed by its destructor.
class Window {
public:
    Window(int left, int top, int right, int bottom, uint8_t attr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

private:
    tesk::ScreenSave save_;
    tesk::ScreenImage* img_;
};

// s at col, row in attribute a, straight into video memory.
void text(int col, int row, const std::string& s, uint8_t a);
// A menu of answers under a question; the answer's index, or -1.
int16_t ask(const char* question, const char* const* answers, int count);
// Every character of code page `codepage` (the one on show), 16 by 16; the one
// taken, or -1.
int pickchar(int start, int codepage);
// The palette: the ten monochrome attributes, then every foreground on every
// background (B adds blinking), drawn as the view draws them; the attribute taken, or -1.
int pickattr(const Editor& e, uint8_t start);
// The keys, in a box over the screen for up to 20 seconds or until a key.
void helpkeys();

}  // namespace screendesign

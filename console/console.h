// The console library: state and saving, cursor and viewport, text output, framed
// windows, keyboard, speaker, date, time and money text.
#pragma once

#include "console/cursor.h"
#include "console/datetime.h"
#include "console/keyboard.h"
#include "console/money.h"
#include "console/output.h"
#include "console/random.h"
#include "console/sound.h"
#include "console/state.h"
#include "console/window.h"

/// \file
/// The console library: state and saving, cursor and viewport, text output, framed
/// windows, keyboard, speaker, date, time and money text.
#pragma once

#include <tesk/console/cursor.h>
#include <tesk/console/datetime.h>
#include <tesk/console/keyboard.h>
#include <tesk/console/money.h>
#include <tesk/console/output.h>
#include <tesk/console/random.h>
#include <tesk/console/sound.h>
#include <tesk/console/state.h>
#include <tesk/console/window.h>

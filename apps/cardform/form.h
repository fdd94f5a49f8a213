// cardfile's form half, with no storage in it: the form file, its values as stored, on
// the screen and in CSV, and the screens made from a form. What a program that reads,
// writes or shows cardfile's forms needs; the cardfile_form library.
#pragma once

#include "formfile.h"
#include "screens.h"
#include "values.h"

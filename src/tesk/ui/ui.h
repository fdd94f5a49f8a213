/// \file
/// The face for new programs, all of it: a console held by an object, forms that own
/// their fields, checks that capture, typed values, and errors as exceptions.
#pragma once

#include <tesk/ui/console.h>
#include <tesk/ui/error.h>
#include <tesk/ui/field.h>
#include <tesk/ui/form.h>
#include <tesk/ui/popup.h>
#include <tesk/ui/screen.h>

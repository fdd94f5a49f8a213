// The designer's key loop: each key's action looked up in one table.
#pragma once

#include "model.h"

namespace screendesign {

// The screen program on an opened document, until the designer leaves; its exit status.
int design(Editor& e);

}  // namespace screendesign

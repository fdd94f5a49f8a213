// What the two SQL engines do alike with a search: a position held to a prefix's range, and
// the folded key a searched value is stored with.
#pragma once

#include <string>

#include "store.h"

namespace cardfile {

// A search's position held to the first criterion's range (prefix up to its upper bound top),
// so that the seek stays inside it.
Position heldto(Position at, const std::string& prefix, const std::string& top, bool backward);

// What a searched value is stored with beside it: text folded, nothing else.
Value keyof(const Value& v);

}  // namespace cardfile

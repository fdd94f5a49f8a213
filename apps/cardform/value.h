// A field's value as a store keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace cardfile {

// A stored value: nothing, a whole number (cents, yes 1 and no 0) or UTF-8 text.
using Value = std::variant<std::monostate, int64_t, std::string>;

}  // namespace cardfile

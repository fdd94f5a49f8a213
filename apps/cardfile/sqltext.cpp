#include "sqltext.h"

#include <climits>

#include "fold.h"

namespace cardfile {

Position heldto(Position at, const std::string& prefix, const std::string& top, bool backward) {
    if (at.key < prefix) at = {prefix, backward ? INT64_MIN : 0};
    if (at.key > top) at = {top, backward ? 0 : INT64_MAX};
    return at;
}

Value keyof(const Value& v) {
    if (const auto* t = std::get_if<std::string>(&v)) return fold(*t);
    return std::monostate{};
}

}  // namespace cardfile

#pragma once

namespace loans {

// The library's members and loans, each on its form, reached from a menu; what was saved is
// printed on the way out. With clockwatch set, the due date's check reads the clock more
// often, which changes when things happen and nothing the user sees.
int program(bool clockwatch = false);

}  // namespace loans

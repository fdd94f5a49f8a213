#pragma once

namespace inventory {

// One stock item edited on the inventory screen; a supplier code it does not know opens
// the supplier form. What was saved is printed on the way out.
int program();

}  // namespace inventory

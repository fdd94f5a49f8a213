#pragma once

namespace members {

// Edits one member's card over MEMBERS.S and prints it when it is saved.
int program();

}  // namespace members

/// \file
/// The code page a host starts the PC on, from the user's setting (TESK_CODEPAGE).
#pragma once

namespace tesk {

/// The page TESK_CODEPAGE names (one of tesk::codepagenumbers), 437 when it is unset
/// or empty; 0 for any other value, after a message on standard error that starts with
/// `who` (the program's name).
int codepagesetting(const char* who);

}  // namespace tesk

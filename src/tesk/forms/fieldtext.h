/// \file
/// A field's text as an application wants to read it: without the blanks that pad
/// the buffer to its width.
#pragma once

#include <string>

namespace tesk {

/// The text of a field buffer with the blanks at both ends removed.
///
/// Field buffers hold exactly their width in characters, padded with blanks (a name
/// of 30 columns reads "Ada Lovelace" and 18 blanks; an amount set right by
/// moneyright has its blanks in front), which is what the editor and the screen need
/// and seldom what a program prints or stores.
///
/// \param buffer a field's buffer, as its variable holds it; null gives "".
/// \return a copy, so the buffer may change or be released afterwards. Only blanks
///         are trimmed: other characters, control codes included, are kept.
std::string fieldtext(const char* buffer);

}  // namespace tesk

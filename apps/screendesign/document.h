// What screendesign edits: a screen design, a screen image or a cardfile form, read
// from its file (the kind by content and name) and written back to it through a
// temporary file renamed into place.
#pragma once

#include <string>

#include "formfile.h"

namespace screendesign {

enum class Kind { design, image, form };

struct Document {
    Kind kind = Kind::design;
    std::string path;
    bool existed = false;
    // The code page of the characters: a design's own (437 when it names none), or the
    // one chosen for a new document or an image, which cannot name one.
    int codepage = 437;
    bool pagechosen = false;  // by the design or the command line; else the PC's
    // Every kind as a form: a design or an image is page 1 alone, without fields.
    cardfile::Form form;
};

// Reads path, or starts a new document of the kind its name suggests when there is no
// such file; false with a message (a form's errors one a line) when it cannot be read.
// codepage is the page of a new document or an image, 0 to leave it to the PC's
// (a design's is its own).
bool opendocument(const std::string& path, Document& doc, std::string& error, int codepage = 0);
// The bytes the document's own file gets (the design's canonical text, the image, the
// form file).
std::string documentbytes(const Document& doc);
// The form's errors as cardfile would report them, checked without touching a file;
// empty when it would run (or when the document is not a form).
std::string checkform(const Document& doc);
// Writes the document (a form's design files first); false with why when it cannot.
bool savedocument(Document& doc, std::string& error);
// Writes bytes to path through a temporary file beside it renamed into place; a
// replaced file keeps its permissions.
bool writeatomic(const std::string& path, const std::string& bytes, std::string& error);

// The kind's name for messages.
const char* kindname(Kind k);

}  // namespace screendesign

/*
 * Reads the command line, opens the document and hands the design loop to the host's runner.
 * Options come before the file name, and i ends on the first word after it, which is passed on to
 * runwithrest(). What depends on the document, its own code page and its number of pages, is
 * checked once opendocument() has filled it in. Mistakes in the command line return 2; a file that
 * cannot be opened or lacks the page returns 1.
 */
#include "screendesign.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <tesk/text/codepage.h>
#include <tesk/version.h>

#include "document.h"
#include "keyloop.h"
#include "model.h"

namespace screendesign {

namespace {

const char usage[] =
    "usage: screendesign [--page N] [--codepage N] FILE\n"
    "                  design a screen: FILE a screen design, a 4000-byte screen image or a\n"
    "                  cardfile form (FILE.form), made when it does not exist; --page 2 opens\n"
    "                  a form's page 2; --codepage 852 gives a new file or an image the\n"
    "                  characters of code page 852 (a design or a form keeps the page it\n"
    "                  names; a new design or an image without it takes TESK_CODEPAGE's)\n"
    "       screendesign --help | --version\n"
    "F10 in the program lists its keys; docs/screendesign.md tells the rest.\n";

}  // namespace

int screendesignmain(int argc, char** argv, tesk::Runner runner, bool takesrest) {
    const std::string me = "screendesign";
    std::string path;
    int page = 1;
    // 0 means the option was not given.
    int codepage = 0;
    int i = 1;
    if (argc < 2) {
        std::cerr << usage;
        return 2;
    }
    for (; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        }
        if (a == "--version") {
            std::cout << me << " " << TESK_VERSION << "\n";
            return 0;
        }
        if (a == "--page") {
            if (i + 1 >= argc || (std::strcmp(argv[i + 1], "1") != 0 && std::strcmp(argv[i + 1], "2") != 0)) {
                std::cerr << me << ": --page takes 1 or 2\n" << usage;
                return 2;
            }
            // The test above lets through only "1" or "2", so the first character is the whole
            // number.
            page = argv[++i][0] - '0';
        } else if (a == "--codepage") {
            const char* n = i + 1 < argc ? argv[i + 1] : "";
            // A missing number becomes an empty string and fails here too. At most three digits
            // reach atoi(), so it cannot overflow.
            if (std::strlen(n) > 3 || std::strspn(n, "0123456789") != std::strlen(n) || !*n ||
                !tesk::codepagechars(std::atoi(n))) {
                std::cerr << me << ": --codepage takes one of";
                for (const int c : tesk::codepagenumbers) std::cerr << ' ' << c;
                std::cerr << "\n" << usage;
                return 2;
            }
            codepage = std::atoi(argv[++i]);
        } else if (a == "--") {
            // After --, a file name may begin with a hyphen.
            i++;
            if (i < argc) path = argv[i++];
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << me << ": unknown option " << a << "\n" << usage;
            return 2;
        } else {
            path = a;
            i++;
            break;
        }
    }
    if (path.empty()) {
        std::cerr << me << ": no file named\n" << usage;
        return 2;
    }
    if (i < argc && !takesrest) {
        std::cerr << me << ": unexpected " << argv[i] << " after the file\n" << usage;
        return 2;
    }
    Editor editor;
    std::string error;
    if (!opendocument(path, editor.doc, error, codepage)) {
        std::cerr << me << ": " << error << "\n";
        return 1;
    }
    if (codepage && editor.doc.existed && editor.doc.kind != Kind::image) {
        std::cerr << me << ": " << path << " keeps its own code page, " << editor.doc.codepage
                  << "; --codepage is for a new file or an image\n";
        return 2;
    }
    // page is 1 or 2, so passing this also proves that there is a page for image() to index.
    if (page > int(editor.doc.form.pages.size())) {
        std::cerr << me << ": " << path << " has no page " << page << "\n";
        return 1;
    }
    editor.page = page - 1;
    // The lambda holds a reference to this function's editor and must not be kept after the call
    // returns.
    const int status = tesk::runwithrest(runner, argc, argv, i, [&editor] { return design(editor); });
    return status;
}

}  // namespace screendesign
